// tempfile.h - writing a file without ever leaving it half written.
//
// A writer writes into a new temporary file in the target's own folder and
// renames it over the target only when every write succeeded (rename within
// one folder replaces atomically); on failure it unlinks its temporary file
// and the user's file is untouched. Only files this program made are removed.
// Every document, preference and plug-in patch file is written this way.
#pragma once

#include <functional>
#include <string>

#include "kro/sysfile.h"

// A new, empty temporary file in the folder of `filename` (a hidden name made
// unique by mkstemp, mode 0600 until given the access bits the target has or
// would get). Its full path name, or empty with errno set on failure.
std::string file_maketemp(const std::string &filename);

// Fills a file open for writing (at its start); 0, or an error code.
using t_filewriter = std::function<int16_t(t_filehandle f)>;

// Writes a new version of the file `native` (a native full name): write()
// fills a new temporary file beside it, which is flushed to the disk and then
// takes the file's place in one rename, only when write() and every step
// after it succeeded. A symbolic link is followed: the file it names is
// replaced, the link stays; a link to a file the user does not own is not
// followed and the write fails with EACCES. 0, or the first error (write()'s own code, else
// the errno, else -1); the old file, if any, is then untouched and the
// temporary file gone. A FIFO or character device (/dev/null) is no file to
// replace: write() writes to it directly, and it stays what it was (a FIFO
// nobody reads fails at once). While a document's own work runs, the files
// room's gate decides first (kernel/workgatehooks.h): a write it refuses
// posts its line and answers EACCES, touching nothing. Any thread; the
// caller keeps others off the file.
int16_t file_replace(const char *native, const t_filewriter &write);

// file_replace for the file `name` in folder `path`, named as
// path_createsysfile takes it (a full path name with path 0 or the default
// folder's id); -1 when the name names no file there.
int16_t file_replacein(const char *name, int16_t path, const t_filewriter &write);
