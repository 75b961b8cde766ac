// standalone.cpp - standalone mode (a copy of the program named like a
// collective beside it plays that collective), the version word, and entry
// points kept for older externals that now do little.
//
// Invariant: standalone mode is decided once, by path_init, from the
// application folder alone; the collective is opened by single_open and
// loaded last in start-up by single_checkappforfiles, so the start-up folders
// load before it. Main thread, start-up.
#include "kro/standalone.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "files/path_internal.h"
#include "kernel/kroglobals.h"
#include "kro/console.h"
#include "kro/fileformat.h"
#include "kro/kutils.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/xpcoll.h"
#include "files/typecodes.h"
#include "kernel/binbuf_internal.h"
#include "kernel/fileformat_internal.h"
#include "kernel/console_internal.h"
#include "files/standalone_internal.h"

namespace {

constexpr t_fourcc k_application = KRO_FOURCC('A', 'P', 'P', 'L');
constexpr t_fourcc k_strlist = KRO_FOURCC('S', 'T', 'R', '#');
constexpr int16_t k_noversion = 0x460;  // the version word when none is known
constexpr size_t k_namesize = 512;

t_xpcoll *s_single_xpcoll = nullptr;  // the program's collective once opened; not owned (its count rules)

// The four characters of a code, most significant first.
std::string code_text(t_fourcc t)
{
    char text[5] = {char(t >> 24), char(t >> 16), char(t >> 8), char(t), 0};
    return text;
}

}  // namespace

//==============================================================================
// Standalone mode.

void single_filename(char *name)
{
    path_getappfileref();  // recorded once, first of all at start-up
    std::string exe = path_appfile_native();
    size_t slash = exe.find_last_of('/');
    std::snprintf(name, k_namesize, "%s", exe.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
    const t_fourcc application[] = {k_application};
    fileformat_stripsuffix(name, application, 1);
    t_symbol *suffixes[64];
    kro_int count = 0;
    fileformat_typetosuffix(k_collective, suffixes, &count);
    if (count > 0 && std::strlen(name) + std::strlen(suffixes[0]->s_name) < k_namesize)
        std::strcat(name, suffixes[0]->s_name);
}

kro_int single_check(void)
{
    char name[k_namesize];
    single_filename(name);
    int16_t app = path_getapppath();
    return app && *name && path_exists(app, name) ? 1 : 0;
}

void single_open(void)
{
    if (!single_check())
        return;
    char name[k_namesize];
    single_filename(name);
    s_single_xpcoll = xpcoll_open(name, path_getapppath(), k_collective, 0, 0, nullptr);
}

void single_checkappforfiles(void)
{
    if (single_check() && s_single_xpcoll)
        xpcoll_load(s_single_xpcoll, 0, nullptr);
}

//==============================================================================
// The version word.

int16_t kroversion_fromtext(const char *text)
{
    if (!text || !*text)
        return k_noversion;
    int major = 0, minor = 0, fix = 0, beta = 0;
    std::sscanf(text, "%d . %d . %d b %d", &major, &minor, &fix, &beta);
    if (fix >= 10)
        fix = 0;
    return int16_t(uint16_t(unsigned(major) << 8 | unsigned(minor) << 4 | unsigned(fix)));
}

void get_kroversion(void)
{
    int16_t word = kroversion_fromtext(KRO_PROJECT_VERSION);
    if (g_kro_singleplay.load())
        word = int16_t(word + 0x4000);
    g_kro_version = word;
}

//==============================================================================
// Kept for older externals.

kro_int rescopy(t_fourcc type, kro_int id)
{
    if (type != k_strlist)
        bug("rescopy is no longer supported (called with %s %d)", code_text(type).c_str(), int(id));
    return 0;  // string lists live in resource files, which this system has none of
}

kro_int resnamecopy(t_fourcc type, const char *name)
{
    bug("resnamecopy is no longer supported (called with %s %s)", code_text(type).c_str(), name ? name : "");
    return 0;
}

kro_int residcopy(void) { return 0; }
void appbuilder_register(void) {}
void appbuilder_keyword(void) {}
