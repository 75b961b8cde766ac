// settingsinstall_none.cpp - settingsinstall_hooks for programs of the rooms
// without a display alone (the Windows core tests): the rooms whose services
// the settings room calls are not linked, so its defaults stay.
#include "app/settingsinstall.h"

void settingsinstall_hooks(void) {}
