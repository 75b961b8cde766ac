// windowplaces_test.cpp - the program's windows under a window manager that
// frames them (openbox): the console, never moved, comes back where it was to
// the pixel in each new session, and the place it saves neither moves nor
// grows; a document's window that its document has rebuilt (a new native
// window for other title-bar buttons or none to grow by) stays where it
// stood to the pixel, asks the manager for static gravity, and lands where
// it is moved from then on.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/Xutil.h>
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

// A document whose content stands at 300,250 (360 by 200), and whose keys
// make its thispatcher change its window: n "window flags nogrow" and g
// "window flags grow" (each followed by "window exec", which rebuilds the
// native window), m "window size 400 320 760 520" and "window exec" (a move).
const char *const kRebuilding = R"({"patcher":{"fileversion":1,"rect":[300,250,360,200],"boxes":[
  {"box":{"id":"obj-1","kroclass":"newobj","text":"key","numinlets":0,"numoutlets":3,"patching_rect":[10,10,40,22]}},
  {"box":{"id":"obj-2","kroclass":"newobj","text":"sel 110 109 103","numinlets":1,"numoutlets":4,"patching_rect":[10,40,120,22]}},
  {"box":{"id":"obj-3","kroclass":"newobj","text":"t b b","numinlets":1,"numoutlets":2,"patching_rect":[10,70,40,22]}},
  {"box":{"id":"obj-4","kroclass":"newobj","text":"t b b","numinlets":1,"numoutlets":2,"patching_rect":[60,70,40,22]}},
  {"box":{"id":"obj-5","kroclass":"newobj","text":"t b b","numinlets":1,"numoutlets":2,"patching_rect":[110,70,40,22]}},
  {"box":{"id":"obj-6","kroclass":"newobj","text":"if 1 then window flags nogrow","numinlets":1,"numoutlets":1,"patching_rect":[160,70,190,22]}},
  {"box":{"id":"obj-7","kroclass":"newobj","text":"if 1 then window size 400 320 760 520","numinlets":1,"numoutlets":1,"patching_rect":[160,100,190,22]}},
  {"box":{"id":"obj-8","kroclass":"newobj","text":"if 1 then window flags grow","numinlets":1,"numoutlets":1,"patching_rect":[160,130,190,22]}},
  {"box":{"id":"obj-9","kroclass":"newobj","text":"if 1 then window exec","numinlets":1,"numoutlets":1,"patching_rect":[10,130,140,22]}},
  {"box":{"id":"obj-10","kroclass":"newobj","text":"thispatcher","numinlets":1,"numoutlets":2,"patching_rect":[10,165,80,22]}}],
  "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}},
           {"patchline":{"source":["obj-2",0],"destination":["obj-3",0]}},
           {"patchline":{"source":["obj-2",1],"destination":["obj-4",0]}},
           {"patchline":{"source":["obj-2",2],"destination":["obj-5",0]}},
           {"patchline":{"source":["obj-3",1],"destination":["obj-6",0]}},
           {"patchline":{"source":["obj-4",1],"destination":["obj-7",0]}},
           {"patchline":{"source":["obj-5",1],"destination":["obj-8",0]}},
           {"patchline":{"source":["obj-3",0],"destination":["obj-9",0]}},
           {"patchline":{"source":["obj-4",0],"destination":["obj-9",0]}},
           {"patchline":{"source":["obj-5",0],"destination":["obj-9",0]}},
           {"patchline":{"source":["obj-6",0],"destination":["obj-10",0]}},
           {"patchline":{"source":["obj-7",0],"destination":["obj-10",0]}},
           {"patchline":{"source":["obj-8",0],"destination":["obj-10",0]}},
           {"patchline":{"source":["obj-9",0],"destination":["obj-10",0]}}]}})";

// The gravity w asks of the manager in its size hints (north-west where it
// names none).
int gravity_of(Display *d, Window w)
{
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(d, w, &hints, &supplied) || !(hints.flags & PWinGravity))
        return NorthWestGravity;
    return hints.win_gravity;
}

TEST(WindowPlaces, AWindowItsDocumentRebuildsStaysAtItsPlaceToThePixelWithStaticGravityAndLandsWhereMoved)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, kRebuilding);
    run.start();
    ASSERT_TRUE(run.started());
    const std::string title = "document";
    // The window with its menu bar above the content.
    const struct {
        KeySym key;    // typed in the window (none: the window as first shown)
        bool rebuilt;  // a new native window, else a move
        int x, y;      // where the window then stands
        const char *what;
    } steps[] = {
        {0, false, 300, 250 - kMenuBarHeight, "shown"},
        {XK_n, true, 300, 250 - kMenuBarHeight, "rebuilt without its grow box"},
        {XK_m, false, 400, 320 - kMenuBarHeight, "moved"},
        {XK_g, true, 400, 320 - kMenuBarHeight, "rebuilt with its grow box again"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        ShownWindow w{};
        ASSERT_TRUE(take_keys(d, title, w, true)) << run.output();
        if (step.key) {
            const ShownWindow was = w;
            ASSERT_TRUE(act_until(step.what, [&] { press_keys(d, {step.key}); }, [&] {
                const std::vector<ShownWindow> all = client_windows(d, title);
                if (all.size() != 1)
                    return false;
                return step.rebuilt ? all[0].id != was.id : all[0].x != was.x || all[0].y != was.y;
            })) << run.output();
        }
        ASSERT_TRUE(wait_for("the window at " + std::to_string(step.x) + "," + std::to_string(step.y), [&] {
            const std::vector<ShownWindow> all = client_windows(d, title);
            if (all.size() != 1)
                return false;
            w = all[0];
            return w.x == step.x && w.y == step.y && w.width == 360 && w.height == 200 + kMenuBarHeight;
        })) << "at " << w.x << "," << w.y << " " << w.width << "x" << w.height;
        EXPECT_EQ(gravity_of(d, w.id), StaticGravity);
        if (step.key == XK_n)
            save_screen(d, "/tmp/kro_windowplaces_rebuilt.png", w.x - 20, w.y - 40, w.width + 40, w.height + 60);
    }
}

}  // namespace
