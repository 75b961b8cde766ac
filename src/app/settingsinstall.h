// settingsinstall.h - installs the settings room's service tables
// (settings/settingshooks.h) with the functions of the rooms above it.
#pragma once

// Installs the files room's, the drawing layer's, the patcher model's and the
// windows' services for the preferences, object defaults, file kinds and
// search-path slots. Main thread, before anything reads a setting; again is
// harmless.
void settingsinstall_hooks(void);
