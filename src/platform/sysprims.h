// sysprims.h - small operating-system services that the portable rooms call
// instead of calling POSIX or Win32 themselves. posix/sysprims.cpp holds the
// Linux bodies, win/sysprims.cpp the Windows ones.
//
// File descriptors are the C run-time's (open, read, write); names are native
// names in the file system's own text (UTF-8 on both systems). Functions that
// fail set errno and return as they say.
#pragma once

#include <cstdint>
#include <string>

// The low end and size in bytes of the calling thread's stack; false when
// they cannot be had.
bool sysprim_stackbounds(uintptr_t *low, uintptr_t *size);

// The calling thread's id, the same for every call on one thread.
uintptr_t sysprim_threadid(void);

// The processors the system has online; at least 1.
int sysprim_processorcount(void);

// Seconds to add to UTC to get the local time at the moment `when`
// (seconds since 1970, UTC); 0 when the zone cannot be had.
int64_t sysprim_utcoffset(int64_t when);

// Writes an open file's buffered data to the disk (data_only: not its
// dates); 0, or -1 with errno.
int sysprim_sync(int fd, bool data_only);

// Tells the system that the bytes [start, start + length) of an open file
// will not be read again soon (nothing where the system has no such hint).
void sysprim_dropcache(int fd, int64_t start, int64_t length);

// strtod in the "C" number syntax, whatever the process's locale.
double sysprim_strtod_c(const char *text, char **end);

// Sets an environment variable of this process, replacing its value; 0, or -1.
int sysprim_setenv(const char *name, const char *value);

// What a name is: 0 missing (errno set), 1 file, 2 folder, 3 symbolic link
// (only when links are not followed), 4 anything else.
enum { SYSPRIM_MISSING = 0, SYSPRIM_FILE = 1, SYSPRIM_FOLDER = 2, SYSPRIM_LINK = 3, SYSPRIM_OTHER = 4 };
int sysprim_kind(const char *native, bool follow_links);

// The modification time of an existing file or folder in nanoseconds since
// 1970 (links followed); false, with errno, when it cannot be read.
bool sysprim_mtime_ns(const char *native, uint64_t *ns);

// Who may change an existing file or folder (links followed): whether the
// user the program runs as owns it, whether the administrator (root) owns
// it, and whether every user may write it. Where the system has no such
// owners (Windows) the user owns everything and nothing is writable by all.
struct sysprim_owner {
    bool by_user;         // owned by the user the program runs as
    bool by_root;         // owned by the administrator
    bool world_writable;  // any user may write it
};
// false, with errno, when the name cannot be read.
bool sysprim_ownerof(const char *native, sysprim_owner *out);

// The absolute name with every link resolved; false, with errno, when the
// name does not exist or cannot be resolved.
bool sysprim_realpath(const char *native, std::string &resolved);

// Makes a folder (mode 0777 less the process's mask where modes exist);
// 0, or -1 with errno.
int sysprim_mkdir(const char *native);

// Makes and opens a new file whose name is `pattern` with its last six
// characters "XXXXXX" replaced to make it unique; the file gets the access
// bits of `like` when that file exists, else the usual ones. The descriptor,
// or -1 with errno; the name is written back into pattern.
int sysprim_mktempfile(std::string &pattern, const char *like);
