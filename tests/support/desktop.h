// desktop.h - a display with a window manager: the test program's
// private X server (xvfb.h) with openbox managing it, as users run the
// program. The manager frames each window with a title bar and a border,
// places what is shown, moves the focus when a window is activated, and
// withdraws a hidden window from its frame. It registers both environments,
// the server first, once for the whole test program.
//
// The manager is ended with the test program; a machine without it fails the
// program (package openbox): these tests never skip.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/x11.h"
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <fcntl.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "support/xinput.h"
#include "support/xscreen.h"
#include "support/xvfb.h"

namespace kro_test {

// Whether a window manager says it runs on the display (EWMH's check window).
inline bool window_manager_running(Display *d)
{
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char *data = nullptr;
    const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                          &left, &data) == Success &&
                       n == 1;
    if (data)
        XFree(data);
    return found;
}

class WindowManagerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            // Its own settings folder: the default configuration, whatever
            // the user running the tests chose for their desktop.
            setenv("XDG_CONFIG_HOME", config_.path.c_str(), 1);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char *>(nullptr));
            _exit(127);
        }
        DisplayConnection display;
        ASSERT_NE(display.d, nullptr);
        ASSERT_TRUE(wait_for("openbox to manage the display (package openbox)",
                             [&] { return window_manager_running(display.d); }));
    }

    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
    TempDir config_;
};

// The height of the menu bar the program shows at the top of its windows.
constexpr int kMenuBarHeight = 24;

// The managed windows titled title (the program's own, inside the manager's
// frames) with their places on the screen.
inline std::vector<ShownWindow> client_windows(Display *d, const std::string &title)
{
    std::vector<ShownWindow> out;
    Window root = DefaultRootWindow(d), parent = 0, *frames = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, root, &root, &parent, &frames, &n))
        return out;
    for (unsigned int i = 0; i < n; i++) {
        Window *inside = nullptr, r = 0, p = 0;
        unsigned int m = 0;
        std::vector<Window> candidates = {frames[i]};
        if (XQueryTree(d, frames[i], &r, &p, &inside, &m)) {
            candidates.insert(candidates.end(), inside, inside + m);
            XFree(inside);
        }
        for (Window w : candidates) {
            XWindowAttributes a;
            XTextProperty name{};
            if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || !XGetWMName(d, w, &name) ||
                !name.value)
                continue;
            const std::string got(reinterpret_cast<const char *>(name.value), name.nitems);
            XFree(name.value);
            int x = 0, y = 0;
            Window child = 0;
            if (got == title && XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child))
                out.push_back({w, x, y, a.width, a.height, got});
        }
    }
    XFree(frames);
    return out;
}

// The titles of every managed window shown, for a failure's message.
inline std::string shown_titles(Display *d)
{
    std::string all;
    Window root = DefaultRootWindow(d), parent = 0, *frames = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, root, &root, &parent, &frames, &n))
        return all;
    for (unsigned int i = 0; i < n; i++) {
        Window *inside = nullptr, r = 0, p = 0;
        unsigned int m = 0;
        if (!XQueryTree(d, frames[i], &r, &p, &inside, &m))
            continue;
        for (unsigned int k = 0; k < m; k++) {
            XTextProperty name{};
            if (XGetWMName(d, inside[k], &name) && name.value) {
                all += "\"" + std::string(reinterpret_cast<const char *>(name.value), name.nitems) + "\" ";
                XFree(name.value);
            }
        }
        XFree(inside);
    }
    XFree(frames);
    return all;
}

// The windows titled title once one is shown, or none after ms.
inline std::vector<ShownWindow> wait_for_client(Display *d, const std::string &title, int ms)
{
    std::vector<ShownWindow> shown;
    if (!wait_for(
            "a window titled " + title, [&] { return !(shown = client_windows(d, title)).empty(); }, ms))
        return {};  // none by the deadline: an empty list, which the caller checks
    return shown;
}

