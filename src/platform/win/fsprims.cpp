// fsprims.cpp - the Windows bodies of the file-system primitives. Names are
// UTF-8 everywhere else and cross Win32 as UTF-16, converted at each call;
// Win32 errors become the nearest errno.
// rand_s is declared only on request.
#define _CRT_RAND_S
#include "platform/fsprims.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "platform/sysprims.h"
#include "platform/win/wide.h"

// Serves file-system requests by name and by descriptor. Calls by name first go through wide_name,
// which turns down a name with an empty wide form before Win32 is asked; most failed Win32 calls
// then go through fail, so callers read the reason from errno. The helpers for separators, roots
// and plain names work on the text alone. A folder walk runs fsprim_opendir, fsprim_readdir until
// it answers false, then fsprim_closedir. Descriptors from fsprim_open are C run-time numbers over
// Win32 handles and go back through fsprim_close.
static_assert(sizeof(off_t) == 8, "file offsets are 64-bit (_FILE_OFFSET_BITS=64)");

const char fsprim_separator = '\\';
const char *const fsprim_linebreak = "\r\n";

// Sets errno from the last Win32 error; returns -1 (or false) for the caller.
static int fail()
{
    // Later Win32 calls may overwrite the last error, so this has to run straight after the call
    // that failed, before any clean-up such as CloseHandle.
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        errno = EACCES;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_DIR_NOT_EMPTY:
        errno = ENOTEMPTY;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        errno = ENAMETOOLONG;
        break;
    case ERROR_DIRECTORY:
        errno = ENOTDIR;
        break;
    default:
        errno = EIO;
        break;
    }
    return -1;
}

// The UTF-16 form of a name; empty (errno ENOENT) when it has none.
static std::wstring wide_name(const char *native)
{
    std::wstring wide = utf8_to_wide(native);
    if (wide.empty())
        errno = ENOENT;
    return wide;
}

bool fsprim_issep(char c) { return c == '/' || c == '\\'; }

// Setting bit 0x20 folds capitals onto small letters: 'C' (0x43) becomes 'c' (0x63). An empty text
// fails the letter test at its closing zero, so n[1] is not read beyond it.
static bool is_drive(const char *n) { return n && ((n[0] | 0x20) >= 'a' && (n[0] | 0x20) <= 'z') && n[1] == ':'; }

bool fsprim_isabsolute(const char *native)
{
    if (!native)
        return false;
    // A drive letter alone is relative to that drive's current folder: "C:\a" and "C:/a" are
    // absolute, "C:a" and "C:" are not. native[2] is at worst the closing zero.
    if (is_drive(native))
        return fsprim_issep(native[2]);
    return fsprim_issep(native[0]) && fsprim_issep(native[1]);  // "\\server\share"
}

// Gives the root with backslashes and a closing one, or an empty text for a relative name:
// "C:/a/b" gives "C:\".
std::string fsprim_root(const std::string &native)
{
    if (!fsprim_isabsolute(native.c_str()))
        return "";
    if (is_drive(native.c_str()))
        return native.substr(0, 2) + "\\";
    // "\\server\share\": the server and the share belong to the root.
    size_t at = 2;
    // Each pass steps over one part and the separator behind it. For "\\server\share\dir" at goes
    // from 2 to 9 and then to 15, so the root is "\\server\share\".
    for (int part = 0; part < 2 && at < native.size(); part++) {
        while (at < native.size() && !fsprim_issep(native[at]))
            at++;
        if (at < native.size())
            at++;
    }
    std::string root = native.substr(0, at);
    for (char &c : root)
        if (c == '/')
            c = '\\';
    // A name that ends within the server or the share, such as "\\server\share", has no closing
    // separator to take over, so one is added.
    if (root.back() != '\\')
        root += '\\';
    return root;
}

// Turns slashes into backslashes and drops separators at the end: "C:/dir/" gives "C:\dir". Texts
// of one or two characters keep theirs, so "\" does not become empty.
std::string fsprim_plain(const std::string &native)
{
    std::string out = native;
    for (char &c : out)
        if (c == '/')
            c = '\\';
    // Trailing separators go, but a drive root keeps its own ("C:\").
    while (out.size() > 2 && out.back() == '\\' && out[out.size() - 2] != ':')
        out.pop_back();
    return out;
}

std::string fsprim_bootvolume()
{
    wchar_t system[MAX_PATH];
    UINT n = GetSystemDirectoryW(system, UINT(std::size(system)));
    // On failure n is 0, and for a buffer too small it is the size needed; both leave the text
    // empty, and the answer falls back to "C".
    std::wstring text(system, n < std::size(system) ? n : 0);
    // Cuts before the colon, so "C:\Windows\system32" gives "C" with neither colon nor separator.
    size_t cut = text.find_first_of(L"/:\\");
    std::string volume = wide_to_utf8(text.substr(0, cut));
    return volume.empty() ? "C" : volume;
}

