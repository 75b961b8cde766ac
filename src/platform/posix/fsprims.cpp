// fsprims.cpp - the Linux bodies of the file-system primitives.
#include "platform/fsprims.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/sysprims.h"

const char fsprim_separator = '/';
const char *const fsprim_linebreak = "\n";

bool fsprim_issep(char c) { return c == '/'; }

bool fsprim_isabsolute(const char *native) { return native && native[0] == '/'; }

std::string fsprim_root(const std::string &native) { return fsprim_isabsolute(native.c_str()) ? "/" : ""; }

std::string fsprim_plain(const std::string &native)
{
    std::string out = native;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

std::string fsprim_bootvolume() { return "Boot"; }

std::filesystem::path fsprim_fspath(const std::string &native) { return std::filesystem::path(native); }

std::string fsprim_fsname(const std::filesystem::path &path) { return path.string(); }

static int kind_of(mode_t mode)
{
    if (S_ISREG(mode))
        return SYSPRIM_FILE;
    if (S_ISDIR(mode))
        return SYSPRIM_FOLDER;
    if (S_ISLNK(mode))
        return SYSPRIM_LINK;
    return SYSPRIM_OTHER;
}

bool fsprim_stat(const char *native, bool follow_links, t_fsprim_stat *out)
{
    struct statx sx;
    int flags = follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
    if (!native || statx(AT_FDCWD, native, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    out->kind = kind_of(sx.stx_mode);
    out->size = sx.stx_size;
    out->mtime_s = sx.stx_mtime.tv_sec;
    // File systems that keep no birth time give the modification time.
    out->btime_s = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
    out->mode = sx.stx_mode & 07777;
    return true;
}

int fsprim_setmtime(const char *native, int64_t seconds)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(seconds);
    times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, native, times, 0);
}

int fsprim_copytimes(const char *from, int fd)
{
    struct stat st;
    if (stat(from, &st) != 0)
        return -1;
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    return futimens(fd, times);
}

int fsprim_copytimes_named(const char *from, const char *to)
{
    struct stat st;
    if (stat(from, &st) != 0)
        return -1;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return utimensat(AT_FDCWD, to, times, 0);
}

int fsprim_chmod(const char *native, uint32_t mode) { return chmod(native, mode_t(mode) & 07777); }

int fsprim_remove(const char *native)
{
    if (unlink(native) == 0)
        return 0;
    return errno == EISDIR ? rmdir(native) : -1;  // an empty folder
}

int fsprim_rmdir(const char *native) { return rmdir(native); }

int fsprim_rename_noreplace(const char *from, const char *to)
{
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int fsprim_rename_replace(const char *from, const char *to)
{
    struct stat st;
    if (lstat(to, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
        return errno = FSPRIM_ENOTREG, -1;  // a device, FIFO or socket is never replaced by a file
    return rename(from, to);
}

int fsprim_mkprivatefolder(std::string &pattern)
{
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data()))  // mode 0700: private to this user
        return -1;
    pattern = buffer.data();
    return 0;
}

std::string fsprim_tempfolder()
{
    std::error_code ec;
    std::string folder = std::filesystem::temp_directory_path(ec).string();
    return ec ? std::string() : folder;
}

int64_t fsprim_freespace(const char *folder, int64_t *blocksize)
{
    struct statvfs v;
    if (::statvfs(folder, &v) != 0)
        return -1;
    *blocksize = int64_t(v.f_frsize ? v.f_frsize : v.f_bsize);
    return int64_t(v.f_bavail) * *blocksize;
}

struct t_fsprim_dir {
    DIR *dir;
};

t_fsprim_dir *fsprim_opendir(const char *native)
{
    DIR *d = opendir(native);
    return d ? new t_fsprim_dir{d} : nullptr;
}

bool fsprim_readdir(t_fsprim_dir *dir, std::string &name, int *kind)
{
    struct dirent *d = readdir(dir->dir);
    if (!d)
        return false;
    name = d->d_name;
    struct stat st;
    if (d->d_type == DT_DIR)
        *kind = SYSPRIM_FOLDER;
    else if (d->d_type == DT_REG)
        *kind = SYSPRIM_FILE;
    else if (d->d_type != DT_LNK && d->d_type != DT_UNKNOWN)
        *kind = SYSPRIM_OTHER;
    else if (fstatat(dirfd(dir->dir), d->d_name, &st, 0) != 0)
        *kind = SYSPRIM_FILE;  // a broken link
    else
        *kind = S_ISDIR(st.st_mode) ? SYSPRIM_FOLDER : S_ISREG(st.st_mode) ? SYSPRIM_FILE : SYSPRIM_OTHER;
    return true;
}

void fsprim_closedir(t_fsprim_dir *dir)
{
    if (!dir)
        return;
    closedir(dir->dir);
    delete dir;
}

// EISDIR for a folder, FSPRIM_ENOTREG for any other kind that is not a
// regular file (a device, FIFO or socket), else 0.
static int kind_error(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : S_ISREG(mode) ? 0 : FSPRIM_ENOTREG;
}

// Whether a file of this kind takes writes as a stream: a FIFO or a character
// device (/dev/null, a terminal); never a block device or a socket.
static bool stream_kind(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode); }

// Ignores the signal sig from now on, unless someone set a handler of their own.
static void ignore_unhandled(int sig)
{
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_DFL)
        signal(sig, SIG_IGN);
}

