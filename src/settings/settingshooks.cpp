// settingshooks.cpp - the settings room's tables of services above it, with
// their defaults (settingshooks.h).
//
// Invariant: each installed table has every member set: a member left null
// by the installer is filled with its default when the table is copied in,
// so callers never test for null. (Each installer names every member of its
// table: a member added to a table is added there too.)
#include "settings/settingshooks.h"

#include <cerrno>

namespace {

//==============================================================================
// Defaults: look-ups fail, getters answer 0, the rest does nothing.

int16_t no_tonativename(int16_t, const char *, char *out)
{
    // out may be null. The buffer is emptied so that a caller that ignores the result still reads
    // a terminated string.
    if (out)
        *out = 0;
    // Any non-zero result counts as failure: native_of in preferencesfile.cpp turns it into an
    // empty name, and write_safely returns ENOENT without touching a file.
    return ENOENT;
}
int16_t no_sysnameinpath(const char *, int16_t *) { return ENOENT; }
int16_t no_getpath(int16_t, const char *, int16_t *) { return ENOENT; }
int16_t no_getname(int16_t, char *, int16_t *) { return ENOENT; }
_folderstate *no_openfolder(int16_t) { return nullptr; }
int16_t no_foldernextfile(_folderstate *, t_fourcc *, char *, int16_t) { return 0; }
void no_closefolder(_folderstate *) {}
// The name and path arguments stay as the caller left them, so the result has to be tested before
// they are used.
int16_t no_locatefile(char *, int16_t *, t_fourcc *, const t_fourcc *, int16_t) { return ENOENT; }
kro_int no_gettypekey(t_symbol *, t_symbol *, t_symbol *) { return 0; }
kro_int no_role_define(t_symbol *, kro_int) { return 0; }
kro_int no_getprefstring(kro_int, kro_int, t_symbol **out)
{
    if (out)
        *out = nullptr;
    return -1;
}
void no_getpreflabel(kro_int, kro_int, t_symbol **out)
{
    if (out)
        *out = nullptr;
}
void no_getprefflags(kro_int, kro_int, kro_int *out)
{
    if (out)
        *out = 0;
}
void no_setprefstring(kro_int, kro_int, t_symbol *, kro_int, t_symbol *) {}
void no_addnamed(kro_int, const char *, kro_int) {}
void no_removenamed(const char *) {}
// Clearing *d as well as returning -1 matters to preferences_restore, which tests both: a read
// made with this default ends like that of an unreadable file.
kro_int no_dictionary_read(const char *, int16_t, _dictionary **d)
{
    if (d)
        *d = nullptr;
    return -1;
}

void no_fontname(const char *) {}
// Not paired with the setter below: a value set while the defaults are in place is dropped, and is
// not replayed when a real table is installed.
kro_int no_getswitch(void) { return 0; }
void no_setswitch(kro_int) {}
float no_getheight(void) { return 0.0f; }
void no_setheight(float) {}

// Each pointer is tested on its own, so a caller may ask for one dimension and pass null for the
// other.
void no_getgridsize(double *x, double *y)
{
    if (x)
        *x = 0.0;
    if (y)
        *y = 0.0;
}
void no_setgridsize(double, double) {}

void no_refreshall(void) {}
kro_int no_setstate(t_symbol *, kro_int) { return 0; }
void no_invalidate(t_symbol *, t_object *, t_object *) {}
kro_int no_showtext(const char *, const char *, void *, const char **result)
{
    if (result)
        *result = nullptr;
    return 0;  // cancelled
}

// Filled by position, so the order must follow the member declarations of settings_filehooks. Two
// neighbours with the same signature, such as openfolder's kin among the getters and setters,
// would swap without a compile error.
const settings_filehooks k_files_none = {
    no_tonativename, no_sysnameinpath, no_getpath,      no_getname,       no_openfolder,
    no_foldernextfile, no_closefolder, no_locatefile,   no_gettypekey,    no_role_define,
    no_getprefstring, no_getpreflabel, no_getprefflags, no_setprefstring, no_addnamed,
    no_removenamed,   no_dictionary_read,
};
// One function stands in for several members of the same signature: no_fontname serves both font
// names, and the switch pair serves both text rendering switches.
const settings_drawhooks k_draw_none = {
    no_fontname,  no_fontname,  no_getswitch,  no_setswitch,  no_getswitch,
    no_setswitch, no_getheight, no_setheight,
};
const settings_patcherhooks k_patcher_none = {no_getgridsize, no_setgridsize};
const settings_windowhooks k_window_none = {no_refreshall, no_setstate, no_invalidate, no_showtext, no_setswitch};

// The live tables start as copies of the defaults, which makes the getters below usable before any
// install. They stand after the default tables because they are initialised from them in order.
settings_filehooks s_files = k_files_none;
settings_drawhooks s_draw = k_draw_none;
settings_patcherhooks s_patcher = k_patcher_none;
settings_windowhooks s_window = k_window_none;

// Copies table over where (the defaults when null), then gives each member
// left null its default.
template <class Table, class... Member>
void install(Table &where, const Table *table, const Table &none, Member Table::*...members)
{
    // Works because the members are all function pointers of one size: a table of 8 members needs
    // 8 names, and a ninth member not named in its install call stops the build. Only the number
    // is compared, so each member must be named once.
    static_assert(sizeof(Table) == sizeof...(Member) * sizeof(void (*)(void)), "every member is named");
    where = table ? *table : none;
    ((where.*members = where.*members ? where.*members : none.*members), ...);
}

}  // namespace

// The table is copied, so the caller's own may go away afterwards. An install replaces the earlier
// one entirely: a null member gets its default, not the function installed before, and a null
// table restores all the defaults.
void settings_filehooks_install(const settings_filehooks *table)
{
    using T = settings_filehooks;
    install(s_files, table, k_files_none, &T::tonativename, &T::sysnameinpath, &T::getpath, &T::getname,
            &T::openfolder, &T::foldernextfile, &T::closefolder, &T::locatefile_extended, &T::pathcache_gettypekey,
            &T::pathcache_role_define, &T::getprefstring, &T::getpreflabel, &T::getprefflags, &T::setprefstring,
            &T::addnamed, &T::removenamed, &T::dictionary_read);
}
// The reference is to the live table, so one that is held sees later installs, while a function
// pointer copied out of it does not.
const settings_filehooks &settings_files(void) { return s_files; }

void settings_drawhooks_install(const settings_drawhooks *table)
{
    using T = settings_drawhooks;
    install(s_draw, table, k_draw_none, &T::set_default_fontname, &T::set_fallback_fontname,
            &T::getnativetextrendering, &T::setnativetextrendering, &T::getnativetextrenderingtotransparentimages,
            &T::setnativetextrenderingtotransparentimages, &T::getmaxcharheight, &T::setmaxcharheight);
}
const settings_drawhooks &settings_draw(void) { return s_draw; }

void settings_patcherhooks_install(const settings_patcherhooks *table)
{
    using T = settings_patcherhooks;
    install(s_patcher, table, k_patcher_none, &T::getdefaultgridsize, &T::setdefaultgridsize);
}
const settings_patcherhooks &settings_patcher(void) { return s_patcher; }

void settings_windowhooks_install(const settings_windowhooks *table)
{
    using T = settings_windowhooks;
    install(s_window, table, k_window_none, &T::refreshall, &T::command_setstate, &T::command_invalidate,
            &T::showtext, &T::setactivelock);
}
const settings_windowhooks &settings_window(void) { return s_window; }
