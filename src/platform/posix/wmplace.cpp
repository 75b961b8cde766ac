// wmplace.cpp - static gravity for a window about to be shown (see
// wmplace.h), through the toolkit's own table of Xlib functions.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/display.h"
#include "platform/wmplace.h"

kro_int wmplace_keepcontent(void *native, int x, int y, int width, int height)
{
    if (!native || !display_available() || width < 1 || height < 1)
        return 0;
    ::Display *display = juce::XWindowSystem::getInstance()->getDisplay();
    if (!display)
        return 0;
    auto *x11 = juce::X11Symbols::getInstance();
    const auto window = reinterpret_cast<::Window>(native);
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XSizeHints *hints = x11->xAllocSizeHints();
    if (!hints)
        return 0;
    // The toolkit writes the hints again at its next move, without the
    // gravity: the window is then framed, and north-west is right again.
    hints->flags = USPosition | USSize | PWinGravity;
    hints->x = x;
    hints->y = y;
    hints->width = width;
    hints->height = height;
    hints->win_gravity = StaticGravity;
    x11->xSetWMNormalHints(display, window, hints);
    x11->xFree(hints);
    x11->xMoveResizeWindow(display, window, x, y, unsigned(width), unsigned(height));
    return 1;
}
