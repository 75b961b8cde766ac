// sidewheel.cpp - buttons 6 and 7 as sideways wheel steps on the toolkit's X
// connection (see sidewheel.h).
//
// Xlib turns every event it reads from the server into an XEvent through a
// converter per event type, which a program may replace (XESetWireToEvent).
// Ours calls the converter it replaced and, for a press of button 6 or 7,
// posts a wheel step for the window to the message thread: the converter
// runs inside Xlib with the connection locked, where nothing may call Xlib
// or the toolkit. The step finds the window's peer there by its X window, so
// a window closed meanwhile gets nothing. The call is taken from the
// toolkit's own Xlib (toolkitxlib.h).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xproto.h>

#include "platform/posix/toolkitxlib.h"
#include "platform/sidewheel.h"

namespace {

using Converter = Bool (*)(::Display *, XEvent *, xEvent *);
using SetConverter = Converter (*)(::Display *, int, Converter);

Converter s_buttonpress = nullptr;  // Xlib's converter of button presses

constexpr float k_step = 50.0f / 256.0f;  // the toolkit's step for buttons 4 and 5

// Message thread: the step to the peer of the window, when it still has one.
void step(::Window window, float dx, int x, int y)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); i++) {
        juce::ComponentPeer *peer = juce::ComponentPeer::getPeer(i);
        if (!peer || ::Window(juce::pointer_sized_uint(peer->getNativeHandle())) != window)
            continue;
        juce::MouseWheelDetails wheel{};
        wheel.deltaX = dx;
        const double scale = peer->getPlatformScaleFactor();
        const juce::Point<float> at(float(x / scale), float(y / scale));
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, at, juce::Time::currentTimeMillis(), wheel);
        return;
    }
}

Bool convert(::Display *display, XEvent *event, xEvent *wire)
{
    const Bool kept = s_buttonpress ? s_buttonpress(display, event, wire) : False;
    if (kept && event->type == ButtonPress && (event->xbutton.button == 6 || event->xbutton.button == 7)) {
        const ::Window window = event->xbutton.window;
        const float dx = event->xbutton.button == 6 ? k_step : -k_step;
        const int x = event->xbutton.x, y = event->xbutton.y;
        juce::MessageManager::callAsync([window, dx, x, y] { step(window, dx, x, y); });
    }
    return kept;
}

}  // namespace

kro_int sidewheel_install(void)
{
    static int s_answer = -1;  // -1: not installed yet
    if (s_answer >= 0)
        return s_answer;
    s_answer = 0;
    ::Display *display = nullptr;
    auto set = reinterpret_cast<SetConverter>(toolkitxlib_function("XESetWireToEvent", &display));
    if (!set)
        return 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        s_buttonpress = set(display, ButtonPress, convert);
    }
    s_answer = s_buttonpress ? 1 : 0;
    return s_answer;
}
