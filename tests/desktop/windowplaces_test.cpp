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
[[maybe_unused]] void quit_from(Display *d, const ShownWindow &console, ChildProgram &program)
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

}  // namespace
