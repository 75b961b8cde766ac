// settingsinstall.cpp - the tables of services that the settings room calls
// (settings/settingshooks.h), each filled by the room that owns its functions
// and installed at start-up (kro_startup) and by test programs.
#include "app/settingsinstall.h"

#include "graphics/graphicsinstall.h"
#include "patcher/patcherinstall.h"
#include "reference/referenceinstall.h"

void settingsinstall_hooks(void)
{
    patcher_install_settingshooks();    // the files room's services, the default grid
    graphics_install_settingshooks();   // font names and text switches
    reference_install_settingshooks();  // windows and menus
}
