// mainget.cpp - the Windows application services (see mainget.h). Texts
// cross Win32 as UTF-16 and are kept here as UTF-8.
#include "platform/mainget.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/win/wide.h"

namespace {

// Answers questions about the running program with UTF-8 texts worked out on first use and then
// kept. The getters pass a maker function to cached, which runs it under this one lock and hands
// out a pointer into static storage. main_setdllsearchpath builds on the support folder found that
// way.
std::mutex s_lock;

// A cached text: worked out once; empty (null to the caller) is tried again.
struct Cached {
    std::string text;
    bool made = false;
};

// Once made is set the text no longer changes, so the pointer stays good after the lock is
// released. make runs with s_lock held and the mutex is not recursive: a maker that calls another
// cached getter would deadlock.
template <class Make>
const char *cached(Cached &c, Make make)
{
    std::lock_guard<std::mutex> hold(s_lock);
    if (!c.made) {
        c.text = make();
        c.made = !c.text.empty();
    }
    return c.made ? c.text.c_str() : nullptr;
}

Cached s_commandline, s_appfilename, s_appname, s_supportfolder;

std::string app_filename()
{
    std::vector<wchar_t> name(2048 + 1);
    DWORD n = GetModuleFileNameW(nullptr, name.data(), 2048);
    if (n == 0 || n >= 2048)
        return {};
    std::wstring path(name.data(), n);
    // Gives the drive letter one spelling: "c:\Apps\a.exe" becomes "C:\Apps\a.exe".
    path[0] = towupper(path[0]);
    return wide_to_utf8(path);
}

}  // namespace

void *main_get_instance(void) { return GetModuleHandleW(nullptr); }

const char *main_get_commandline(void)
{
    return cached(s_commandline, [] { return wide_to_utf8(GetCommandLineW()); });
}

const char *main_get_appfilename(void) { return cached(s_appfilename, app_filename); }

const char *main_get_appname(void)
{
    return cached(s_appname, [] {
        wchar_t name[512];
        int n = LoadStringW(GetModuleHandleW(nullptr), 2176, name, 512);
        return n > 0 ? wide_to_utf8(std::wstring(name, n)) : std::string("Kro");
    });
}

const char *main_get_supportfolder(void)
{
    return cached(s_supportfolder, [] {
        // Calls app_filename directly, since main_get_appfilename would take s_lock a second time.
        // "C:\Apps\a.exe" gives "C:\Apps\support".
        std::string app = app_filename();
        size_t cut = app.rfind('\\');
        return cut == std::string::npos ? std::string() : app.substr(0, cut) + "\\support";
    });
}

void main_setdllsearchpath(void)
{
    const char *support = main_get_supportfolder();
    if (!support)
        return;
    std::wstring folder = utf8_to_wide(support);
    std::wstring path = folder + L";";
    // The first call gives the size with the closing zero, the second the length without it, so
    // got < n shows that the value fitted.
    DWORD n = GetEnvironmentVariableW(L"path", nullptr, 0);
    if (n > 0) {
        std::vector<wchar_t> old(n);
        DWORD got = GetEnvironmentVariableW(L"path", old.data(), n);
        if (got > 0 && got < n)
            path.append(old.data(), got);
    }
    // The support folder stands before the old entries and is searched ahead of them. This changes
    // only the process's own environment, and each call adds the folder again.
    SetEnvironmentVariableW(L"path", path.c_str());
    // Looked up by name: older systems lack it, and then "path" alone serves.
    using t_setdlldirectory = BOOL(WINAPI *)(LPCWSTR);
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
        auto set = reinterpret_cast<t_setdlldirectory>(
            reinterpret_cast<void *>(GetProcAddress(kernel, "SetDllDirectoryW")));
        if (set)
            set(folder.c_str());
    }
}
