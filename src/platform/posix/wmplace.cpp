// wmplace.cpp - static gravity for a window about to be shown (see
// wmplace.h), through the toolkit's own table of Xlib functions.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/display.h"
#include "platform/wmplace.h"

// The window's size hints with the place, size and gravity.
static kro_int set_hints(void *native, int x, int y, int width, int height, int gravity)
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
    hints->flags = USPosition | USSize | PWinGravity;
    hints->x = x;
    hints->y = y;
    hints->width = width;
    hints->height = height;
    hints->win_gravity = gravity;
    x11->xSetWMNormalHints(display, window, hints);
    x11->xFree(hints);
    return 1;
}

kro_int wmplace_keepcontent(void *native, int x, int y, int width, int height)
{
    if (!set_hints(native, x, y, width, height, StaticGravity))
        return 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xMoveResizeWindow(juce::XWindowSystem::getInstance()->getDisplay(),
                                                       reinterpret_cast<::Window>(native), x, y, unsigned(width),
                                                       unsigned(height));
    return 1;
}

// The manager keeps a gravity once given (the toolkit's own hints name
// none), so north-west is asked for in so many words.
kro_int wmplace_framedmoves(void *native, int x, int y, int width, int height)
{
    return set_hints(native, x, y, width, height, NorthWestGravity);
}
