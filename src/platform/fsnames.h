// fsnames.h - file names whose bytes are not UTF-8, between the disk and the
// toolkit.
//
// A file's name is its bytes on disk; another program may have named a
// folder in Latin-1 ("caf\xe9"). The toolkit holds names as text and reads a
// name's bytes as UTF-8, so such a name becomes other characters in its file
// browser ("caf\t") and names no file any more. These functions take a name
// the toolkit gave back to the bytes on disk, and give a name's bytes a
// readable text for the user. On Windows names are UTF-16 and cross as UTF-8
// unchanged: both are the identity there.
#pragma once

#include <string>

// The native name on disk of a full name as the toolkit read it: each
// component that names nothing as it stands is matched against the entries
// of its folder, by the toolkit's reading of their bytes or by their
// readable text. A name that exists as given, or that nothing matches, comes
// back unchanged. Any thread.
std::string fsnames_ondisk(const std::string &name);
// A name's bytes as text for the user: UTF-8 as it stands; other bytes read
// in the charset of the user's locale when that is not UTF-8, else as
// Latin-1. Any thread.
std::string fsnames_readable(const std::string &bytes);
