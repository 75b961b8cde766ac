// loader.h - the document loader's internal part; the public part is
// include/files/kro/loader.h.
//
// The loading of externals (external_load) belongs to the external loader
// (kro/external.h).
#pragma once

#include "kro/external.h"
#include "kro/loader.h"


// Whether an object of the class classname may write the file `name` in
// folder `path` (named as path_createsysfilename takes it) now: always,
// except while a document is being opened (inside the load bracket or its
// load-bang pass), when only files in the folder of the document being
// opened may be written (links resolved). Otherwise posts
// "<classname>: <file>: not written while a document is loading" and
// answers false: what a document asks for as it opens is asked by the
// document, not by the user. Main thread.
bool loader_write_allowed(const char *classname, const char *name, int16_t path);

// Test access: the number of file names on the recursion list, and whether
// the JSON cache of an outermost JSON load exists.
size_t loader_recursedepth(void);
bool loader_jsoncache_active(void);

// Whether patcher is the patcher dictionary of the JSON document now being
// loaded, when that document is freed as soon as the load ends and no other
// load reads it: its box and cord records may then be freed as soon as each
// box or cord is made. Main thread.
bool loader_recordsdisposable(const struct _dictionary *patcher);
// Whether the last dropload showed the user something: a collective or an
// external loaded, a document made, taken by an "opened" object, or handed to
// the text editor or the documentation window. A document that could not be
// read gives false (its errors are on the console). Main thread.
bool loader_droploadopened(void);
