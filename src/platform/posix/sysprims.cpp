// sysprims.cpp - the Linux bodies of the small operating-system services.
#include "platform/sysprims.h"

#include <fcntl.h>
#include <locale.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>

// Both results are written only on success. The stack runs from low, its lowest address, up to low
// + size.
bool sysprim_stackbounds(uintptr_t *low, uintptr_t *size)
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return false;
    void *addr = nullptr;
    size_t bytes = 0;
    int err = pthread_attr_getstack(&attr, &addr, &bytes);
    pthread_attr_destroy(&attr);
    if (err != 0 || !addr || bytes == 0)
        return false;
    *low = reinterpret_cast<uintptr_t>(addr);
    *size = bytes;
    return true;
}

uintptr_t sysprim_threadid(void)
{
    return static_cast<uintptr_t>(pthread_self());
}

int sysprim_processorcount(void)
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 when it cannot tell, so the count is held to at least 1.
    return n < 1 ? 1 : int(n > INT_MAX ? INT_MAX : n);
}

// Seconds east of UTC at that moment, summer time included: 3600 for a zone one hour ahead. A
// failed conversion also gives 0.
int64_t sysprim_utcoffset(int64_t when)
{
    time_t t = time_t(when);
    struct tm local;
    if (!localtime_r(&t, &local))
        return 0;
    return local.tm_gmtoff;
}

int sysprim_sync(int fd, bool data_only)
{
    return data_only ? ::fdatasync(fd) : ::fsync(fd);
}

void sysprim_dropcache(int fd, int64_t start, int64_t length)
{
    // To posix_fadvise a length of 0 means "to the end of the file", so an empty range must not
    // reach it.
    if (length > 0)
        (void)::posix_fadvise(fd, static_cast<off_t>(start), static_cast<off_t>(length), POSIX_FADV_DONTNEED);
}

double sysprim_strtod_c(const char *text, char **end)
{
    // Made once, at the first call, and kept. Only the number rules matter here: "1.5" reads as
    // 1.5 even where the user's locale writes a decimal comma.
    static const locale_t loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(text, end, loc);
}

int sysprim_setenv(const char *name, const char *value)
{
    return setenv(name, value, 1);
}

int sysprim_kind(const char *native, bool follow_links)
{
    struct stat st;
    // Any failure counts as missing, a folder on the way that may not be searched among them. Only
    // lstat can report a link, so SYSPRIM_LINK needs follow_links to be false.
    if ((follow_links ? stat(native, &st) : lstat(native, &st)) != 0)
        return SYSPRIM_MISSING;
    if (S_ISREG(st.st_mode))
        return SYSPRIM_FILE;
    if (S_ISDIR(st.st_mode))
        return SYSPRIM_FOLDER;
    if (S_ISLNK(st.st_mode))
        return SYSPRIM_LINK;
    return SYSPRIM_OTHER;
}

bool sysprim_mtime_ns(const char *native, uint64_t *ns)
{
    struct stat st;
    if (::stat(native, &st) != 0)
        return false;
    *ns = uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec);
    return true;
}

bool sysprim_ownerof(const char *native, sysprim_owner *out)
{
    struct stat st;
    if (::stat(native, &st) != 0)
        return false;
    out->by_user = st.st_uid == geteuid();
    out->by_root = st.st_uid == 0;
    out->world_writable = (st.st_mode & S_IWOTH) != 0;
    return true;
}

bool sysprim_realpath(const char *native, std::string &resolved)
{
    char buffer[PATH_MAX];
    if (!realpath(native, buffer))
        return false;
    resolved = buffer;
    return true;
}

int sysprim_mkdir(const char *native)
{
    return mkdir(native, 0777);
}

// The access bits a new file gets: those of the file it replaces, else the
// usual ones less the process's mask.
static mode_t new_file_mode(const char *like)
{
    struct stat st;
    // st_mode also holds the file's type; the mask keeps just the permission, set-id and sticky
    // bits.
    if (like && stat(like, &st) == 0)
        return st.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int sysprim_mktempfile(std::string &pattern, const char *like)
{
    // mkstemp writes the name it chose into pattern itself, which is how the caller learns it.
    int fd = mkstemp(pattern.data());
    // mkstemp creates the file for its owner alone. fchmod ignores the process's mask, which is
    // why new_file_mode takes it off by hand: a mask of 022 gives 0644.
    if (fd >= 0)
        fchmod(fd, new_file_mode(like));
    return fd;
}
