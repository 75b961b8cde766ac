// wmplace.cpp - static gravity for the windows kept in place, and no move
// asked of the manager that would leave a window as it is (see wmplace.h),
// through the toolkit's own table of Xlib functions.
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
//
// The toolkit also moves a window to where it already is: each time it makes
// the window's back buffer again (after a few seconds without painting it
// lets the buffer go), and the first paint of a window then is the press on a
// menu title that opens a menu. A manager answers every move it is asked for
// with a configure notice, and the toolkit takes each such notice of a framed
// window for a drag of its title bar, which closes an open menu: the menu
// closed as it opened. Such a move is not sent when the window's content
// stands at the place and size the move names, the display says, and no
// earlier move of the window is still unanswered (the manager may not have
// made it yet, so the display's answer would be stale). A move counts as
// answered when a configure notice of the window that came after it gives the
// move's size and, for a notice the manager sent, its place; a move asked
// while none was unanswered is also answered by a notice the manager sent
// that gives the place and size the window had when it was asked (the
// manager left it as it was, as it keeps a maximized window). The notices are
// watched as Xlib turns them into events, with the connection locked; moves
// are made holding the same lock.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xproto.h>

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/display.h"
#include "platform/posix/toolkitxlib.h"
#include "platform/wmplace.h"

namespace {

std::unordered_set<::Window> s_kept;  // the windows kept in place

// A move asked of a window and not answered yet: its request's serial, the
// content it names (the place only where the frame was known), and the
// content as the display had it when the move was asked, where no earlier
// move was unanswered then.
struct Unanswered {
    unsigned long serial = 0;
    int width = 0, height = 0;
    std::optional<juce::Point<int>> place;
    std::optional<juce::Rectangle<int>> before;
};
std::unordered_map<::Window, Unanswered> s_unanswered;  // by window; with the X lock

// The toolkit's own functions, once wrapped, and Xlib's converters of the
// notices watched.
juce::X11Symbols::XMoveResizeWindow s_move = nullptr;
juce::X11Symbols::XSetWMNormalHints s_hints = nullptr;
using Converter = Bool (*)(::Display *, XEvent *, xEvent *);
using SetConverter = Converter (*)(::Display *, int, Converter);
Converter s_configured = nullptr, s_destroyed = nullptr;

bool kept(::Window window) { return juce::MessageManager::existsAndIsCurrentThread() && s_kept.count(window) != 0; }

// The frame the toolkit takes off when it moves window: its peer's, in the
// display's pixels; none when it knows none.
std::optional<juce::BorderSize<int>> toolkit_frame(::Window window)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); i++) {
        juce::ComponentPeer *peer = juce::ComponentPeer::getPeer(i);
        if (reinterpret_cast<::Window>(peer->getNativeHandle()) != window)
            continue;
        if (auto frame = peer->getFrameSizeIfPresent())
            return frame->multipliedBy(peer->getPlatformScaleFactor());
        break;
    }
    return std::nullopt;
}

// Window's content, its place on the screen and its size, as the display has
// it now.
std::optional<juce::Rectangle<int>> content_of(::Display *display, ::Window window)
{
    auto *x11 = juce::X11Symbols::getInstance();
    ::Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (!x11->xGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth) ||
        !x11->xTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
        return std::nullopt;
    return juce::Rectangle<int>(x, y, int(w), int(h));
}

// Asks the move, which names the content's place when place is given; before
// is the content as it stands, told where no earlier move is unanswered.
void ask_move(::Display *display, ::Window window, int x, int y, unsigned int width, unsigned int height,
              std::optional<juce::Point<int>> place, std::optional<juce::Rectangle<int>> before = std::nullopt)
{
    s_unanswered[window] = {NextRequest(display), int(width), int(height), place, before};
    s_move(display, window, x, y, width, height);
}

void move_kept(::Display *display, ::Window window, int x, int y, unsigned int width, unsigned int height)
{
    if (!juce::MessageManager::existsAndIsCurrentThread()) {
        s_move(display, window, x, y, width, height);
        return;
    }
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const std::optional<juce::BorderSize<int>> frame = toolkit_frame(window);
    std::optional<juce::Point<int>> place;  // the content's, where it can be told
    if (kept(window)) {
        x += frame ? frame->getLeft() : 0;
        y += frame ? frame->getTop() : 0;
        place = juce::Point<int>(x, y);
    } else if (frame) {
        place = juce::Point<int>(x + frame->getLeft(), y + frame->getTop());
    }
    std::optional<juce::Rectangle<int>> before;
    if (place && s_configured && !s_unanswered.count(window)) {
        before = content_of(display, window);
        if (before == juce::Rectangle<int>(place->x, place->y, int(width), int(height)))
            return;  // the manager would only answer it
    }
    ask_move(display, window, x, y, width, height, place, before);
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

// Xlib's converters, connection locked: a configure notice that answers a
// move, and a window destroyed.
Bool configured(::Display *display, XEvent *event, xEvent *wire)
{
    const Bool made = s_configured(display, event, wire);
    if (made) {
        const XConfigureEvent &c = event->xconfigure;
        auto it = s_unanswered.find(c.window);
        if (it != s_unanswered.end() && c.serial >= it->second.serial) {
            const Unanswered &move = it->second;
            const bool reached = c.width == move.width && c.height == move.height &&
                                 (!c.send_event || !move.place || *move.place == juce::Point<int>(c.x, c.y));
            const bool left = c.send_event && move.before == juce::Rectangle<int>(c.x, c.y, c.width, c.height);
            if (reached || left)
                s_unanswered.erase(it);
        }
    }
    return made;
}

Bool destroyed(::Display *display, XEvent *event, xEvent *wire)
{
    const Bool made = s_destroyed(display, event, wire);
    if (made)
        s_unanswered.erase(event->xdestroywindow.window);
    return made;
}

// Wraps the table's functions once (the table lives while the toolkit runs)
// and watches the notices where Xlib lets them be watched. With the X lock.
void wrap(juce::X11Symbols *x11)
{
    if (x11->xMoveResizeWindow == move_kept)
        return;
    s_move = x11->xMoveResizeWindow;
    x11->xMoveResizeWindow = move_kept;
    s_hints = x11->xSetWMNormalHints;
    x11->xSetWMNormalHints = hints_kept;
    ::Display *display = nullptr;
    if (auto set = reinterpret_cast<SetConverter>(toolkitxlib_function("XESetWireToEvent", &display))) {
        s_configured = set(display, ConfigureNotify, configured);
        s_destroyed = set(display, DestroyNotify, destroyed);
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
    ask_move(display, window, x, y, unsigned(width), unsigned(height), juce::Point<int>(x, y));
    return 1;
}

kro_int wmplace_install(void)
{
    if (!display_available())
        return 0;
    ::Display *display = juce::XWindowSystem::getInstance()->getDisplay();
    if (!display)
        return 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    wrap(juce::X11Symbols::getInstance());
    return s_configured ? 1 : 0;
}

void wmplace_forget(void *native)
{
    if (native && juce::MessageManager::existsAndIsCurrentThread())
        s_kept.erase(reinterpret_cast<::Window>(native));
}
