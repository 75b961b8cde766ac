// sharedimages.cpp - Windows draws windows without shared segments (see
// sharedimages.h).
#include "platform/sharedimages.h"

kro_int sharedimages_install(void) { return 0; }