// Whether the manager has framed the window (it says how, on the window).
inline ::testing::AssertionResult wait_for_frame(Display *d, Window w, int ms)
{
    Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    return wait_for("the window manager's frame", [&] {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, left = 0;
        unsigned char *data = nullptr;
        const bool framed = XGetWindowProperty(d, w, extents, 0, 4, False, XA_CARDINAL, &type, &format, &n, &left,
                                               &data) == Success &&
                            n == 4;
        if (data)
            XFree(data);
        return framed;
    }, ms);
}

// A client message of the type named about the window w, carrying data (at
// most five values).
inline XEvent client_message(Display *d, Window w, const char *type, std::initializer_list<long> data)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, type, False);
    e.xclient.format = 32;
    int i = 0;
    for (long value : data)
        e.xclient.data.l[i++] = value;
    return e;
}

// Sends the client message e to the manager, as the tools of a desktop ask
// it for a change of a window.
inline void ask_manager(Display *d, XEvent e)
{
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
}

// Asks the manager to make the window active, as a task bar or a pager does
// (and as the manager's own Alt+Tab ends).
inline void activate(Display *d, Window w)
{
    ask_manager(d, client_message(d, w, "_NET_ACTIVE_WINDOW", {2 /* from a pager: the user's choice */, CurrentTime}));
}

// Asks the window to close, as the close button of its frame does.
inline void close_window(Display *d, Window w)
{
    XEvent e = client_message(d, w, "WM_PROTOCOLS", {long(XInternAtom(d, "WM_DELETE_WINDOW", False)), CurrentTime});
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

// The window the manager says is active, or None.
inline Window active_window(Display *d)
{
    Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char *data = nullptr;
    Window w = None;
    if (XGetWindowProperty(d, DefaultRootWindow(d), active, 0, 1, False, XA_WINDOW, &type, &format, &n, &left,
                           &data) == Success &&
        n == 1)
        w = *reinterpret_cast<Window *>(data);
    if (data)
        XFree(data);
    return w;
}

// The window the server gives the keys to, or None.
inline Window focused_window(Display *d)
{
    Window w = None;
    int revert = 0;
    XGetInputFocus(d, &w, &revert);
    return w;
}

// Whether the server gives the keys to w or to a window inside it: a window
// that holds a web page hands the focus to a small window of its own, which
// passes the keys on.
inline bool has_keys(Display *d, Window w)
{
    for (Window f = focused_window(d); f != None && f != PointerRoot;) {
        if (f == w)
            return true;
        Window root = None, parent = None, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, f, &root, &parent, &children, &n))
            return false;
        if (children)
            XFree(children);
        if (parent == root)
            return false;
        f = parent;
    }
    return false;
}

// Waits until the manager says w is active and the server gives it the keys:
// what is typed from then on goes to w, however busy the machine.
inline ::testing::AssertionResult wait_for_keys(Display *d, Window w, const std::string &what)
{
    return wait_for(what + " active, with the keyboard focus",
                    [&] { return active_window(d) == w && has_keys(d, w); });
}

// Whether the one window titled title has painted its menu bar (a window
// not painted yet shows the server's black) with its titles dark (active)
// or greyed. The window is looked for again each time: the manager may still
// move it.
inline bool menu_bar_shown(Display *d, const std::string &title, bool active)
{
    const std::vector<ShownWindow> shown = client_windows(d, title);
    if (shown.size() != 1)
        return false;
    const ShownWindow &w = shown[0];
    return painted(d, w.x, w.y, w.width < 400 ? w.width : 400, 24) && menu_bar_active(d, w) == active;
}