// A reader of a FIFO that goes away while this process writes to it would end
// the process with SIGPIPE: from the first FIFO opened for writing on, the
// write fails with EPIPE instead.
static void ignore_broken_pipes()
{
    static std::once_flag once;
    std::call_once(once, ignore_unhandled, SIGPIPE);
}

// A write past the file-size limit (ulimit -f) would end the process with
// SIGXFSZ: from the first file opened for writing on, the write fails with
// EFBIG instead, and the writer reports it as any other write error.
static void ignore_file_size_signal()
{
    static std::once_flag once;
    std::call_once(once, ignore_unhandled, SIGXFSZ);
}

int fsprim_open(const char *native, int flags, bool private_mode)
{
    static const int kAccess[] = {O_RDONLY, O_WRONLY, O_RDWR, O_RDWR};
    const int asked = kAccess[flags & FSPRIM_ACCESS];
    struct stat st;
    bool stream = false;  // a FIFO or character device, opened write-only
    if (::stat(native, &st) == 0 && kind_error(st.st_mode) != 0) {
        if (asked == O_RDONLY || !stream_kind(st.st_mode))
            return errno = kind_error(st.st_mode), -1;  // never opened at all: nothing is read from it
        stream = true;
    }
    // Non-blocking, so that no FIFO holds the open up: one put in place after
    // the check is refused below, and one that nobody reads fails with ENXIO.
    int oflags = (stream ? O_WRONLY : asked) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;  // a terminal stays a file
    if (flags & FSPRIM_CREATE)
        oflags |= O_CREAT | ((flags & FSPRIM_EXCLUSIVE) ? O_EXCL : 0);
    int fd = ::open(native, oflags, private_mode ? 0600 : 0666);
    if (fd < 0)
        return -1;
    // What is open must be what the check allowed: a regular file with the
    // access asked for, or a stream for writing only.
    int err = fstat(fd, &st) != 0 ? EISDIR : kind_error(st.st_mode);
    if (err == FSPRIM_ENOTREG && (oflags & O_ACCMODE) == O_WRONLY && stream_kind(st.st_mode))
        err = 0;
    else if (err == 0 && (oflags & O_ACCMODE) != asked)
        err = EAGAIN;  // a stream that became a regular file after the check
    if (err != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        errno = err != 0 ? err : EIO;
        return -1;
    }
    if (S_ISFIFO(st.st_mode))
        ignore_broken_pipes();
    if (asked != O_RDONLY)
        ignore_file_size_signal();
    return fd;
}

int fsprim_close(int fd) { return ::close(fd); }

bool fsprim_fdsize(int fd, int64_t *size)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    *size = st.st_size;
    return true;
}

bool fsprim_fdname(int fd, std::string &native)
{
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[4096];
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0 || target[0] != '/')
        return false;
    native.assign(target, size_t(n));
    return true;
}

int fsprim_truncate(int fd, int64_t size)
{
    struct stat st;
    if (size == 0 && fstat(fd, &st) == 0 && stream_kind(st.st_mode))
        return 0;  // a stream keeps nothing to cut, as opening it with O_TRUNC says
    return ::ftruncate(fd, off_t(size));
}

int64_t fsprim_pread(int fd, void *buffer, size_t count, int64_t at) { return ::pread(fd, buffer, count, off_t(at)); }

int64_t fsprim_pwrite(int fd, const void *buffer, size_t count, int64_t at)
{
    return ::pwrite(fd, buffer, count, off_t(at));
}

int fsprim_copyrange(int src, int dst, int64_t at, size_t count, int16_t *status)
{
    off_t in = off_t(at), out = off_t(at);
    while (count > 0) {
        ssize_t n = ::copy_file_range(src, &in, dst, &out, count, 0);
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            if (in == off_t(at))
                return 0;
            *status = int16_t(errno);
            return 1;
        }
        if (n <= 0) {
            *status = n < 0 ? int16_t(errno ? errno : -1) : int16_t(0);  // 0: the source ended early
            return 1;
        }
        count -= size_t(n);
    }
    *status = 0;
    return 1;
}

int fsprim_fchmod(int fd, uint32_t mode) { return ::fchmod(fd, mode_t(mode)); }