std::filesystem::path fsprim_fspath(const std::string &native) { return std::filesystem::path(utf8_to_wide(native.c_str())); }

std::string fsprim_fsname(const std::filesystem::path &path) { return wide_to_utf8(path.wstring()); }

// Seconds since 1970 of a file time (100 ns units since 1601).
static int64_t unix_seconds(const FILETIME &ft)
{
    int64_t ticks = int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    // The division drops the part of a second, then the seconds between 1601 and 1970 come off:
    // 116444736015000000 ticks are 11644473601 whole seconds, which gives 1.
    return ticks / 10000000 - 11644473600LL;
}

static FILETIME file_time(int64_t seconds)
{
    // The reverse of unix_seconds: 0 gives 116444736000000000 ticks. The sum must not be negative,
    // so seconds may go down to -11644473600, the start of 1601.
    uint64_t ticks = uint64_t(seconds + 11644473600LL) * 10000000u;
    FILETIME ft;
    ft.dwLowDateTime = DWORD(ticks);
    ft.dwHighDateTime = DWORD(ticks >> 32);
    return ft;
}

bool fsprim_stat(const char *native, bool follow_links, t_fsprim_stat *out)
{
    std::wstring wide = wide_name(native);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (wide.empty())
        return false;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
        return fail(), false;
    DWORD attr = data.dwFileAttributes;
    bool folder = attr & FILE_ATTRIBUTE_DIRECTORY;
    // The link test comes first because a link to a folder carries the directory attribute as well
    // and would otherwise count as a folder.
    out->kind = !follow_links && (attr & FILE_ATTRIBUTE_REPARSE_POINT) ? SYSPRIM_LINK
                : folder                                               ? SYSPRIM_FOLDER
                                                                       : SYSPRIM_FILE;
    out->size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    out->mtime_s = unix_seconds(data.ftLastWriteTime);
    out->btime_s = unix_seconds(data.ftCreationTime);
    // Permission bits are made up from the read-only attribute: a plain file gets 0666, a
    // read-only one 0444, a folder 0777 and a read-only folder 0555.
    out->mode = ((attr & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666) | (folder ? 0111 : 0);
    return true;
}

// Opens a name to change its attributes (folders too); INVALID_HANDLE_VALUE
// with errno.
static HANDLE open_attributes(const char *native)
{
    std::wstring wide = wide_name(native);
    // Win32 opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Asking for attribute access
    // alone, and sharing everything, lets this work while others have the file open.
    HANDLE h = wide.empty() ? INVALID_HANDLE_VALUE
                            : CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // For an empty name wide_name has already set errno, and no Win32 call has failed that fail
    // could report.
    if (h == INVALID_HANDLE_VALUE && !wide.empty())
        fail();
    return h;
}

int fsprim_setmtime(const char *native, int64_t seconds)
{
    HANDLE h = open_attributes(native);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    FILETIME ft = file_time(seconds);
    // The null pointers leave the creation and access times as they are. The result and errno are
    // settled before the handle is closed.
    int result = SetFileTime(h, nullptr, nullptr, &ft) ? 0 : fail();
    CloseHandle(h);
    return result;
}

// Sets a handle's access and modification times to those of a name.
static int copy_times(const char *from, HANDLE to)
{
    std::wstring wide = wide_name(from);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (wide.empty())
        return -1;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
        return fail();
    // The creation time of the target stays its own; only access and modification times are taken
    // over.
    return SetFileTime(to, nullptr, &data.ftLastAccessTime, &data.ftLastWriteTime) ? 0 : fail();
}

int fsprim_copytimes(const char *from, int fd)
{
    // The descriptor must be open for writing, as SetFileTime needs the right to write attributes.
    // The handle still belongs to the descriptor and is not closed here.
    return copy_times(from, reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

int fsprim_copytimes_named(const char *from, const char *to)
{
    HANDLE h = open_attributes(to);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    int result = copy_times(from, h);
    CloseHandle(h);
    return result;
}

int fsprim_chmod(const char *native, uint32_t mode)
{
    std::wstring wide = wide_name(native);
    if (wide.empty())
        return -1;
    // Only the owner's write bit counts, since Windows keeps just a read-only attribute here: 0644
    // makes the file writable, 0444 makes it read-only.
    return _wchmod(wide.c_str(), (mode & 0200) ? (_S_IREAD | _S_IWRITE) : _S_IREAD);
}

int fsprim_remove(const char *native)
{
    std::wstring wide = wide_name(native);
    if (wide.empty())
        return -1;
    DWORD attr = GetFileAttributesW(wide.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES)
        return fail();
    // DeleteFileW refuses folders, so the attributes choose the call. A folder must be empty;
    // otherwise errno is ENOTEMPTY.
    BOOL done = (attr & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str());
    return done ? 0 : fail();
}

int fsprim_rmdir(const char *native)
{
    std::wstring wide = wide_name(native);
    if (wide.empty())
        return -1;
    return RemoveDirectoryW(wide.c_str()) ? 0 : fail();
}

static int move(const char *from, const char *to, DWORD flags)
{
    std::wstring a = wide_name(from), b = wide_name(to);
    if (a.empty() || b.empty())
        return -1;
    // Without MOVEFILE_COPY_ALLOWED a file is not moved to another volume; that failure has no
    // case of its own in fail and comes out as EIO.
    return MoveFileExW(a.c_str(), b.c_str(), flags) ? 0 : fail();
}

// With no flags MoveFileExW fails when the target exists, so the check and the move are one step
// and errno is EEXIST.
int fsprim_rename_noreplace(const char *from, const char *to) { return move(from, to, 0); }

int fsprim_rename_replace(const char *from, const char *to) { return move(from, to, MOVEFILE_REPLACE_EXISTING); }

// Fills in the six X's at the end of pattern and makes the folder in the same step. The pattern is
// changed only on success, when it holds the name of the new folder.
int fsprim_mkprivatefolder(std::string &pattern)
{
    if (pattern.size() < 6 || pattern.compare(pattern.size() - 6, 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = pattern;
        for (size_t i = name.size() - 6; i < name.size(); ++i) {
            unsigned int r = 0;
            rand_s(&r);
            // sizeof counts the closing zero, so one is taken off: r % 36 picks one of the 36
            // letters and digits.
            name[i] = letters[r % (sizeof letters - 1)];
        }
        std::wstring wide = wide_name(name.c_str());
        if (wide.empty())
            return -1;
        // The folder inherits the user's temporary folder's access list,
        // which is the user's own.
        if (CreateDirectoryW(wide.c_str(), nullptr)) {
            pattern = name;
            return 0;
        }
        // Only a name already taken is worth another try, up to 100 in all; other errors, such as
        // a missing parent folder, would come back each time.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return fail();
    }
    errno = EEXIST;
    return -1;
}

std::string fsprim_tempfolder()
{
    wchar_t buffer[2048];
    DWORD n = GetTempPathW(DWORD(std::size(buffer)), buffer);
    // 0 is a failure, and a value of the buffer's size or more is the length needed, with no
    // usable text in the buffer.
    if (n == 0 || n >= std::size(buffer))
        return "";
    return fsprim_plain(wide_to_utf8(std::wstring(buffer, n)));
}

int64_t fsprim_freespace(const char *folder, int64_t *blocksize)
{
    std::wstring wide = wide_name(folder);
    ULARGE_INTEGER avail;
    // The figure asked for is the space open to the calling user, which a quota can make smaller
    // than the free space of the volume.
    if (wide.empty() || !GetDiskFreeSpaceExW(wide.c_str(), &avail, nullptr, nullptr))
        return fail();
    // GetDiskFreeSpaceW wants a root with its closing backslash, which fsprim_root gives. A
    // relative folder has no root and gets the block size 4096.
    std::wstring root = utf8_to_wide(fsprim_root(folder).c_str());
    DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
    if (root.empty() || !GetDiskFreeSpaceW(root.c_str(), &sectors, &bytes, &free_clusters, &clusters) ||
        sectors * bytes == 0)
        *blocksize = 4096;
    else
        *blocksize = int64_t(sectors) * bytes;
    return int64_t(avail.QuadPart);
}

struct t_fsprim_dir {
    std::wstring pattern;            // "<folder>\*"
    // Stays invalid until the first fsprim_readdir, which is how that call knows whether to start
    // the search or go on with it.
    HANDLE find = INVALID_HANDLE_VALUE;
    bool ended = false;
};

t_fsprim_dir *fsprim_opendir(const char *native)
{
    std::wstring wide = wide_name(native);
    if (wide.empty())
        return nullptr;
    DWORD attr = GetFileAttributesW(wide.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) {
        if (attr == INVALID_FILE_ATTRIBUTES)
            fail();
        else
            errno = ENOTDIR;
        return nullptr;
    }
    if (wide.back() != L'\\' && wide.back() != L'/')
        wide += L'\\';
    // No search starts here; the attributes above have only shown that the name is a folder. The
    // caller owns the object and gives it back through fsprim_closedir.
    return new t_fsprim_dir{wide + L"*"};
}

bool fsprim_readdir(t_fsprim_dir *dir, std::string &name, int *kind)
{
    WIN32_FIND_DATAW data;
    // Once ended is set, further calls answer false without asking Win32 again. Skipped entries go
    // round the loop to the next one.
    while (!dir->ended) {
        if (dir->find == INVALID_HANDLE_VALUE) {
            dir->find = FindFirstFileW(dir->pattern.c_str(), &data);
            if (dir->find == INVALID_HANDLE_VALUE)
                return dir->ended = true, false;
        } else if (!FindNextFileW(dir->find, &data)) {
            return dir->ended = true, false;
        }
        // Hidden and system entries are left out, so a folder that lists as empty here may still
        // refuse to be removed.
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        name = wide_to_utf8(data.cFileName);
        if (name.empty())
            continue;
        *kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? SYSPRIM_FOLDER : SYSPRIM_FILE;
        return true;
    }
    return false;
}

void fsprim_closedir(t_fsprim_dir *dir)
{
    if (!dir)
        return;
    if (dir->find != INVALID_HANDLE_VALUE)
        FindClose(dir->find);
    delete dir;
}

int fsprim_open(const char *native, int flags, bool private_mode)
{
    static const DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE,
                                    GENERIC_READ | GENERIC_WRITE};
    static const int kMode[] = {_O_RDONLY, _O_WRONLY, _O_RDWR, _O_RDWR};
    std::wstring wide = wide_name(native);
    if (wide.empty())
        return -1;
    // Exclusive counts only together with create: alone it still opens an existing file. Create
    // without exclusive keeps the contents of a file already there.
    DWORD disposition = !(flags & FSPRIM_CREATE)      ? OPEN_EXISTING
                        : (flags & FSPRIM_EXCLUSIVE) ? CREATE_NEW
                                                     : OPEN_ALWAYS;
    // Others may read the file while it is open, but not write it.
    HANDLE h = CreateFileW(wide.c_str(), kAccess[flags & FSPRIM_ACCESS], FILE_SHARE_READ, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Opening a folder without FILE_FLAG_BACKUP_SEMANTICS fails as access denied, so the
        // attributes are asked to tell a folder (EISDIR) apart.
        DWORD attr = GetFileAttributesW(wide.c_str());
        if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY))
            return errno = EISDIR, -1;
        return fail();
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {  // a device or a pipe
        CloseHandle(h);
        return errno = FSPRIM_ENOTREG, -1;
    }
    // On success the descriptor takes over the handle and _close closes both. On failure the
    // handle is still ours and must be closed here. _O_BINARY keeps line ends as they are.
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), kMode[flags & FSPRIM_ACCESS] | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

int fsprim_close(int fd) { return _close(fd); }

bool fsprim_fdsize(int fd, int64_t *size)
{
    LARGE_INTEGER n;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE || !GetFileSizeEx(h, &n))
        return fail(), false;
    *size = n.QuadPart;
    return true;
}

bool fsprim_fdname(int fd, std::string &native)
{
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    wchar_t buffer[4096];
    DWORD n = h == INVALID_HANDLE_VALUE ? 0
                                        : GetFinalPathNameByHandleW(h, buffer, DWORD(std::size(buffer)),
                                                                    FILE_NAME_NORMALIZED);
    if (n == 0 || n >= std::size(buffer))
        return false;
    // The longer prefix is tested first because the shorter one matches it too:
    // "\\?\UNC\server\share\f" becomes "\\server\share\f", and "\\?\C:\f" becomes "C:\f".
    std::wstring path(buffer, n);
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        path = L"\\\\" + path.substr(8);
    else if (path.rfind(L"\\\\?\\", 0) == 0)  // the long-name prefix is not part of the name
        path.erase(0, 4);
    native = wide_to_utf8(path);
    return !native.empty();
}

// _chsize_s answers an error number, not -1, so it is mapped to the 0 or -1 used here. A larger
// size extends the file with zeros.
int fsprim_truncate(int fd, int64_t size) { return _chsize_s(fd, size) == 0 ? 0 : -1; }

// Seeks and then reads, so the descriptor's own position moves; calls that share a descriptor must
// not overlap between threads.
int64_t fsprim_pread(int fd, void *buffer, size_t count, int64_t at)
{
    if (_lseeki64(fd, at, SEEK_SET) < 0)
        return -1;
    // _read counts in an int, so a request is cut to 0x7fffffff bytes. The answer may be less than
    // count, and the caller has to go on from there.
    return _read(fd, buffer, unsigned(count > 0x7fffffff ? 0x7fffffff : count));
}

int64_t fsprim_pwrite(int fd, const void *buffer, size_t count, int64_t at)
{
    if (_lseeki64(fd, at, SEEK_SET) < 0)
        return -1;
    // Cut as in fsprim_pread: a larger buffer is written only in part, and the answer tells how
    // much.
    return _write(fd, buffer, unsigned(count > 0x7fffffff ? 0x7fffffff : count));
}

// Copies nothing and answers 0 for any range.
int fsprim_copyrange(int src, int dst, int64_t at, size_t count, int16_t *status) { return 0; }

int fsprim_fchmod(int fd, uint32_t mode) { return 0; }  // the lock is set by name after the copy
