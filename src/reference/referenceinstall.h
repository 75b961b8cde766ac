// referenceinstall.h - what the reference room provides to the rooms below it
// at start-up: the text windows (files/textwindowhooks.h) and the settings
// room's windows and menus (settings/settingshooks.h).
#pragma once

// Fills kro_textwindowhooks. Main thread, before the kernel starts
// (app/uphooks.h runs it); safe to call twice.
void reference_install_hooks(void);

// Installs the settings room's table of windows and menus: redraws, command
// states and the text dialog (app/settingsinstall.h runs it). Main thread,
// before anything reads a setting; again is harmless.
void reference_install_settingshooks(void);
