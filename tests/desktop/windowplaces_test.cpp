// windowplaces_test.cpp - the program's windows under a window manager that
// frames them (openbox): the console, never moved, comes back where it was to
// the pixel in each new session, and the place it saves neither moves nor
// grows.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/keysym.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/desktop.h"
#include "support/program.h"
#include "support/tempdir.h"
#include "support/xinput.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

// The console's rectangle in the preferences the program saved in home, or
// nothing while they hold none.
std::vector<double> saved_console_rect(const TempDir &home)
{
    const std::string prefs = read_file(home.path + "/.config/kroplay/kropreferences.kropref");
    const size_t key = prefs.find("\"krowindow_rect\"");
    const size_t open = prefs.find('[', key);
    if (key == std::string::npos || open == std::string::npos)
        return {};
    double r[4];
    if (std::sscanf(prefs.c_str() + open, "[ %lf , %lf , %lf , %lf ]", &r[0], &r[1], &r[2], &r[3]) != 4)
        return {};
    return {r[0], r[1], r[2], r[3]};
}

// The console once framed and painted: the program has moved it for the
// last time at its first paint.
::testing::AssertionResult console_settled(Display *d, ShownWindow &console)
{
    std::vector<ShownWindow> shown = wait_for_client(d, "Kro", kWaitMs);
    if (shown.size() != 1)
        return ::testing::AssertionFailure() << shown.size() << " consoles; shown: " << shown_titles(d);
    if (auto framed = wait_for_frame(d, shown[0].id, kWaitMs); !framed)
        return framed;
    return wait_for("the console painted", [&] {
        shown = client_windows(d, "Kro");
        if (shown.size() != 1 || !menu_bar_drawn(d, shown[0]))
            return false;
        console = shown[0];
        return true;
    });
}

// Quits the program through its console's Ctrl+Q, the console active; a
// chord lost by a busy server is typed again.
void quit_from_console(Display *d, ChildProgram &program)
{
    int status = -1;
    for (int attempt = 0; attempt < 3 && status < 0; attempt++) {
        ShownWindow console{};
        ASSERT_TRUE(take_keys(d, "Kro", console, true));
        press_keys(d, {XK_Control_L, XK_q});
        status = program.wait_exit(kRetryMs);
    }
    ASSERT_EQ(status, 0) << "Ctrl+Q did not end the program";
}

TEST(WindowPlaces, TheConsoleNeverMovedComesBackAtItsPlaceToThePixelInEveryNewSession)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    TempDir home;
    ShownWindow first{};
    std::vector<double> firstSaved;
    for (int session = 0; session < 3; session++) {
        SCOPED_TRACE("session " + std::to_string(session + 1));
        ChildProgram program(KRO_PROGRAM, {}, home.file("stdout.txt"), home.path);
        ShownWindow console{};
        ASSERT_TRUE(console_settled(d, console)) << read_file(home.file("stdout.txt"));
        if (session == 0) {
            first = console;
            save_screen(d, "/tmp/kro_windowplaces_console.png", console.x - 20, console.y - 40, console.width + 40,
                        console.height + 60);
        }
        EXPECT_EQ(console.x, first.x);
        EXPECT_EQ(console.y, first.y);
        EXPECT_EQ(console.width, first.width);
        EXPECT_EQ(console.height, first.height);
        ASSERT_NO_FATAL_FAILURE(quit_from_console(d, program));
        std::vector<double> saved;
        ASSERT_TRUE(wait_for("the console's place saved", [&] { return (saved = saved_console_rect(home)).size() == 4; }))
            << read_file(home.path + "/.config/kroplay/kropreferences.kropref");
        if (session == 0)
            firstSaved = saved;
        EXPECT_EQ(saved, firstSaved);
    }
}

}  // namespace
