// windowcolormaps.cpp - the windows of the Windows build take no colormap (see
// windowcolormaps.h).
#include "platform/windowcolormaps.h"

kro_int windowcolormaps_install(void) { return 0; }
