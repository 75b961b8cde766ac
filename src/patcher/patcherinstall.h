// patcherinstall.h - what the patcher model provides to the rooms below it at
// start-up: boxes by name and the boxes old documents make
// (kernel/patcherhooks.h), a box's rectangle for popup menus
// (graphics/popupmenuhooks.h), and the settings room's file services and
// default grid (settings/settingshooks.h).
#pragma once

// Fills kro_patcherhooks and kro_popupmenuhooks. Main thread, before the
// kernel starts (app/uphooks.h runs it); safe to call twice.
void patcher_install_hooks(void);

// Installs the settings room's tables of the files room's services and of the
// patcher model's (app/settingsinstall.h runs it). Main thread, before
// anything reads a setting; again is harmless.
void patcher_install_settingshooks(void);
