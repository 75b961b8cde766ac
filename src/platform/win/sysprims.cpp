// sysprims.cpp - the Windows bodies of the small operating-system services.
// Names cross Win32 as UTF-16, converted from UTF-8 at each call.
// rand_s is declared only on request.
#define _CRT_RAND_S
#include "platform/sysprims.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <locale.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <ctime>

#include "platform/win/wide.h"

// Wraps single system and C library calls behind one interface: thread and processor facts, time,
// files, environment and number reading. The functions stand alone, except that sysprim_kind and
// sysprim_ownerof share the attributes lookup. Functions that take a file name treat an empty
// conversion to UTF-16 as a name that cannot be used, and most of the file functions leave the
// reason for a failure in errno.
bool sysprim_stackbounds(uintptr_t *low, uintptr_t *size)
{
    // The region of the calling thread's stack: its allocation base is the low
    // end of the whole reservation; the high end is that of the committed top.
    MEMORY_BASIC_INFORMATION info = {};
    // The address of a local variable is sure to lie in the calling thread's own stack, in the
    // part already committed.
    if (VirtualQuery(&info, &info, sizeof info) == 0)
        return false;
    auto base = reinterpret_cast<uintptr_t>(info.AllocationBase);
    auto top = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    if (!base || top <= base)
        return false;
    *low = base;
    *size = top - base;
    return true;
}

uintptr_t sysprim_threadid(void) { return uintptr_t(GetCurrentThreadId()); }

int sysprim_processorcount(void)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors < 1 ? 1 : int(info.dwNumberOfProcessors);
}

// Gives the seconds local time is ahead of UTC at that moment, daylight saving included: if it is
// 12:00 UTC and 14:00 local, the result is 7200. A time the C library cannot break down gives 0.
int64_t sysprim_utcoffset(int64_t when)
{
    time_t t = time_t(when);
    struct tm utc, local;
    if (gmtime_s(&utc, &t) != 0 || localtime_s(&local, &t) != 0)
        return 0;
    // Both broken-down times read as UTC; their difference is the offset.
    return int64_t(_mkgmtime(&local)) - int64_t(_mkgmtime(&utc));
}

// _commit is the one flush used here, so data_only makes no difference.
int sysprim_sync(int fd, bool data_only)
{
    return _commit(fd);
}

void sysprim_dropcache(int fd, int64_t start, int64_t length) {}

double sysprim_strtod_c(const char *text, char **end)
{
    // Made once and kept for the life of the process. With it the decimal sign stays a point
    // whatever locale the program has set.
    static const _locale_t loc = _create_locale(LC_NUMERIC, "C");
    return _strtod_l(text, end, loc);
}

// The C library treats an empty value as a request to remove the variable.
int sysprim_setenv(const char *name, const char *value)
{
    std::wstring wname = utf8_to_wide(name), wvalue = utf8_to_wide(value);
    return _wputenv_s(wname.c_str(), wvalue.c_str()) == 0 ? 0 : -1;
}

// The attributes of a name, or INVALID_FILE_ATTRIBUTES with errno set.
static DWORD attributes(const char *native)
{
    std::wstring wide = utf8_to_wide(native);
    DWORD attr = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES)
        errno = ENOENT;
    return attr;
}

int sysprim_kind(const char *native, bool follow_links)
{
    DWORD attr = attributes(native);
    if (attr == INVALID_FILE_ATTRIBUTES)
        return SYSPRIM_MISSING;
    // The attributes are those of the link itself, so this test has to come before the folder
    // test: a link to a folder carries both marks.
    if (!follow_links && (attr & FILE_ATTRIBUTE_REPARSE_POINT))
        return SYSPRIM_LINK;
    return (attr & FILE_ATTRIBUTE_DIRECTORY) ? SYSPRIM_FOLDER : SYSPRIM_FILE;
}

bool sysprim_mtime_ns(const char *native, uint64_t *ns)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    std::wstring wide = utf8_to_wide(native);
    if (wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        errno = ENOENT;
        return false;
    }
    // File times count 100 ns from 1601; 11,644,473,600 s lie before 1970.
    uint64_t ticks = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    *ns = (ticks - 116444736000000000ull) * 100u;
    return true;
}

// Only looks whether the name exists; the answers themselves are fixed and do not depend on the
// file.
bool sysprim_ownerof(const char *native, sysprim_owner *out)
{
    if (attributes(native) == INVALID_FILE_ATTRIBUTES)
        return false;
    *out = {true, false, false};
    return true;
}

bool sysprim_realpath(const char *native, std::string &resolved)
{
    std::wstring wide = utf8_to_wide(native);
    // Asks for no access rights, which is enough to query the name, and shares everything so that
    // other users of the file are not disturbed. The backup flag is needed to open a folder.
    HANDLE h = wide.empty() ? INVALID_HANDLE_VALUE
                            : CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = ENOENT;
        return false;
    }
    wchar_t buffer[MAX_PATH * 8];
    DWORD n = GetFinalPathNameByHandleW(h, buffer, DWORD(std::size(buffer)), FILE_NAME_NORMALIZED);
    CloseHandle(h);
    // If the buffer is too small, the system returns the size it needs, so n can exceed the buffer
    // and must not be used as a length.
    if (n == 0 || n >= std::size(buffer)) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::wstring path(buffer, n);
    // For example, \\?\C:\a becomes C:\a.
    if (path.rfind(L"\\\\?\\", 0) == 0)  // the long-name prefix is not part of the name
        path.erase(0, 4);
    resolved = wide_to_utf8(path);
    return true;
}

int sysprim_mkdir(const char *native)
{
    std::wstring wide = utf8_to_wide(native);
    if (wide.empty() || !CreateDirectoryW(wide.c_str(), nullptr)) {
        errno = GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : ENOENT;
        return -1;
    }
    return 0;
}

// Replaces the six X at the end of pattern with random characters and creates that file. On
// success pattern holds the name made, and the caller has to close the descriptor returned.
int sysprim_mktempfile(std::string &pattern, const char *like)
{
    if (pattern.size() < 6 || pattern.compare(pattern.size() - 6, 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (size_t i = pattern.size() - 6; i < pattern.size(); ++i) {
            unsigned int r = 0;
            rand_s(&r);
            // The array's size counts its closing null, so 1 is taken off to pick among the 36
            // characters only.
            pattern[i] = letters[r % (sizeof letters - 1)];
        }
        std::wstring wide = utf8_to_wide(pattern.c_str());
        // Creation fails if the name exists, in one step with the check, so a file made by someone
        // else in between is not opened.
        int fd = _wopen(wide.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                        _S_IREAD | _S_IWRITE);
        // Only a name already taken is worth another try; any other error would come again and is
        // returned at once.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    // After 100 taken names errno still holds EEXIST from the last attempt.
    return -1;
}
