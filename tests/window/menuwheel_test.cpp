// menuwheel_test.cpp - the program's menus and wheel with the mouse, on the
// private X server: a menu item chosen with a click leaves no menu pixels
// behind though the pointer never moves again, the Edit menu has no blank
// rows (its colours show as bars), Window > Minimize All asks for every
// window to be iconified, a window chosen by its name in the Window menu
// becomes the active one, and the sideways wheel (buttons 7 and 6) scrolls
// a patcher window right and back.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program.h"
#include "support/xinput.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

// The rectangle's pixels as 0xRRGGBB, row by row.
std::vector<unsigned long> pixels(Display *d, int x, int y, int w, int h)
{
    std::vector<unsigned long> out;
    XImage *image = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image)
        return out;
    for (int py = 0; py < h; py++)
        for (int px = 0; px < w; px++)
            out.push_back(rgb_at(image, px, py));
    XDestroyImage(image);
    return out;
}

size_t differing(const std::vector<unsigned long> &a, const std::vector<unsigned long> &b)
{
    size_t n = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        n += a[i] != b[i];
    return n;
}

// The patcher's window (content at 40 60 500 300, its menu bar above), or
// an empty id.
ShownWindow document_window(Display *d)
{
    if (!wait_for_window(d, 40, 60, 500, 300))
        return {};
    for (const ShownWindow &w : shown_windows(d))
        if (w.x == 40 && w.width == 500 && w.y + w.height == 360)
            return w;
    return {};
}

const char *const kEmptyDocument =
    R"({"patcher":{"fileversion":1,"rect":[40,60,500,300],"title":"menu check","boxes":[],"lines":[]}})";

// The empty document run by the program, its window shown and painted.
class ProgramMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(d, nullptr);
        run.start();
        w = document_window(d);
        ASSERT_NE(w.id, 0u) << "no window: " << run.output();
        ASSERT_TRUE(wait_for("the window painted", [&] { return menu_bar_drawn(d, w); }));
    }

    DisplayConnection display;
    Display *const d = display.d;
    DocumentRun run{KRO_PROGRAM, kEmptyDocument};
    ShownWindow w{};
};

// File > MIDI Setup... chosen with a click opens its window beside the menu;
// the menu's place on the patcher shows the canvas again with the pointer
// resting on the item (the server's request to paint there alone would wait
// for the next pointer motion).
TEST_F(ProgramMenus, AMenuChosenWithAClickLeavesNoPixelsBehind)
{

    // Where the File menu opens: the canvas left of the MIDI Setup window
    // (which opens at x 300), below the bar.
    const int rx = w.x + 5, ry = w.y + 30, rw = 200, rh = 240;
    const std::vector<unsigned long> canvas = pixels(d, rx, ry, rw, rh);
    ASSERT_FALSE(canvas.empty());

    // A machine busy with other tests can lose the click on the item: the
    // menu is opened and the item clicked again, up to three times.
    auto closed = [&] { return differing(pixels(d, rx, ry, rw, rh), canvas) == 0; };
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; attempt++) {
        // "File" on the bar, clicked again if the busy server lost the click.
        ASSERT_TRUE(click_until(d, w.x + 24, w.y + 12, "the File menu open",
                                [&] { return differing(pixels(d, rx, ry, rw, rh), canvas) > 500; }))
            << "the File menu did not open";
        // A menu takes the release of a click only some time after it opened.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        click_at(d, w.x + 70, w.y + 211);  // "MIDI Setup...", the 8th item
        chosen = !wait_for_titled(d, "MIDI Setup", kRetryMs).empty();
        if (!chosen && !wait_for("the menu closed", closed, 2000)) {
            click_at(d, w.x + 400, w.y + 250);  // the canvas beside the menu, which ends it
            EXPECT_TRUE(wait_for("the menu closed", closed));
        }
    }
    ASSERT_TRUE(chosen) << "MIDI Setup did not open: " << run.output();

    // From here on the pointer stays where it is.
    const bool clean = wait_for("the menu's place painted again", closed);
    if (!clean)
        save_screen(d, "/tmp/kro_menu_left_behind.png");
    EXPECT_TRUE(clean) << differing(pixels(d, rx, ry, rw, rh), canvas)
                       << " pixels of the closed menu are still shown (see /tmp/kro_menu_left_behind.png)";
}

