// displaywatch.h - the program follows the displays present now.
//
// An X server tells of a monitor plugged in, unplugged or moved (RandR) only
// to the clients that ask; the toolkit reads its list of displays at start-up
// and never hears of a change, so windows opened later would still be placed
// on a monitor that is gone, and one plugged in would never be used. Once
// installed, each such change refreshes the toolkit's list and then calls the
// function given, on the main thread. Elsewhere the toolkit hears of the
// change itself and refreshes its list: nothing to do.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Once, on the toolkit's own connection when there is a display: from then on
// a change of the displays refreshes the toolkit's list and calls changed
// (not owned; it must live while the toolkit runs) on the main thread, once
// for changes that come together. Main thread, once the toolkit runs. 1 when
// installed (or installed already), else 0 (no display, a server without
// RandR, or nothing to do on this platform).
kro_int displaywatch_install(void (*changed)(void));

KRO_EXTERN_C_END
