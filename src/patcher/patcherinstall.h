// patcherinstall.h - what the document model provides to the rooms below it
// at start-up: the ground floor's table of box names, named boxes and the
// boxes the built-in registry makes (kernel/patcherhooks.h), the drawing
// layer's box rectangles for popup menus (graphics/popupmenuhooks.h), and the
// settings room's tables of the file services and of the default grid
// (settings/settingshooks.h).
#pragma once

// Fills kro_patcherhooks and kro_popupmenuhooks. Main thread, before the
// kernel starts (app/uphooks.cpp runs it); safe to call twice.
void patcher_install_hooks(void);

// Installs the settings room's file services (settings_filehooks: the files
// room's, with this room's JSON reader) and the default grid
// (settings_patcherhooks). Main thread, before anything reads a setting
// (app/settingsinstall.cpp runs it); safe to call twice.
void patcher_install_settingshooks(void);