// The first shown window other than the document's and the console (shown
// at start-up): an open menu, or an empty id after ms.
ShownWindow open_menu(Display *d, Window document, int ms)
{
    ShownWindow menu{};
    EXPECT_TRUE(wait_for(
        "an open menu",
        [&] {
            for (const ShownWindow &s : shown_windows(d))
                if (s.id != document && s.height > 40 && s.title != "Kro")
                    menu = s;
            return menu.id != 0;
        },
        ms));
    return menu;
}

// The most rows in a row whose pixels, away from the sides, are all alike.
int longest_blank_run(Display *d, const ShownWindow &m)
{
    XImage *image = XGetImage(d, DefaultRootWindow(d), m.x, m.y, unsigned(m.width), unsigned(m.height), AllPlanes,
                              ZPixmap);
    if (!image)
        return m.height;
    int run = 0, longest = 0;
    for (int y = 3; y < m.height - 3; y++) {
        bool alike = true;
        for (int x = 12; x < m.width - 12 && alike; x++)
            alike = rgb_at(image, x, y) == rgb_at(image, 12, y);
        run = alike ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    XDestroyImage(image);
    return longest;
}

// Items of 22 rows leave at most a dozen alike between their texts, and a
// separator (a line alike too) about 20; one empty item would add its 22,
// and the colour items without text once left 374.
TEST_F(ProgramMenus, TheEditMenuHasNoBlankRows)
{
    ShownWindow menu{};
    for (int attempt = 0; attempt < 3 && !menu.id; attempt++) {
        click_at(d, w.x + 74, w.y + 12);  // "Edit" on the bar
        menu = open_menu(d, w.id, kRetryMs);
    }
    ASSERT_NE(menu.id, 0u) << "the Edit menu did not open";
    int blank = 0;
    EXPECT_TRUE(wait_for("the Edit menu drawn", [&] { return (blank = longest_blank_run(d, menu)) < 30; }));
    if (blank >= 30)
        save_screen(d, "/tmp/kro_edit_menu.png");
    EXPECT_LT(blank, 30) << "rows without anything in the Edit menu (see /tmp/kro_edit_menu.png)";
    click_at(d, w.x + 400, w.y + 250);  // the canvas beside the menu ends it
}

// Iconifying is the window manager's work: the program asks it with the
// message WM_CHANGE_STATE (IconicState) to the root window, which a client
// watching the root's substructure sees even with no manager running.
TEST_F(ProgramMenus, MinimizeAllAsksForTheWindowToBeIconified)
{
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    const Atom change_state = XInternAtom(d, "WM_CHANGE_STATE", False);
    auto asked = [&] {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && e.xclient.message_type == change_state && e.xclient.window == w.id &&
                e.xclient.data.l[0] == IconicState)
                return true;
        }
        return false;
    };
    // A busy machine may lose the click on the title or on the item: the
    // title is clicked again (which also closes a menu that opened late).
    bool iconified = false, opened = false;
    for (int attempt = 0; attempt < 6 && !iconified; attempt++) {
        click_at(d, w.x + 338, w.y + 12);  // "Window" on the bar
        if (!open_menu(d, w.id, kRetryMs).id)
            continue;
        opened = true;
        // A menu takes the release of a click only some time after it opened.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        click_at(d, w.x + 375, w.y + 91);  // "Minimize All", after a separator
        iconified = wait_for("a request to iconify the window", asked, kRetryMs);
    }
    ASSERT_TRUE(opened) << "the Window menu did not open";
    EXPECT_TRUE(iconified) << "no request to iconify the window: " << run.output();
}

// Two documents, "afront" opened over "zback".
std::string titled_document(const char *title, const char *rect)
{
    return std::string(R"({"patcher":{"fileversion":1,"rect":[)") + rect + R"(],"title":")" + title +
           R"(","boxes":[],"lines":[]}})";
}

