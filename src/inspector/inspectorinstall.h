// inspectorinstall.h - what the inspector provides to the rooms below it at
// start-up: the debugging windows and string resources (kernel/debughooks.h),
// the MIDI windows (midi/midiwindowhooks.h) and the File Preferences window's
// refresh among the settings room's up-calls (kernel/settingsupcalls.h).
#pragma once

// Fills kro_debughooks and kro_midiwindowhooks and the window's member of
// kro_settingsupcalls (after settings_install_hooks, which fills the rest).
// Main thread, before the kernel starts (app/uphooks.h runs it); safe to call
// twice.
void inspector_install_hooks(void);
