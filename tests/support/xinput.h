// xinput.h - a user's hands on a private X server (tests/support/xvfb.h):
// pointer clicks and key chords sent through the XTest extension, as the
// display tests give them to the program's windows. The test program links
// Xtst.
#pragma once

#include "support/x11.h"
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

#include "support/waiting.h"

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

// Clicks at (x, y) until done answers true: a click the busy server lost,
// or that came before the place took clicks, is given again after kRetryMs
// (support/waiting.h, act_until). Only for a click that does no harm twice.
inline ::testing::AssertionResult click_until(Display *d, int x, int y, const std::string &what,
                                              const std::function<bool()> &done, int ms = kWaitMs)
{
    return act_until(what, [&] { click_at(d, x, y); }, done, ms);
}

// The toolkit takes the release of a click in a menu only once the menu is
// 250 ms old (the release of the click that opened it must not choose the
// item under the pointer): a click given sooner is lost. The menu is at least
// as old as the moment the test saw it open.
inline constexpr auto kMenuTakesReleases = std::chrono::milliseconds(250);

// Lets a menu seen open at opened come of the age at which it takes clicks:
// the toolkit's own rule, a span of time and no state a test could ask for.
inline void let_menu_take_clicks(std::chrono::steady_clock::time_point opened)
{
    std::this_thread::sleep_until(opened + kMenuTakesReleases + std::chrono::milliseconds(1));
}

// Clicks a menu's item, once the menu seen open at opened takes clicks, until
// what it does shows (a click a busy server lost is given again).
inline ::testing::AssertionResult choose_item(Display *d, int x, int y, std::chrono::steady_clock::time_point opened,
                                              const std::string &what, const std::function<bool()> &done)
{
    let_menu_take_clicks(opened);
    return click_until(d, x, y, what, done);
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

// Types text (printable ASCII) key by key, with Shift held for the
// characters the keyboard map has on a key's shifted level.
inline void type_text(Display *d, const std::string &text)
{
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    for (unsigned char c : text) {
        const KeySym sym = c;  // the Latin-1 keysyms are the characters' codes
        const KeyCode key = XKeysymToKeycode(d, sym);
        const bool shifted = XkbKeycodeToKeysym(d, key, 0, 0) != sym;
        if (shifted)
            XTestFakeKeyEvent(d, shift, True, 0);
        XTestFakeKeyEvent(d, key, True, 0);
        XTestFakeKeyEvent(d, key, False, 0);
        if (shifted)
            XTestFakeKeyEvent(d, shift, False, 0);
    }
    XFlush(d);
}

}  // namespace kro_test
