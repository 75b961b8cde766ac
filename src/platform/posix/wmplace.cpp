// wmplace.cpp - static gravity for the windows kept in place (see
// wmplace.h), through the toolkit's own table of Xlib functions.
//
// The toolkit moves a window by putting its frame's corner where the frame it
// knows says, as a manager takes it under north-west gravity, and rewrites
// the window's size hints without a gravity on each move. For a window kept in
// place the table's move and hints functions are wrapped: a move names the
// content's place (the frame the toolkit took off is put back, the very size
// it used), and the hints keep static gravity. The manager then places the
// content where the toolkit means whether or not the frame was known when it
// asked, and whatever hints it reads last. Main thread; a call from another
// thread passes unchanged.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_set>

#include "platform/display.h"
#include "platform/wmplace.h"

namespace {

std::unordered_set<::Window> s_kept;  // the windows kept in place

// The toolkit's own functions, once wrapped.
juce::X11Symbols::XMoveResizeWindow s_move = nullptr;
juce::X11Symbols::XSetWMNormalHints s_hints = nullptr;

bool kept(::Window window)
{
    return juce::MessageManager::existsAndIsCurrentThread() && s_kept.count(window) != 0;
}

// The frame the toolkit takes off when it moves window: its peer's, in the
// display's pixels; none when it knows none.
juce::BorderSize<int> toolkit_frame(::Window window)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); i++) {
        juce::ComponentPeer *peer = juce::ComponentPeer::getPeer(i);
        if (reinterpret_cast<::Window>(peer->getNativeHandle()) != window)
            continue;
        if (auto frame = peer->getFrameSizeIfPresent())
            return frame->multipliedBy(peer->getPlatformScaleFactor());
        break;
    }
    return {};
}

void move_kept(::Display *display, ::Window window, int x, int y, unsigned int width, unsigned int height)
{
    if (kept(window)) {
        const juce::BorderSize<int> frame = toolkit_frame(window);
        x += frame.getLeft();
        y += frame.getTop();
    }
    s_move(display, window, x, y, width, height);
}

void hints_kept(::Display *display, ::Window window, XSizeHints *hints)
{
    if (hints && !(hints->flags & PWinGravity) && kept(window)) {
        XSizeHints withGravity = *hints;
        withGravity.flags |= PWinGravity;
        withGravity.win_gravity = StaticGravity;
        s_hints(display, window, &withGravity);
        return;
    }
    s_hints(display, window, hints);
}

// Wraps the table's functions once (the table lives while the toolkit runs).
void wrap(juce::X11Symbols *x11)
{
    if (x11->xMoveResizeWindow != move_kept) {
        s_move = x11->xMoveResizeWindow;
        x11->xMoveResizeWindow = move_kept;
    }
    if (x11->xSetWMNormalHints != hints_kept) {
        s_hints = x11->xSetWMNormalHints;
        x11->xSetWMNormalHints = hints_kept;
    }
}

}  // namespace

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
    wrap(x11);
    s_kept.insert(window);
    XSizeHints *hints = x11->xAllocSizeHints();
    if (!hints)
        return 0;
    hints->flags = USPosition | USSize | PWinGravity;
    hints->x = x;
    hints->y = y;
    hints->width = width;
    hints->height = height;
    hints->win_gravity = StaticGravity;
    s_hints(display, window, hints);
    x11->xFree(hints);
    // The content's place as it is, whatever frame the toolkit knows from an
    // earlier show.
    s_move(display, window, x, y, unsigned(width), unsigned(height));
    return 1;
}

void wmplace_forget(void *native)
{
    if (native && juce::MessageManager::existsAndIsCurrentThread())
        s_kept.erase(reinterpret_cast<::Window>(native));
}
