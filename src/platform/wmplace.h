// wmplace.h - a top-level window shown with its content where the program
// put it, under a window manager that frames it.
//
// A window manager that frames a window being shown places it by the
// window's gravity: by default (north-west) the frame's corner goes where the
// window stands, which sets the content lower and to the right by the frame's
// title bar and border. The toolkit makes up for the frame when it moves a
// window, but only once it knows the frame's size, which the manager tells
// after the window was shown, and the manager's own move of a window it
// stops framing (a hide) leaves the window at its frame's corner. Asking for
// static gravity just before the window is shown, with the window at its
// content's place, makes the manager keep the content there and build the
// frame around it. Elsewhere there is nothing to do.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Puts the hidden native window native (the toolkit's peer handle) with its
// content at (x, y), size width x height, in the display's pixels, and asks
// the window manager to keep the content there when the window is shown next.
// Main thread, just before the window is shown. 1 when asked, else 0 (no
// display, or nothing to do on this platform).
kro_int wmplace_keepcontent(void *native, int x, int y, int width, int height);

// Asks the window manager to take the next moves of the shown, framed window
// native as the toolkit makes them: the frame's corner goes where asked
// (north-west gravity, in place of the static gravity asked for at the show),
// the window about to go to (x, y), size width x height. Main thread, just
// before the toolkit moves the window. 1 when asked, else 0.
kro_int wmplace_framedmoves(void *native, int x, int y, int width, int height);

KRO_EXTERN_C_END
