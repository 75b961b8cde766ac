// parameterwindow_test.cpp - the Parameter Objects window as the program shows
// it on a private X server: a document switches two param_tester objects into
// parameter mode at load and, one queue turn later (a subpatcher's closebang
// through pcontrol), sends "dblclick" to one of them twice: one window titled
// "Parameter Objects" opens at the remembered rectangle, with two rows whose
// names show whole.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program.h"
#include "support/tempdir.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

// The room's program starts its private X server once (patcherwindow_test.cpp).

// loadbang -> t b b b: parameter mode on for both testers; pcontrol opens and
// closes the subpatcher, whose closebang sends pdbl: "dblclick" twice.
const char *const kDocument = R"({"patcher":{"fileversion":1,"rect":[900,600,300,200],"boxes":[
  {"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","numinlets":1,"numoutlets":1,"patching_rect":[10,10,60,22]}},
  {"box":{"id":"obj-2","kroclass":"newobj","text":"t b b b","numinlets":1,"numoutlets":3,"patching_rect":[10,40,60,22]}},
  {"box":{"id":"obj-3","kroclass":"newobj","text":"if 1 then parameter_enable 1","numinlets":1,"numoutlets":1,"patching_rect":[150,70,160,22]}},
  {"box":{"id":"obj-4","kroclass":"newobj","text":"param_tester","numinlets":1,"numoutlets":0,"patching_rect":[150,110,80,22]}},
  {"box":{"id":"obj-5","kroclass":"newobj","text":"param_tester","numinlets":1,"numoutlets":0,"patching_rect":[250,110,80,22]}},
  {"box":{"id":"obj-6","kroclass":"newobj","text":"t close","numinlets":1,"numoutlets":1,"patching_rect":[10,70,50,22]}},
  {"box":{"id":"obj-7","kroclass":"newobj","text":"t open","numinlets":1,"numoutlets":1,"patching_rect":[70,70,50,22]}},
  {"box":{"id":"obj-8","kroclass":"newobj","text":"pcontrol","numinlets":1,"numoutlets":1,"patching_rect":[10,110,60,22]}},
  {"box":{"id":"obj-9","kroclass":"newobj","text":"p sub","numinlets":1,"numoutlets":0,"patching_rect":[10,140,60,22],
    "patcher":{"fileversion":1,"rect":[480,120,200,120],"boxes":[
      {"box":{"id":"obj-1","kroclass":"inlet","text":"inlet","patching_rect":[10,10,30,22]}},
      {"box":{"id":"obj-2","kroclass":"newobj","text":"closebang","patching_rect":[10,40,80,22]}},
      {"box":{"id":"obj-3","kroclass":"newobj","text":"s pdbl","patching_rect":[10,70,80,22]}}],
     "lines":[{"patchline":{"source":["obj-2",0],"destination":["obj-3",0]}}]}}},
  {"box":{"id":"obj-10","kroclass":"newobj","text":"r pdbl","numinlets":0,"numoutlets":1,"patching_rect":[150,150,60,22]}},
  {"box":{"id":"obj-11","kroclass":"newobj","text":"t dblclick dblclick","numinlets":1,"numoutlets":2,"patching_rect":[150,175,120,22]}}],
  "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}},
           {"patchline":{"source":["obj-2",2],"destination":["obj-3",0]}},
           {"patchline":{"source":["obj-3",0],"destination":["obj-4",0]}},
           {"patchline":{"source":["obj-3",0],"destination":["obj-5",0]}},
           {"patchline":{"source":["obj-2",1],"destination":["obj-7",0]}},
           {"patchline":{"source":["obj-2",0],"destination":["obj-6",0]}},
           {"patchline":{"source":["obj-7",0],"destination":["obj-8",0]}},
           {"patchline":{"source":["obj-6",0],"destination":["obj-8",0]}},
           {"patchline":{"source":["obj-8",0],"destination":["obj-9",0]}},
           {"patchline":{"source":["obj-10",0],"destination":["obj-11",0]}},
           {"patchline":{"source":["obj-11",0],"destination":["obj-4",0]}},
           {"patchline":{"source":["obj-11",1],"destination":["obj-4",0]}}]}})";

TEST(ParameterWindow, DoubleClicksOpenOneWindowWithARowPerParameter)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, kDocument);
    run.start();
    ASSERT_TRUE(run.started());
    std::vector<ShownWindow> shown = wait_for_titled(d, "Parameter Objects");
    ASSERT_EQ(shown.size(), 1u) << "one window titled Parameter Objects";
    // The window is shown, then put at its place: it is read once there.
    EXPECT_TRUE(wait_for("the Parameter Objects window at 100,100 700x300", [&] {
        shown = titled(d, "Parameter Objects");
        return shown.size() == 1 && shown[0].x == 100 && shown[0].width == 700 && shown[0].y + shown[0].height == 400;
    }));
    ASSERT_EQ(shown.size(), 1u) << "the second dblclick opened no other window";
    const ShownWindow &w = shown[0];
    EXPECT_EQ(w.x, 100);
    EXPECT_EQ(w.width, 700);
    EXPECT_EQ(w.y + w.height, 100 + 300);

    // Below the 22-pixel header, rows of 18 pixels: text in the Order and
    // Type cells of the first two rows, none in the third. A busy machine
    // paints late: the picture is taken again until it shows that.
    const int top = w.y + w.height - 300;
    int order[3] = {}, type[3] = {};
    EXPECT_TRUE(wait_for("the parameters' rows drawn", [&] {
        XImage *image = XGetImage(d, DefaultRootWindow(d), 100, top, 700, 300, AllPlanes, ZPixmap);
        if (!image)
            return false;
        for (int row = 0; row < 3; row++) {
            const int y0 = 22 + 18 * row + 2, y1 = 22 + 18 * (row + 1) - 2;
            order[row] = count_dark(image, y0, y1, 2, 45);
            type[row] = count_dark(image, y0, y1, 222, 262);
        }
        XDestroyImage(image);
        return order[0] > 5 && type[0] > 20 && order[1] > 5 && type[1] > 20 && order[2] + type[2] == 0;
    }));
    for (int row = 0; row < 2; row++) {
        EXPECT_GT(order[row], 5) << "row " << row << ": its order";
        EXPECT_GT(type[row], 20) << "row " << row << ": Float";
    }
    EXPECT_EQ(order[2] + type[2], 0) << "no third row";

    // The first row's name, "param_tester", shows its descenders (the p's
    // tail, the underscore) below the baseline of the order's digit.
    XImage *image = XGetImage(d, DefaultRootWindow(d), 100, top, 700, 300, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    auto lowest_dark = [&](int left, int right) {
        int lowest = -1;
        for (int y = 22; y < 40; y++)
            if (count_dark(image, y, y + 1, left, right) > 0)
                lowest = y;
        return lowest;
    };
    const int digit = lowest_dark(2, 45), name = lowest_dark(52, 165);
    XDestroyImage(image);
    EXPECT_GE(name, digit + 2) << "the name's descenders are cut off";
}

}  // namespace
