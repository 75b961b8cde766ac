// sidewheel.cpp - the toolkit reports Windows' sideways wheel messages
// already (see sidewheel.h).
#include "platform/sidewheel.h"

kro_int sidewheel_install(void) { return 1; }
