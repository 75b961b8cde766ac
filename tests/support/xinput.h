// xinput.h - a user's hands on a private X server (tests/support/xvfb.h):
// pointer clicks and key chords sent through the XTest extension, as the
// display tests give them to the program's windows. The test program links
// Xtst.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <initializer_list>
#include <thread>

namespace kro_test {

// Moves the pointer to (x, y), gives the program a moment to see it arrive
// (the toolkit takes a press only where the pointer entered) and clicks.
inline void click_at(Display *d, int x, int y, unsigned button = 1)
{
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    XTestFakeButtonEvent(d, button, True, 0);
    XTestFakeButtonEvent(d, button, False, 0);
    XFlush(d);
}

// Presses the keys in order and releases them the other way round: a chord
// such as {XK_Control_L, XK_m} for Ctrl+M, or one key alone.
inline void press_keys(Display *d, std::initializer_list<KeySym> keys)
{
    for (KeySym k : keys)
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, 0);
    for (auto k = keys.end(); k != keys.begin();)
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, *--k), False, 0);
    XFlush(d);
}

}  // namespace kro_test
