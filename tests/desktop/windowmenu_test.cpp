// windowmenu_test.cpp - the Window menu under a window manager (openbox)
// that stacks and activates the windows: a document chosen by its name comes
// to the front of the manager's stack and becomes the active window, with
// the keys.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/desktop.h"
#include "support/program.h"
#include "support/tempdir.h"
#include "support/xinput.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

std::string titled_document(const std::string &title, const std::string &rect)
{
    return R"({"patcher":{"fileversion":1,"rect":[)" + rect + R"(],"title":")" + title + R"(","boxes":[],"lines":[]}})";
}

// The managed windows from the bottom of the manager's stack to the top.
std::vector<Window> stacking(Display *d)
{
    std::vector<Window> out;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False), 0, 1024, False,
                           XA_WINDOW, &type, &format, &n, &left, &data) == Success &&
        data)
        out.assign(reinterpret_cast<Window *>(data), reinterpret_cast<Window *>(data) + n);
    if (data)
        XFree(data);
    return out;
}

// Whether w is above other in the manager's stack.
bool above(Display *d, Window w, Window other)
{
    const std::vector<Window> stack = stacking(d);
    const auto a = std::find(stack.begin(), stack.end(), w), b = std::find(stack.begin(), stack.end(), other);
    return a != stack.end() && b != stack.end() && a > b;
}

// t1a and then t1b, on top of it, overlapping; Window > t1a in t1b's menu
// bar (the windows are listed by name, last in the menu, t1b below t1a).
TEST(ManagedWindowMenu, AWindowChosenByNameComesToTheFrontAndBecomesTheActiveOne)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, titled_document("t1a", "60,80,640,300"));
    const std::string second = run.dir.file("t1b.kropat");
    std::ofstream(second) << titled_document("t1b", "160,180,640,300");
    run.start({second});
    const std::vector<ShownWindow> first = wait_for_client(d, "t1a", kWaitMs);
    ASSERT_EQ(first.size(), 1u) << run.output();
    ASSERT_TRUE(wait_for_frame(d, first[0].id, kWaitMs));
    ShownWindow a = first[0], b{};
    ASSERT_TRUE(take_keys(d, "t1b", b, true)) << run.output();
    ASSERT_TRUE(wait_for("t1b above t1a", [&] { return above(d, b.id, a.id); }));
    save_screen(d, "/tmp/kro_windowmenu_before.png");

    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; attempt++) {  // a busy machine may lose the click
        ShownWindow front{};
        ASSERT_TRUE(take_keys(d, "t1b", front, true));
        click_at(d, front.x + 337, front.y + 12);  // "Window"
        if (!wait_for(
                "the Window menu open", [&] { return !unmanaged_windows(d).empty(); }, kRetryMs))
            continue;
        // The open menu handles the keys in order: Return chooses what Up
        // highlighted, the last item but one (t1a; t1b is the last).
        press_keys(d, {XK_Up});
        press_keys(d, {XK_Up});
        press_keys(d, {XK_Return});
        chosen = wait_for(
            "t1a above t1b", [&] { return above(d, a.id, b.id); }, kRetryMs);
    }
    save_screen(d, "/tmp/kro_windowmenu_after.png");
    ASSERT_TRUE(chosen) << "t1a did not come to the front of the manager's stack: " << run.output();
    EXPECT_TRUE(wait_for_keys(d, a.id, "t1a"));
    EXPECT_TRUE(wait_for("t1a's menu bar drawn active", [&] { return menu_bar_shown(d, "t1a", true); }));
    EXPECT_EQ(run.wait_exit(100), -1) << "the program ended: " << run.output();
}

}  // namespace
