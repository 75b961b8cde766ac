// settingsinstall.h - what the settings room provides to the rooms below it
// at start-up: the ground floor's and the file layer's up-calls into the
// preferences, the object defaults and the file kinds
// (kernel/settingsupcalls.h). The services this room calls in the rooms above
// it are settings/settingshooks.h, installed by those rooms.
#pragma once

// Fills kro_settingsupcalls, all but filepreferences_update (the File
// Preferences window lives higher up; app/uphooks.cpp sets it after this).
// Main thread, before the kernel starts; safe to call twice.
void settings_install_hooks(void);
