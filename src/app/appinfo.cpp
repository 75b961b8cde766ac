// appinfo.cpp - application information on Linux: the kernel release from
// uname, the program's names from /proc/self/exe, and the name symbol.
//
// Invariant: the globals are written only by the first sysinfo_acquire (and
// sysinfo_copyappname), on the main thread at start-up.
#include "app/appinfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kro/symbol.h"

int8_t s_sysinfo_inited = 0;
kro_int g_system_version = 0;
char g_kro_appfilename[512] = {};
char g_kro_appname[256] = {};

static const char *const kUnknownAppName = "Kro/Wov";

// "6.1.0-18-amd64" gives 0x060100; each part at most 255.
static bool parse_release(const char *release, kro_int *version)
{
    unsigned parts[3] = {0, 0, 0};
    int n = std::sscanf(release, "%u.%u.%u", &parts[0], &parts[1], &parts[2]);
    if (n < 1)
        return false;
    kro_int v = 0;
    for (unsigned part : parts)
        v = (v << 8) | kro_int(part > 255 ? 255 : part);
    *version = v;
    return true;
}

// Copies text into a buffer of size bytes, cut at a character boundary.
static void copy_utf8(char *out, size_t size, const std::string &text)
{
    size_t n = text.size() < size ? text.size() : size - 1;
    while (n > 0 && n < text.size() && (uint8_t(text[n]) & 0xC0) == 0x80)
        n--;  // do not split a multi-byte character
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

void sysinfo_acquire(void)
{
    if (s_sysinfo_inited)
        return;
    s_sysinfo_inited = 1;
    struct utsname info;
    if (uname(&info) == 0)
        parse_release(info.release, &g_system_version);
    sysinfo_copyappname();
}

void sysinfo_copyappname(void)
{
    // Names on disk are taken as they are: the files this system writes are
    // composed (NFC) already, and so are the names the package installs.
    char location[4096];
    ssize_t n = readlink("/proc/self/exe", location, sizeof location - 1);
    std::string file = n > 0 ? std::string(location, size_t(n)) : std::string();
    size_t slash = file.rfind('/');
    if (slash != std::string::npos)
        file = file.substr(slash + 1);
    copy_utf8(g_kro_appfilename, sizeof g_kro_appfilename, file);
    copy_utf8(g_kro_appname, sizeof g_kro_appname, file.empty() ? std::string(kUnknownAppName) : file);
}

t_symbol *sysinfo_getappname(void)
{
    t_symbol *s = gensym("__#appname#__");
    symbol_bindvalue(s, g_kro_appname);
    return s;
}

void sysinfo_shutdown(void) {}

void sysabout_getversion(char *text)
{
    if (text)
        std::snprintf(text, 256, "Version %s", KRO_APP_VERSION);
}

void sysabout_post(void) {}
