// appinfo.cpp - application information: the system's release, the
// program's names from the executable's file (on Windows the display name
// from its resources), the name symbol and the about window's version text.
//
// Invariant: the globals are written only by the first sysinfo_acquire (and
// sysinfo_copyappname), on the main thread at start-up.
#include "app/appinfo.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kro/symbol.h"
#include "platform/guiprims.h"
#include "kernel/binbuf_internal.h"
#include "kernel/symbol_internal.h"
#ifdef _WIN32
#include "platform/mainget.h"
#include "platform/sysinfo.h"
#endif

int8_t s_sysinfo_inited = 0;
kro_int g_system_version = 0;
char g_kro_appfilename[512] = {};
char g_kro_appname[256] = {};

static const char *const kUnknownAppName = "Kro/Wov";
#ifdef _WIN32
static const char *const kFolderSeparators = "\\/";
#else
static const char *const kFolderSeparators = "/";
#endif

// Release 6.1.0 gives 0x060100; each part at most 255.
static kro_int release_word(const unsigned parts[3])
{
    kro_int v = 0;
    for (int i = 0; i < 3; i++)
        v = (v << 8) | kro_int(parts[i] > 255 ? 255 : parts[i]);
    return v;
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
    unsigned parts[3] = {0, 0, 0};
    if (guiprim_systemrelease(parts))
        g_system_version = release_word(parts);
    sysinfo_copyappname();
}

void sysinfo_copyappname(void)
{
    // Names on disk are taken as they are: the files this system writes are
    // composed (NFC) already, and so are the names the package installs.
    std::string file = guiprim_executablepath();
    size_t slash = file.find_last_of(kFolderSeparators);
    if (slash != std::string::npos)
        file = file.substr(slash + 1);
    copy_utf8(g_kro_appfilename, sizeof g_kro_appfilename, file);
#ifdef _WIN32
    // The display name is the executable's own (its string resource).
    const char *display = main_get_appname();
    copy_utf8(g_kro_appname, sizeof g_kro_appname, display ? std::string(display) : std::string(kUnknownAppName));
#else
    copy_utf8(g_kro_appname, sizeof g_kro_appname, file.empty() ? std::string(kUnknownAppName) : file);
#endif
}

t_symbol *sysinfo_getappname(void)
{
    t_symbol *s = gensym("__#appname#__");
    symbol_bindvalue(s, g_kro_appname);
    return s;
}

void sysinfo_shutdown(void) {}

#ifdef _WIN32
// The four parts of the executable's file version; empty without a version
// resource.
void sysabout_getversion(char *text)
{
    if (!text)
        return;
    text[0] = 0;
    kro_int parts[4];
    if (sysinfo_fileversion(parts) == 0)
        std::snprintf(text, 256, "Version %d.%d.%d (%d)", int(parts[0]), int(parts[1]), int(parts[2]), int(parts[3]));
}
#else
void sysabout_getversion(char *text)
{
    if (text)
        std::snprintf(text, 256, "Version %s", KRO_APP_VERSION);
}
#endif

void sysabout_post(void) {}
