// sysinfo.cpp - the Windows version code, the file version and the system
// query (see sysinfo.h). Version records are read in UTF-16.
#include "platform/sysinfo.h"

#include <windows.h>

#include <atomic>
#include <vector>

// Turns the Windows version record into a small code number and reads the program's own file
// version. sysinfo_get_osversion asks the system through code_of and keeps the answer in this
// atomic, and the yes-or-no functions compare that code. Threads that ask at the same time may
// both query the system, but they store the same code.
static std::atomic<kro_int> s_oscode{0};  // 0: not recognised, asked again

// The code of a version record; 0 when it is none of the known ones.
static kro_int code_of(const OSVERSIONINFOA &v)
{
    // The second character of the service pack text tells the releases of one version apart; for "
    // A" the letter is 'A', so version 4.10 gets code 5, not 6.
    char letter = v.szCSDVersion[0] ? v.szCSDVersion[1] : 0;
    if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && v.dwMajorVersion == 4) {
        if (v.dwMinorVersion == 0)
            return letter == 'C' || letter == 'B' ? 7 : 8;
        if (v.dwMinorVersion == 10)
            return letter == 'A' ? 5 : 6;
        if (v.dwMinorVersion == 90)
            return 4;
    }
    if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        if (v.dwMajorVersion <= 4)
            return 3;
        // Version 5.0 gives 2 and 5.1 gives 1; anything newer matches no case and ends as 0.
        if (v.dwMajorVersion == 5 && v.dwMinorVersion == 0)
            return 2;
        if (v.dwMajorVersion == 5 && v.dwMinorVersion == 1)
            return 1;
    }
    return 0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void sysinfo_get_osversion(kro_int *code, kro_int *sub)
{
    if (s_oscode.load() == 0) {
        OSVERSIONINFOEXA extended = {};
        extended.dwOSVersionInfoSize = sizeof extended;
        OSVERSIONINFOA *v = reinterpret_cast<OSVERSIONINFOA *>(&extended);
        bool known = GetVersionExA(v);
        // The system judges the record by its stated size. If the extended one is refused, the
        // same memory is offered as the shorter record it begins with.
        if (!known) {
            v->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
            known = GetVersionExA(v);
        }
        if (known)
            s_oscode.store(code_of(*v));
    }
    if (code)
        *code = s_oscode.load();
    if (sub)
        *sub = 0;
}
#pragma GCC diagnostic pop

static kro_int oscode()
{
    kro_int code = 0;
    sysinfo_get_osversion(&code, nullptr);
    return code;
}

kro_int sysinfo_iswinxp(void) { return oscode() == 1; }
kro_int sysinfo_iswin2k(void) { return oscode() == 2; }
kro_int sysinfo_is_supported_os(void) { return oscode() == 1 || oscode() == 2; }

// Knows no selectors: the value is set to 0 and the result is 0 for each of them.
kro_int sysinfo_query(kro_int selector, kro_int *value)
{
    if (value)
        *value = 0;
    return 0;
}

kro_int sysinfo_fileversion(kro_int parts[4])
{
    wchar_t exe[2048];
    DWORD n = GetModuleFileNameW(nullptr, exe, 2048);
    // A returned length equal to the buffer size means the path was cut off, so it counts as a
    // failure.
    if (n == 0 || n >= 2048)
        return -1;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(exe, &ignored);
    if (size == 0)
        return -1;
    std::vector<unsigned char> block(size);
    VS_FIXEDFILEINFO *info = nullptr;
    UINT length = 0;
    // The root block holds the fixed version numbers. info points into block and is read before
    // block is freed.
    if (!GetFileVersionInfoW(exe, 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO))
        return -1;
    // Each half holds two 16-bit numbers, high one first: 0x00010002 gives 1 and 2. parts is
    // written only on success.
    parts[0] = HIWORD(info->dwFileVersionMS);
    parts[1] = LOWORD(info->dwFileVersionMS);
    parts[2] = HIWORD(info->dwFileVersionLS);
    parts[3] = LOWORD(info->dwFileVersionLS);
    return 0;
}
