// wmatoms.cpp - Windows has no X atoms to make (see wmatoms.h).
#include "platform/wmatoms.h"

kro_int wmatoms_intern(void) { return 0; }
