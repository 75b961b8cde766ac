// menubar_test.cpp - the menu bar of a window the window manager (openbox)
// frames and makes active: the window stays where it was shown while the
// program repaints it after some rest (the toolkit then moves it again to
// its own place), and one click on a menu's title opens the menu, each time.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/keysym.h>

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
        ASSERT_TRUE(act_until("the File menu closed", [&] { press_keys(d, {XK_Escape}); },
                              [&] { return !popup_menu_over(d, w.x + 30, w.y + 40); }));
    }
}

}  // namespace
