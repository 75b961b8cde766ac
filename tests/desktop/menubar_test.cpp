// menubar_test.cpp - the menu bar of a window the window manager (openbox)
// frames and makes active: the window stays where it was shown while the
// program repaints it after some rest (the toolkit then moves it again to
// its own place), and one click on a menu's title opens the menu, each time,
// also in a window left unpainted a while.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/keysym.h>

#include <X11/Xatom.h>
#include <sys/shm.h>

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

// Once the program has let go of its window images, a tap on the title File
// of its window w (a pen, a quick hand: the pointer comes and presses at
// once, so the title's paint is the one the press causes) draws the title
// open with no move of the window the manager answers, and opens the menu.
void one_tap_opens_the_file_menu(Display *d, const ChildProgram &program, const ShownWindow &w)
{
    // The manager's answers to the window's moves (sent events) reach this
    // connection too.
    XSelectInput(d, w.id, StructureNotifyMask);
    XSync(d, False);
    // The program shares its images with the server only while the system
    // can make one more shared segment; without, there is none to wait for,
    // and the tap would come while the program still holds the image.
    const int probe = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    ASSERT_GE(probe, 0) << "no shared memory segment can be made (the system's table full? ipcs -m): "
                           "the program's window images cannot be watched";
    shmctl(probe, IPC_RMID, nullptr);
    ASSERT_TRUE(wait_for("the program's window images let go", [&] { return program.shared_images().empty(); }));
    XEvent e{};
    while (XCheckTypedWindowEvent(d, w.id, ConfigureNotify, &e)) {
    }
    const unsigned long bar = pixel_at(d, w.x + 4, w.y + 3);
    XTestFakeMotionEvent(d, -1, w.x + 24, w.y + 12, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    int answers = 0;
    auto count_answers = [&] {
        while (XCheckTypedWindowEvent(d, w.id, ConfigureNotify, &e))
            answers += e.xconfigure.send_event ? 1 : 0;
    };
    // The paint of the title it opens is on the screen (unless an answer
    // closed the menu at once): any move the program asked before it has
    // reached the manager.
    ASSERT_TRUE(wait_for("the File title drawn open", [&] {
        count_answers();
        return answers > 0 || pixel_at(d, w.x + 4, w.y + 3) != bar;
    }));
    ASSERT_TRUE(manager_caught_up(d));
    count_answers();
    ASSERT_EQ(answers, 0) << "the manager answered a move of the window";
    ASSERT_TRUE(wait_for("the File menu open", [&] { return popup_menu_over(d, w.x + 30, w.y + 40); }));
    ASSERT_TRUE(act_until(
        "the File menu closed", [&] { press_keys(d, {XK_Escape}); },
        [&] { return !popup_menu_over(d, w.x + 30, w.y + 40); }));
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
    ASSERT_NO_FATAL_FAILURE(one_tap_opens_the_file_menu(d, program, w));
}

// A document whose key m asks to move its window ("window size 400 320 760
// 520" and "window exec").
const char *const kMovedByItsDocument = R"({"patcher":{"fileversion":1,"rect":[300,250,360,200],"boxes":[
  {"box":{"id":"obj-1","kroclass":"newobj","text":"key","numinlets":0,"numoutlets":3,"patching_rect":[10,10,40,22]}},
  {"box":{"id":"obj-2","kroclass":"newobj","text":"sel 109","numinlets":1,"numoutlets":2,"patching_rect":[10,40,60,22]}},
  {"box":{"id":"obj-3","kroclass":"newobj","text":"t b b","numinlets":1,"numoutlets":2,"patching_rect":[10,70,40,22]}},
  {"box":{"id":"obj-4","kroclass":"newobj","text":"if 1 then window size 400 320 760 520","numinlets":1,"numoutlets":1,"patching_rect":[60,100,220,22]}},
  {"box":{"id":"obj-5","kroclass":"newobj","text":"if 1 then window exec","numinlets":1,"numoutlets":1,"patching_rect":[10,130,140,22]}},
  {"box":{"id":"obj-6","kroclass":"newobj","text":"thispatcher","numinlets":1,"numoutlets":2,"patching_rect":[10,160,80,22]}}],
  "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}},
           {"patchline":{"source":["obj-2",0],"destination":["obj-3",0]}},
           {"patchline":{"source":["obj-3",1],"destination":["obj-4",0]}},
           {"patchline":{"source":["obj-3",0],"destination":["obj-5",0]}},
           {"patchline":{"source":["obj-4",0],"destination":["obj-6",0]}},
           {"patchline":{"source":["obj-5",0],"destination":["obj-6",0]}}]}})";

// Asks the manager to maximize w, as its title bar's button does.
void maximize(Display *d, Window w)
{
    const long vertically = long(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    const long horizontally = long(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    ask_manager(
        d, client_message(d, w, "_NET_WM_STATE", {1 /* add */, vertically, horizontally, 1 /* from an application */}));
}

// The manager keeps a maximized window where it is when its document asks to
// move it, and answers with the place and size the window keeps; the program
// took that answer for none, and sent the manager the move it asked of the
// window, to where it stood, as it made its image again: the manager's answer
// closed the menu a click opened.
TEST(FramedMenuBar, OneClickOnATitleOpensTheMenuOfAMaximizedWindowItsDocumentAskedToMove)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    TempDir home;
    std::ofstream(home.file("moved.kropat")) << kMovedByItsDocument;
    ChildProgram program(KRO_PROGRAM, {home.file("moved.kropat")}, home.file("stdout.txt"), home.path);
    ShownWindow w{};
    ASSERT_TRUE(take_keys(d, "moved", w, true)) << read_file(home.file("stdout.txt"));
    XSelectInput(d, w.id, StructureNotifyMask);
    maximize(d, w.id);
    ASSERT_TRUE(wait_for("the window maximized", [&] {
        const std::vector<ShownWindow> all = client_windows(d, "moved");
        if (all.size() != 1 || all[0].width != DisplayWidth(d, DefaultScreen(d)))
            return false;
        w = all[0];
        return true;
    }));
    ASSERT_TRUE(manager_caught_up(d));
    XEvent e{};
    while (XCheckTypedWindowEvent(d, w.id, ConfigureNotify, &e)) {
    }
    ASSERT_TRUE(act_until(
        "the manager's answer to the document's move", [&] { press_keys(d, {XK_m}); },
        [&] {
            XSync(d, False);
            bool answered = false;
            while (XCheckTypedWindowEvent(d, w.id, ConfigureNotify, &e))
                answered = answered || e.xconfigure.send_event;
            return answered;
        }))
        << read_file(home.file("stdout.txt"));
    const std::vector<ShownWindow> kept = client_windows(d, "moved");
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(kept[0].x, w.x) << "the maximized window moved";
    ASSERT_EQ(kept[0].y, w.y) << "the maximized window moved";
    ASSERT_NO_FATAL_FAILURE(one_tap_opens_the_file_menu(d, program, w));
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