// Window > zback, the last item of the menu (the windows listed by name),
// chosen with the arrow key and Return: zback becomes the active window, its
// menu bar drawn dark and afront's greyed, and the program goes on.
TEST(ProgramWindowMenu, AWindowChosenByNameBecomesTheActiveOne)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, titled_document("zback", "40,60,640,300"));
    const std::string front = run.dir.file("afront.kropat");
    std::ofstream(front) << titled_document("afront", "140,160,640,300");
    run.start({front});
    std::vector<ShownWindow> back = wait_for_titled(d, "zback"), top = wait_for_titled(d, "afront");
    ASSERT_EQ(back.size(), 1u) << run.output();
    ASSERT_EQ(top.size(), 1u) << run.output();
    ASSERT_TRUE(wait_for("afront active", [&] { return menu_bar_active(d, top[0]) && !menu_bar_active(d, back[0]); }))
        << "afront, opened last, is not the active window";

    // Where the Window menu opens below its title on afront's bar.
    const int mx = top[0].x + 280, my = top[0].y + 30, mw = 180, mh = 150;
    const std::vector<unsigned long> canvas = pixels(d, mx, my, mw, mh);
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; attempt++) {  // a busy machine may lose the click
        click_at(d, top[0].x + 337, top[0].y + 12);  // "Window"
        if (!wait_for("the Window menu open", [&] { return differing(pixels(d, mx, my, mw, mh), canvas) > 500; },
                      kRetryMs))
            continue;
        // The open menu handles the keys in order: Return chooses what Up
        // highlighted.
        press_keys(d, {XK_Up});  // the last item
        press_keys(d, {XK_Return});
        chosen = wait_for("zback active", [&] { return menu_bar_active(d, back[0]) && !menu_bar_active(d, top[0]); },
                          kRetryMs);
    }
    EXPECT_TRUE(chosen) << "zback did not become the active window: " << run.output();
    EXPECT_EQ(run.wait_exit(100), -1) << "the program ended: " << run.output();
}

// A box at the left and one far to the right: the window scrolls sideways.
const char *const kWideDocument = R"({"patcher":{"fileversion":1,"rect":[40,60,500,300],"title":"wheel check","boxes":[
  {"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","numinlets":1,"numoutlets":1,"patching_rect":[20,20,80,22]}},
  {"box":{"id":"obj-2","kroclass":"newobj","text":"print far","numinlets":1,"numoutlets":0,"patching_rect":[1400,20,80,22]}}],
  "lines":[]}})";

TEST(ProgramWheel, ButtonsSevenAndSixScrollTheWindowRightAndBack)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, kWideDocument);
    run.start();
    const ShownWindow w = document_window(d);
    ASSERT_NE(w.id, 0u) << "no window: " << run.output();
    ASSERT_TRUE(wait_for("the window painted", [&] { return menu_bar_drawn(d, w); }));

    unsigned long bg = pixel_at(d, 40 + 250, 60 + 150);
    // The drawn pixels inside the loadbang box (20 20 80 22, inset by 3).
    auto box_drawn = [&] {
        int drawn = 0;
        for (unsigned long p : pixels(d, 40 + 23, 60 + 23, 74, 16))
            drawn += p != bg;
        return drawn;
    };
    ASSERT_TRUE(wait_for("the box drawn", [&] {
        bg = pixel_at(d, 40 + 250, 60 + 150);
        return box_drawn() > 10;
    })) << "the box is not drawn";

    auto wheel = [&](unsigned button) {
        XTestFakeMotionEvent(d, -1, 40 + 250, 60 + 150, 0);
        for (int i = 0; i < 3; i++) {
            XTestFakeButtonEvent(d, button, True, 0);
            XTestFakeButtonEvent(d, button, False, 0);
            XFlush(d);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    };
    wheel(7);  // right: the box leaves the view on the left
    EXPECT_TRUE(wait_for("the box scrolled out", [&] { return box_drawn() == 0; })) << "button 7 did not scroll right";
    wheel(6);  // left: back to the start
    EXPECT_TRUE(wait_for("the box scrolled back", [&] { return box_drawn() > 10; })) << "button 6 did not scroll back";
}

}  // namespace
