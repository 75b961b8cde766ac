// settingsinstall.h - what the settings room provides to the ground floor at
// start-up: preferences, object defaults and file kinds
// (kernel/settingsupcalls.h).
#pragma once

// Fills kro_settingsupcalls, all but the File Preferences window's refresh,
// which the inspector room adds (inspector/inspectorinstall.h, run after this).
// Main thread, before the kernel starts (app/uphooks.h runs it); safe to call
// twice.
void settings_install_hooks(void);
