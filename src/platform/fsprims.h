// fsprims.h - the file-system primitives of the path layer and the file
// copier: native names, information, folders, listings and open files.
// posix/fsprims.cpp holds the Linux bodies, win/fsprims.cpp the Windows ones.
//
// Native names are full names in the system's own form, UTF-8: "/a/b" on
// Linux, "C:\a\b" on Windows (a drive root keeps its backslash: "C:\").
// Descriptors are the C run-time's, opened in binary mode. Functions that
// fail set errno (Windows errors are mapped to the nearest errno) and return
// as they say.
#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The separator of native names: '/' on Linux, '\' on Windows.
extern const char fsprim_separator;
// The native line break of text files: "\n" on Linux, "\r\n" on Windows.
extern const char *const fsprim_linebreak;

// Whether c separates components of a native name ('/' on both systems, and
// '\' on Windows).
bool fsprim_issep(char c);
// Whether a native name is absolute ("/..." on Linux; "X:\...", "X:/..." or
// "\\server\..." on Windows).
bool fsprim_isabsolute(const char *native);
// The root of the absolute native name ("/" or "C:\"); empty for a name
// that is not absolute.
std::string fsprim_root(const std::string &native);
// The native name in its plain form: every separator the system's own, no
// trailing separators (a root keeps its own: "C:\", "/").
std::string fsprim_plain(const std::string &native);
// The boot volume's name: "Boot" on Linux, the system folder's drive letter
// ("C") on Windows.
std::string fsprim_bootvolume();

// std::filesystem paths from and to native names (UTF-8 on both systems).
std::filesystem::path fsprim_fspath(const std::string &native);
std::string fsprim_fsname(const std::filesystem::path &path);

// What stat tells of a name.
struct t_fsprim_stat {
    int kind;            // SYSPRIM_FILE, SYSPRIM_FOLDER, SYSPRIM_LINK or SYSPRIM_OTHER (sysprims.h)
    uint64_t size;       // bytes
    int64_t mtime_s;     // modification time, seconds since 1970 UTC
    int64_t btime_s;     // creation time when the file system keeps one, else mtime_s
    uint32_t mode;       // access bits (0777 form; Windows: 0444 or 0666, plus 0111 for folders)
};
// Information on a name (links followed unless follow_links is false):
// false, with errno, when it does not exist.
bool fsprim_stat(const char *native, bool follow_links, t_fsprim_stat *out);
// Sets the modification time (seconds since 1970 UTC), access time kept.
int fsprim_setmtime(const char *native, int64_t seconds);
// Gives an open file the access and modification times of an existing one.
int fsprim_copytimes(const char *from, int fd);
// Gives a named file the access and modification times of an existing one.
int fsprim_copytimes_named(const char *from, const char *to);
// Access bits (07777 form; Windows keeps only the owner's write bit).
int fsprim_chmod(const char *native, uint32_t mode);

// Deletes a file, or an empty folder; 0 or -1.
int fsprim_remove(const char *native);
// Removes an empty folder; 0 or -1.
int fsprim_rmdir(const char *native);
// Renames, never replacing an item that has the new name; 0 or -1.
int fsprim_rename_noreplace(const char *from, const char *to);
// Renames, replacing a file that has the new name; 0 or -1. A device, FIFO
// or socket is never replaced (FSPRIM_ENOTREG).
int fsprim_rename_replace(const char *from, const char *to);
// Makes a new folder private to this user: `pattern` ends in "XXXXXX",
// replaced by random characters; the name is written back. 0 or -1.
int fsprim_mkprivatefolder(std::string &pattern);
// The user's temporary folder (native); empty when there is none.
std::string fsprim_tempfolder();
// The free bytes of the volume that holds folder and its allocation block
// size; -1 when unknown.
int64_t fsprim_freespace(const char *folder, int64_t *blocksize);

// Folder listings.
struct t_fsprim_dir;
// Opens a listing of a folder; null, with errno, on failure.
t_fsprim_dir *fsprim_opendir(const char *native);
// The next entry (hidden and system entries skipped on Windows; "." and ".."
// are given on Linux): true with its name and its kind, links followed
// (SYSPRIM_FOLDER, SYSPRIM_OTHER for a device, FIFO or socket, else
// SYSPRIM_FILE, a broken link too); false at the end.
bool fsprim_readdir(t_fsprim_dir *dir, std::string &name, int *kind);
void fsprim_closedir(t_fsprim_dir *dir);

// Open files.
enum {
    FSPRIM_READ = 0,        // read only
    FSPRIM_WRITE = 1,       // write only
    FSPRIM_READWRITE = 2,   // read and write
    FSPRIM_ACCESS = 3,      // the access bits above
    FSPRIM_CREATE = 4,      // create the file when missing
    FSPRIM_EXCLUSIVE = 8    // with FSPRIM_CREATE: fail when it exists
};
// The errno of a name that is neither a regular file nor a folder.
constexpr int FSPRIM_ENOTREG = ENODEV;
// The errno of a FIFO opened for writing that nobody has open for reading.
constexpr int FSPRIM_ENOREADER = ENXIO;
// Opens a regular file (never a folder; Windows: others may read it
// meanwhile, but not write it); the descriptor, or -1 with errno (EISDIR for
// a folder, FSPRIM_ENOTREG for a device, FIFO or socket). Linux: opened for
// writing (or reading and writing), a FIFO or a character device such as
// /dev/null is opened for writing only, and a FIFO without a reader fails
// at once with FSPRIM_ENOREADER; once one is open, a reader that goes away
// makes writes fail with EPIPE (SIGPIPE is ignored from then on). Nothing
// ever waits in the open, and nothing is read from a file of another kind.
// New files get mode 0666 less the process's mask (mode 0600 with private).
int fsprim_open(const char *native, int flags, bool private_mode = false);
// Reads the whole regular file native into out, at most max bytes, counting
// the bytes read (never trusting the size the file reports): 0, or -1 with
// errno (those of fsprim_open, EFBIG past max bytes, or at once when the file
// reports more than max).
int fsprim_readfile(const char *native, size_t max, std::vector<char> &out);
int fsprim_close(int fd);
// The size of an open file; false with errno.
bool fsprim_fdsize(int fd, int64_t *size);
// The native name of an open file; false when it cannot be had.
bool fsprim_fdname(int fd, std::string &native);
// Cuts or extends an open file; 0 or -1. Cutting a FIFO or character device
// to 0 bytes does nothing and succeeds.
int fsprim_truncate(int fd, int64_t size);
// Reads or writes at an offset without moving the file position (Windows:
// the position moves); bytes done, or -1.
int64_t fsprim_pread(int fd, void *buffer, size_t count, int64_t at);
int64_t fsprim_pwrite(int fd, const void *buffer, size_t count, int64_t at);
// Copies count bytes at offset `at` from src to dst inside the system:
// 1 done (*status 0, or the errno of a failure), 0 when the system cannot
// (the caller copies through a buffer).
int fsprim_copyrange(int src, int dst, int64_t at, size_t count, int16_t *status);
// Sets the access bits of an open file; 0 or -1.
int fsprim_fchmod(int fd, uint32_t mode);
