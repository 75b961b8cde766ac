// keyrepeat.cpp - Windows reports a held key as repeated presses and one
// release already (see keyrepeat.h).
#include "platform/keyrepeat.h"

kro_int keyrepeat_detectable(void) { return 1; }