// The one window titled title, framed, made active and given the keys; a
// window with the menu bar has taken them when it draws its bar with its
// titles dark.
inline ::testing::AssertionResult take_keys(Display *d, const std::string &title, ShownWindow &w, bool menu_bar = false)
{
    std::vector<ShownWindow> shown = wait_for_client(d, title, kWaitMs);
    if (shown.size() != 1)
        return ::testing::AssertionFailure() << shown.size() << " windows titled " << title << "; shown: "
                                             << shown_titles(d);
    w = shown[0];
    if (auto framed = wait_for_frame(d, w.id, kWaitMs); !framed)
        return framed;
    // The manager may pass over a request made while it still places the
    // window: it is asked again now and then.
    int polls = 0;
    if (auto keys = wait_for("the window " + title + " active, with the keyboard focus", [&] {
            if (active_window(d) == w.id && has_keys(d, w.id))
                return true;
            if (polls++ % 50 == 0)
                activate(d, w.id);
            return false;
        });
        !keys)
        return keys;
    if (!menu_bar)
        return ::testing::AssertionSuccess();
    return wait_for("the menu bar of " + title + " drawn active", [&] { return menu_bar_shown(d, title, true); });
}

// The chord pressed in the window titled title, a window with the menu bar,
// once it has the keys, until a window titled shown shows: a chord typed as
// the window became active may be lost on a busy machine, and is typed again
// as a user would (a dialog already shown takes it as nothing).
inline ::testing::AssertionResult chord_shows(Display *d, const std::string &title, std::initializer_list<KeySym> chord,
                                       const std::string &shown)
{
    ShownWindow w{};
    if (auto ready = take_keys(d, title, w, true); !ready)
        return ready;
    for (int attempt = 0; attempt < 3; attempt++) {
        press_keys(d, chord);
        if (wait_for("a window titled " + shown, [&] { return !client_windows(d, shown).empty(); }, kRetryMs))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the chord in " << title << " showed no " << shown << " window in "
                                         << 3 * kRetryMs << " ms";
}

// The windows over the others that the manager does not frame (its window
// switcher, the program's pop-up menus): viewable top-level windows wider
// than 50 pixels that bypass the manager.
inline std::vector<ShownWindow> unmanaged_windows(Display *d)
{
    std::vector<ShownWindow> out;
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &n))
        return out;
    for (unsigned int i = 0; i < n; i++) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.override_redirect &&
            a.width > 50)
            out.push_back({children[i], a.x, a.y, a.width, a.height, ""});
    }
    XFree(children);
    return out;
}

// Whether the manager shows its window switcher.
inline bool switcher_shown(Display *d) { return !unmanaged_windows(d).empty(); }

// Alt+Tab as a user gives it: Alt held until the manager shows its switcher,
// so that it sees the Alt let go and makes the next window active.
inline ::testing::AssertionResult alt_tab(Display *d)
{
    const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L), tab = XKeysymToKeycode(d, XK_Tab);
    XTestFakeKeyEvent(d, alt, True, 0);
    XTestFakeKeyEvent(d, tab, True, 0);
    XTestFakeKeyEvent(d, tab, False, 0);
    XFlush(d);
    auto shown = wait_for("the window manager's switcher", [&] { return switcher_shown(d); });
    XTestFakeKeyEvent(d, alt, False, 0);
    XFlush(d);
    return shown;
}

// Waits until no window titled title shows.
inline ::testing::AssertionResult wait_gone(Display *d, const std::string &title)
{
    return wait_for("no window titled " + title, [&] { return client_windows(d, title).empty(); });
}

// Presses Escape until no window titled title shows: a key the busy server
// lost is pressed again (once the dialog is gone no second one is pressed).
inline ::testing::AssertionResult escape_closes(Display *d, const std::string &title)
{
    return act_until("no window titled " + title, [&] { press_keys(d, {XK_Escape}); },
                     [&] { return client_windows(d, title).empty(); });
}

inline const auto *const g_display_server = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
inline const auto *const g_window_manager = ::testing::AddGlobalTestEnvironment(new WindowManagerEnvironment);

}  // namespace kro_test
