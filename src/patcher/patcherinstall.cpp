// patcherinstall.cpp - fills the ground floor's table of the patcher model,
// the drawing layer's table of box rectangles and the settings room's tables
// of file services and the default grid with the functions of this room and
// the rooms below it.
#include "patcher/patcherinstall.h"

#include "files/pathcache.h"
#include "graphics/popupmenuhooks.h"
#include "kernel/patcherhooks.h"
#include "kro/iobox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/locatefile.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "patcher/jpreset.h"
#include "settings/settingshooks.h"
#include "patcher/jpatcher_internal.h"
#include "files/path_internal.h"
#include "files/pathlist_internal.h"
#include "patcher/iobox_internal.h"

// Connects lower rooms to functions they cannot call directly, by handing them tables of function
// pointers. The two hook tables are constants with static storage, so their addresses stay valid
// until the program ends. The two settings tables are built as locals inside their installer
// instead.
static const t_patcherhooks s_patcherhooks = {
    .jbox_get_varname = jbox_get_varname,
    .jpatcher_getnamedbox = [](t_object *patcher, t_symbol *name) {
        // The hook is declared with `t_object`, the function with `t_jpatcher`. Casting the
        // argument here avoids calling through a mismatched pointer type; nothing checks that the
        // object really is a patcher.
        return jpatcher_getnamedbox(reinterpret_cast<t_jpatcher *>(patcher), name);
    },
    .comlet_new = comlet_new,
    .vpreset_new = vpreset_new,
};

static const t_popupmenuhooks s_popupmenuhooks = {
    .jbox_get_rect_for_view = jbox_get_rect_for_view,
};

void patcher_install_hooks(void)
{
    kro_hooks_install(kro_patcherhooks, &s_patcherhooks);
    kro_hooks_install(kro_popupmenuhooks, &s_popupmenuhooks);
}

void patcher_install_settingshooks(void)
{
    // Zeroed first, so a service left unset below is null, not garbage. The address passed on is
    // valid only until this function returns.
    settings_filehooks files = {};
    files.tonativename = path_tonativename;
    files.sysnameinpath = path_sysnameinpath;
    files.getpath = path_getpath;
    files.getname = path_getname;
    files.openfolder = path_openfolder;
    files.foldernextfile = path_foldernextfile;
    files.closefolder = path_closefolder;
    files.locatefile_extended = locatefile_extended;
    files.pathcache_gettypekey = pathcache_gettypekey;
    files.pathcache_role_define = pathcache_role_define;
    files.getprefstring = path_getprefstring;
    files.getpreflabel = path_getpreflabel;
    files.getprefflags = path_getprefflags;
    files.setprefstring = path_setprefstring;
    files.addnamed = path_addnamed;
    files.removenamed = path_removenamed;
    // May return 0 and still leave the dictionary null, when the file parses but its top-level
    // value is not a dictionary; callers must test both.
    files.dictionary_read = dictionary_read;
    settings_filehooks_install(&files);

    settings_patcherhooks patcher = {};
    patcher.getdefaultgridsize = jpatcher_getdefaultgridsize;
    patcher.setdefaultgridsize = jpatcher_setdefaultgridsize;
    settings_patcherhooks_install(&patcher);
}
