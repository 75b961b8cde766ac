// menubar_test.cpp - the menu bar of a window the window manager (openbox)
// frames and makes active: the window stays where it was shown while the
// program repaints it after some rest (the toolkit then moves it again to
// its own place), and one click on a menu's title opens the menu, each time,
// also in a window left unpainted a while.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/keysym.h>

#include <X11/Xatom.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/desktop.h"
#include "support/program.h"
#include "support/tempdir.h"
#include "support/xinput.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

std::string two_window_document(const std::string &title, int x)
{
    return R"({"patcher":{"fileversion":1,"rect":[)" + std::to_string(x) + R"(,150,360,240],"title":")" + title +
           R"(","boxes":[],"lines":[]}})";
}

// Whether a pop-up menu (a window of the program's the manager does not
// frame) lies over the point.
bool popup_menu_over(Display *d, int x, int y)
{
    for (const ShownWindow &w : unmanaged_windows(d))
        if (x >= w.x && x < w.x + w.width && y >= w.y && y < w.y + w.height)
            return true;
    return false;
}

// The shared images the program has mapped: the toolkit draws each window
// into one, lets it go after a few seconds without painting the window, and
// makes it again at the window's next paint.
int shared_images(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find("/SYSV") != std::string::npos)
            n++;
    return n;
}

// Once the manager has handled every request the server had before this
// one: it answers a request for the frame of a window of the test's own by
// setting the window's frame property.
::testing::AssertionResult manager_caught_up(Display *d)
{
    const Window root = DefaultRootWindow(d);
    const Window probe = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(d);
    auto answered = wait_for("the manager's answer to a request for a frame", [&] {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, left = 0;
        unsigned char *data = nullptr;
        XGetWindowProperty(d, probe, extents, 0, 4, False, XA_CARDINAL, &type, &format, &n, &left, &data);
        if (data)
            XFree(data);
        return n == 4;
    });
    XDestroyWindow(d, probe);
    return answered;
}

// The toolkit asked the manager to move a window it had not painted for a
// while to where it already was, as it made its image again for the paint a
// click on a menu's title causes; the manager's answer, which the toolkit
// takes for a drag of the title bar, closed the menu as it opened.
TEST(FramedMenuBar, OneClickOnATitleOpensTheMenuOfAWindowLeftUnpaintedAWhile)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    TempDir home;
    std::ofstream(home.file("alpha.kropat")) << two_window_document("alpha", 60);
    ChildProgram program(KRO_PROGRAM, {home.file("alpha.kropat")}, home.file("stdout.txt"), home.path);
    ShownWindow w{};
    ASSERT_TRUE(take_keys(d, "alpha", w, true)) << read_file(home.file("stdout.txt"));
    // The manager's answers to the window's moves (sent events) reach this
    // connection too.
    XSelectInput(d, w.id, StructureNotifyMask);
    XSync(d, False);
    ASSERT_TRUE(wait_for("the program's window images let go", [&] { return shared_images(program.pid()) == 0; }));
    const unsigned long bar = pixel_at(d, w.x + 4, w.y + 3);
    // A tap (a pen, a quick hand): the pointer comes and presses at once,
    // so the title's paint is the one the press causes.
    XTestFakeMotionEvent(d, -1, w.x + 24, w.y + 12, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    // The paint of the title it opens is on the screen: any move the
    // program asked before it has reached the manager.
    ASSERT_TRUE(wait_for("the File title drawn open", [&] { return pixel_at(d, w.x + 4, w.y + 3) != bar; }));
    ASSERT_TRUE(manager_caught_up(d));
    int answers = 0;
    XEvent e{};
    while (XCheckTypedWindowEvent(d, w.id, ConfigureNotify, &e))
        answers += e.xconfigure.send_event ? 1 : 0;
    EXPECT_EQ(answers, 0) << "the manager answered a move of the window";
    ASSERT_TRUE(wait_for("the File menu open", [&] { return popup_menu_over(d, w.x + 30, w.y + 40); }));
    ASSERT_TRUE(act_until(
        "the File menu closed", [&] { press_keys(d, {XK_Escape}); },
        [&] { return !popup_menu_over(d, w.x + 30, w.y + 40); }));
}

TEST(FramedMenuBar, OneClickOnATitleOpensTheMenuOfAWindowJustMadeActive)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    TempDir home;
    std::ofstream(home.file("alpha.kropat")) << two_window_document("alpha", 60);
    std::ofstream(home.file("beta.kropat")) << two_window_document("beta", 560);
    ChildProgram program(KRO_PROGRAM, {home.file("alpha.kropat"), home.file("beta.kropat")}, home.file("stdout.txt"),
                         home.path);
    // Where each window's content was shown.
    std::map<std::string, ShownWindow> shown;
    for (const char *title : {"Kro", "alpha", "beta"})
        ASSERT_TRUE(take_keys(d, title, shown[title])) << read_file(home.file("stdout.txt"));
    for (int round = 0; round < 10; round++) {
        const std::string title = round % 2 ? "alpha" : "beta";
        SCOPED_TRACE(title + ", round " + std::to_string(round));
        ShownWindow w{};
        ASSERT_TRUE(take_keys(d, title, w, true));
        ASSERT_EQ(w.x, shown[title].x) << "the window moved";
        ASSERT_EQ(w.y, shown[title].y) << "the window moved";
        // "File", the first title of the bar, clicked once.
        click_at(d, w.x + 24, w.y + 12);
        ASSERT_TRUE(wait_for("the File menu open", [&] { return popup_menu_over(d, w.x + 30, w.y + 40); }));
        ASSERT_TRUE(act_until(
            "the File menu closed", [&] { press_keys(d, {XK_Escape}); },
            [&] { return !popup_menu_over(d, w.x + 30, w.y + 40); }));
    }
}

}  // namespace
