// settingsinstall.cpp - the tables of services that the settings room calls
// (settings/settingshooks.h), filled with the functions of the rooms above
// it and installed at start-up (kro_startup) and by test programs.
#include "app/settingsinstall.h"

#include "files/pathcache.h"
#include "graphics/desktopswitches.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jwind.h"
#include "kro/locatefile.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "reference/jdialog.h"
#include "settings/settingshooks.h"
#include "shell/jmenu.h"

namespace {

void set_active_window_locked(bool locked) { DesktopSwitches::setActiveWindowLocked(locked); }

}  // namespace

void settingsinstall_hooks(void)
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

    settings_drawhooks draw = {};
    draw.set_default_fontname = jfont_set_juce_default_fontname;
    draw.set_fallback_fontname = jfont_set_juce_fallback_fontname;
    draw.getnativetextrendering = jgraphics_getnativetextrendering;
    draw.setnativetextrendering = jgraphics_setnativetextrendering;
    draw.getnativetextrenderingtotransparentimages = jgraphics_getnativetextrenderingtotransparentimages;
    draw.setnativetextrenderingtotransparentimages = jgraphics_setnativetextrenderingtotransparentimages;
    draw.getmaxcharheight = jgraphics_getmaxcharheightforsubpixelantialiasing;
    draw.setmaxcharheight = jgraphics_setmaxcharheightforsubpixelantialiasing;
    draw.setactivewindowlocked = set_active_window_locked;
    settings_drawhooks_install(&draw);

    settings_patcherhooks patcher = {};
    patcher.getdefaultgridsize = jpatcher_getdefaultgridsize;
    patcher.setdefaultgridsize = jpatcher_setdefaultgridsize;
    settings_patcherhooks_install(&patcher);

    settings_windowhooks window = {};
    window.refreshall = kro_refreshall;
    window.command_setstate = jmenu_command_setstate;
    window.command_invalidate = jmenu_command_invalidate;
    window.showtext = jdialog_showtext;
    settings_windowhooks_install(&window);
}
