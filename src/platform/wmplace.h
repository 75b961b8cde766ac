// wmplace.h - a top-level window shown with its content where the program
// put it, under a window manager that frames it.
//
// A window manager that frames a window being shown places it by the
// window's gravity: by default (north-west) the frame's corner goes where the
// window stands, which sets the content lower and to the right by the frame's
// title bar and border. The toolkit makes up for the frame when it moves a
// window, but only once it knows the frame's size, which the manager tells
// after the window was shown, and the manager's own move of a window it
// stops framing (a hide) leaves the window at its frame's corner. A window
// kept here is asked for static gravity, with the window at its content's
// place, before each show: the manager keeps the content there and builds the
// frame around it. The window keeps that gravity from then on, and each move
// the toolkit asks of it names the content's place, with or without a frame
// known: the toolkit's moves made while the manager frames the window (its
// first paint moves it again) land where they are meant to, whenever the
// frame's size reaches the toolkit. Elsewhere there is nothing to do.
//
// A manager answers each move it is asked for with a notice the toolkit takes
// for a drag of the window's title bar, which closes an open menu; the toolkit
// asks moves to where a window already is (when it makes its back buffer
// again, as a click on a menu title repaints a window left unpainted a while).
// Such moves are not asked once this is installed.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Puts the hidden native window native (the toolkit's peer handle) with its
// content at (x, y), size width x height, in the display's pixels, and asks
// the window manager to keep the content in place when the window is shown
// and moved from then on. Main thread, just before the window is shown. 1 when
// asked, else 0 (no display, or nothing to do on this platform).
kro_int wmplace_keepcontent(void *native, int x, int y, int width, int height);

// Moves of the toolkit's windows that would leave a framed window where and
// as large as it is are not asked of the window manager from now on. Main
// thread, once the toolkit has a window. 1 when installed, else 0 (no
// display, or nothing to do on this platform).
kro_int wmplace_install(void);

// The native window native is being destroyed: its handle no longer names a
// window kept in place. Main thread.
void wmplace_forget(void *native);

KRO_EXTERN_C_END
