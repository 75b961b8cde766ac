// shortcuts_test.cpp - the menus' keys in a window made active by the window
// manager's Alt+Tab (openbox), without a click in it: the Alt held for the
// switch is let go while the manager has the keyboard, and the program must
// not still count it down, in the window nor in a dialog it opens. Windows
// made active in quick turn must each draw their menu bar active once they
// have the keys.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/keysym.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/desktop.h"
#include "support/program.h"
#include "support/tempdir.h"
#include "support/xinput.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

std::string empty_document(const std::string &title, int x)
{
    return R"({"patcher":{"fileversion":1,"rect":[)" + std::to_string(x) + R"(,150,360,240],"title":")" + title +
           R"(","boxes":[],"lines":[]}})";
}

struct Case {
    const char *name;
    KeySym key;
    // Whether what the chord does in the window beta shows (the console is
    // w, the document beta's window).
    std::function<bool(Display *, const ShownWindow &console, const ShownWindow &beta)> done;
};

TEST(SwitchedWindowKeys, CtrlOAndCtrlMAndCtrlWActInTheWindowAltTabMadeActive)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    TempDir home;
    std::ofstream(home.file("alpha.kropat")) << empty_document("alpha", 60);
    std::ofstream(home.file("beta.kropat")) << empty_document("beta", 460);
    ChildProgram program(KRO_PROGRAM, {home.file("alpha.kropat"), home.file("beta.kropat")}, home.file("stdout.txt"),
                         home.path);

    const Case cases[] = {
        {"Ctrl+M", XK_m, [](Display *d, const ShownWindow &console, const ShownWindow &) {
             return active_window(d) == console.id;
         }},
        {"Ctrl+O", XK_o, [](Display *d, const ShownWindow &, const ShownWindow &) {
             return !client_windows(d, "Open").empty();
         }},
        {"Ctrl+W", XK_w, [](Display *d, const ShownWindow &, const ShownWindow &) {
             return client_windows(d, "beta").empty();
         }},
    };
    // Each window made active once: the window the manager made active as
    // the program started may not count as active in the program until it
    // is made active again.
    for (const char *title : {"Kro", "alpha", "beta"}) {
        ShownWindow w{};
        ASSERT_TRUE(take_keys(d, title, w)) << read_file(home.file("stdout.txt"));
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShownWindow alpha{}, beta{};
        const std::vector<ShownWindow> console = wait_for_client(d, "Kro", kWaitMs);
        ASSERT_EQ(console.size(), 1u) << read_file(home.file("stdout.txt"));
        // beta, then alpha, had the keys last: Alt+Tab goes from alpha to beta.
        // (alpha first: the manager may have made beta active at the start.)
        ASSERT_TRUE(take_keys(d, "alpha", alpha, true)) << read_file(home.file("stdout.txt"));
        ASSERT_TRUE(take_keys(d, "beta", beta, true));
        ASSERT_TRUE(take_keys(d, "alpha", alpha, true));
        ASSERT_TRUE(wait_for("beta's menu bar drawn inactive", [&] { return menu_bar_shown(d, "beta", false); }));

        ASSERT_TRUE(alt_tab(d));
        // The key goes to beta once the manager made it active and gave it
        // the keys, and the program took them (its bar drawn active).
        ASSERT_TRUE(wait_for_keys(d, beta.id, "beta after Alt+Tab")) << "shown: " << shown_titles(d);
        ASSERT_TRUE(wait_for("beta's menu bar drawn active", [&] { return menu_bar_shown(d, "beta", true); }));

        // Pressed again where a busy server lost it, as long as it did nothing.
        EXPECT_TRUE(act_until(std::string(c.name) + " to act in beta", [&] { press_keys(d, {XK_Control_L, c.key}); },
                              [&] { return c.done(d, console[0], beta); }))
            << "shown: " << shown_titles(d);
        // The dialog opened from the switched window takes its keys too: no
        // Alt is counted down in it (Escape would be Alt+Escape).
        if (!client_windows(d, "Open").empty()) {
            ShownWindow dialog{};
            ASSERT_TRUE(take_keys(d, "Open", dialog));
            ASSERT_TRUE(escape_closes(d, "Open")) << read_file(home.file("stdout.txt"));
        }
    }
}

}  // namespace
