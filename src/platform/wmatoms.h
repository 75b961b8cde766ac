// wmatoms.h - the window-manager atoms a window's first properties need, made
// to exist on the X server before the first window.
//
// The toolkit looks up some ICCCM and EWMH atoms (WM_PROTOCOLS, WM_STATE,
// _NET_WM_STATE, ...) only if they already exist. A window manager makes them;
// on a server without one (Xvfb as the tests and the run without a display
// use it) they do not exist, the toolkit keeps the atom 0 and then reads and
// writes properties named 0: every window fails with BadAtom. Interning them
// first gives every window its real properties, and a window manager that
// comes later finds them. Elsewhere there is nothing to do.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Makes the atoms exist on the toolkit's connection (opening it when it is
// not open yet) and lets the toolkit take them, when there is a display. Main
// thread, before a window is made; a call when the toolkit holds them all
// does nothing (a server without clients resets and forgets them, so a later
// connection may need them again). 1 when the toolkit now holds every atom,
// else 0 (no display, or nothing to do on this platform).
kro_int wmatoms_intern(void);

KRO_EXTERN_C_END
