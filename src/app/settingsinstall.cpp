// settingsinstall.cpp - the tables of services that the settings room calls
// (settings/settingshooks.h), installed at start-up (kro_startup): the file
// services and the default grid by the patcher room, the font names and text
// switches by the drawing layer, the windows' services here.
#include "app/settingsinstall.h"

#include "graphics/graphicsinstall.h"
#include "kro/jwind.h"
#include "patcher/patcherinstall.h"
#include "reference/jdialog.h"
#include "settings/settingshooks.h"
#include "shell/jmenu.h"

void settingsinstall_hooks(void)
{
    patcher_install_settingshooks();   // the files room's services and the default grid
    graphics_install_settingshooks();  // font names and text switches

    settings_windowhooks window = {};
    window.refreshall = kro_refreshall;
    window.command_setstate = jmenu_command_setstate;
    window.command_invalidate = jmenu_command_invalidate;
    window.showtext = jdialog_showtext;
    settings_windowhooks_install(&window);
}
