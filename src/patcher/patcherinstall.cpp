// patcherinstall.cpp - fills the lower rooms' tables of the document model:
// box names, named boxes and registry boxes for the ground floor, a box's
// rectangle for the drawing layer's popup menus, and the file services and
// default grid for the settings room.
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

namespace {

const t_patcherhooks s_patcher = {
    .jbox_get_varname = jbox_get_varname,
    .jpatcher_getnamedbox = [](t_object *patcher, t_symbol *name) {
        return jpatcher_getnamedbox(reinterpret_cast<t_jpatcher *>(patcher), name);
    },
    .comlet_new = comlet_new,
    .vpreset_new = vpreset_new,
};

const t_popupmenuhooks s_popupmenus = {
    .jbox_get_rect_for_view = jbox_get_rect_for_view,
};

}  // namespace

void patcher_install_hooks(void)
{
    kro_hooks_install(kro_patcherhooks, &s_patcher);
    kro_hooks_install(kro_popupmenuhooks, &s_popupmenus);
}

void patcher_install_settingshooks(void)
{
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
    files.dictionary_read = dictionary_read;
    settings_filehooks_install(&files);

    settings_patcherhooks patcher = {};
    patcher.getdefaultgridsize = jpatcher_getdefaultgridsize;
    patcher.setdefaultgridsize = jpatcher_setdefaultgridsize;
    settings_patcherhooks_install(&patcher);
}
