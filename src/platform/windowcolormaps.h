// windowcolormaps.h - windows made and destroyed for hours leave no colormap
// behind in the X server.
//
// The toolkit makes a colormap for each native window it makes, of the
// window's visual, and never frees it: each window shown once, a document
// loaded and disposed, a menu or a tooltip opened, left one in the server
// (about 27 KB of its memory) for as long as the program ran. Once installed,
// the toolkit's windows of one visual share one colormap, made at the first
// of them and kept until the program's connection ends; the colormaps of
// windows made before are not freed. Elsewhere there is nothing to do.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// On the toolkit's connection (opening it when it is not open yet) when there
// is a display: before the first window is made, to share every window's
// colormap. Main thread; a second call does nothing. 1 when installed, else
// 0 (no display, or nothing to do on this platform).
kro_int windowcolormaps_install(void);

KRO_EXTERN_C_END
