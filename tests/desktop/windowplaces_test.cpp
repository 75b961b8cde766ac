// windowplaces_test.cpp - the program's windows under a window manager that
// frames them (openbox): a window comes back where it was, to the pixel, in
// the next session (the console, from its saved place).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "support/desktop.h"
#include "support/program.h"
#include "support/tempdir.h"
#include "support/xinput.h"

using namespace kro_test;

namespace {

// Quits the program through its console's Ctrl+Q, the console active.
void quit_from(Display *d, const ShownWindow &console, ChildProgram &program)
{
    activate(d, console.id);
    ASSERT_TRUE(wait_for("the console to become active", [&] { return active_window(d) == console.id; }));
    // A busy machine may lose a chord typed as the window became active:
    // it is typed again, as a user would.
    int status = -1;
    for (int attempt = 0; attempt < 3 && status < 0; attempt++) {
        press_keys(d, {XK_Control_L, XK_q});
        status = program.wait_exit(10000);
    }
    ASSERT_GE(status, 0) << "waited 30 s for Ctrl+Q to end the program";
}

TEST(WindowPlaces, TheConsoleComesBackAtItsPlaceInEveryNewSession)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    TempDir home;
    ShownWindow first{};
    for (int session = 0; session < 3; session++) {
        SCOPED_TRACE("session " + std::to_string(session + 1));
        ChildProgram program(KRO_PROGRAM, {}, home.file("stdout.txt"), home.path);
        std::vector<ShownWindow> console = wait_for_client(d, "Kro", 30000);
        ASSERT_EQ(console.size(), 1u) << read_file(home.file("stdout.txt"));
        if (session == 0) {
            ASSERT_TRUE(wait_for_frame(d, console[0].id, 10000)) << "waited for the console's frame";
            first = client_windows(d, "Kro").at(0);
        } else {
            EXPECT_TRUE(wait_for("the console back at its place", [&] {
                console = client_windows(d, "Kro");
                return console.size() == 1 && console[0].x == first.x && console[0].y == first.y;
            })) << "the console came back at " << console.at(0).x << "," << console.at(0).y << ", not at " << first.x
                << "," << first.y;
        }
        ASSERT_NO_FATAL_FAILURE(quit_from(d, client_windows(d, "Kro").at(0), program));
    }
}

}  // namespace
