// displayscale.h - the scale of the program's windows on a dense (HiDPI)
// screen, from the desktop settings the toolkit does not read.
//
// The toolkit takes GNOME's (or Ubuntu's) scale, and without one under a
// window manager the monitor's density rounded to a whole number. A desktop
// that says its scale only through the X resource Xft.dpi (KDE, Xfce, a
// plain ~/.Xresources) or the variable GDK_SCALE got windows at 1x, tiny on
// such a screen. Where the toolkit found no scale, the program takes
// GDK_SCALE (a whole number, as GTK reads it), else Xft.dpi / 96, for all its
// windows. Elsewhere (Windows) the toolkit follows the system's scale itself.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// The scale that gdkscale (the value of GDK_SCALE, or null) and resources
// (the X resources as the server keeps them, "name:\tvalue" lines, or null)
// ask for: GDK_SCALE when it is a whole number from 1 to 8, else Xft.dpi / 96
// rounded to a quarter, from 1 to 8; 0 when neither asks for one.
double displayscale_asked(const char *gdkscale, const char *resources);

// Once, on the main thread, before the first window: when the toolkit's scale
// of the main display is 1, the scale the environment and the display's X
// resources ask for (displayscale_asked) becomes the scale of every window.
// The scale applied, or 0 when none was (no display, none asked, the toolkit
// has its own, or nothing to do on this platform).
double displayscale_apply(void);

KRO_EXTERN_C_END
