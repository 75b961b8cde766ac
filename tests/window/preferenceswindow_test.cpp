// preferenceswindow_test.cpp - the Preferences window as the program shows
// it on a private X server: a document sends "preferences" to "kro" twice and
// gets one window at the "kro" object's rectangle, with the category tab
// across its top and rows in the object's two greys. (That "quit" then ends
// the program with status 0 is shown by tests/patchers/preferences_window.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program.h"
#include "support/tempdir.h"
#include "support/xinput.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

// The room's program starts its private X server once (patcherwindow_test.cpp).

TEST(PreferencesWindow, TwoPreferencesCommandsShowOneWindowAtTheKroRectangle)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, document_sending_kro_twice("preferences", "900,600,200,120"));
    run.start();
    ASSERT_TRUE(run.started());
    std::vector<ShownWindow> prefs = wait_for_titled(d, "Preferences");
    ASSERT_EQ(prefs.size(), 1u) << "one window titled Preferences";
    // The window is shown, then put at its place: the place is read once it
    // is there (or at the end of the wait).
    EXPECT_TRUE(wait_for("the Preferences window at 100,100 640x360", [&] {
        prefs = titled(d, "Preferences");
        return prefs.size() == 1 && prefs[0].x == 100 && prefs[0].width == 640 && prefs[0].y + prefs[0].height == 460;
    }));
    ASSERT_EQ(prefs.size(), 1u);
    const ShownWindow &w = prefs[0];
    // The content is the rectangle; a menu bar of the frame may stand above it.
    EXPECT_EQ(w.x, 100);
    EXPECT_EQ(w.width, 640);
    EXPECT_EQ(w.y + w.height, 100 + 360);
    EXPECT_LE(w.y, 100);

    // The tab strip's 22 pixels hold no row grey; below it the rows alternate
    // between 245 (0.96) and 227 (0.89). A busy machine paints late: the
    // picture is taken again until the rows show.
    int strip = 0, light = 0, dark = 0;
    EXPECT_TRUE(wait_for("the rows painted", [&] {
        XImage *image = XGetImage(d, DefaultRootWindow(d), 100, 100, 640, 360, AllPlanes, ZPixmap);
        if (!image)
            return false;
        strip = light = dark = 0;
        for (int x = 5; x < 635; x += 10) {
            for (int y = 2; y < 20; y += 3) {
                int g = grey_at(image, x, y);
                strip += g == 245 || g == 227 ? 1 : 0;
            }
            for (int y = 60; y < 350; y += 2) {
                int g = grey_at(image, x, y);
                light += std::abs(g - 245) <= 1 ? 1 : 0;
                dark += std::abs(g - 227) <= 1 ? 1 : 0;
            }
        }
        XDestroyImage(image);
        return light > 100 && dark > 100;
    }));
    EXPECT_EQ(strip, 0) << "the tab strip is not a row";
    EXPECT_GT(light, 100) << "rows of 245 grey";
    EXPECT_GT(dark, 100) << "rows of 227 grey";
}

// The font row's menu: a click on the value of the row "Default Font" (the
// fourteenth row of the "All" tab) pops up the font menu, and its first item,
// Show Fonts, opens the Fonts window aimed at the Preferences window.
TEST(PreferencesWindow, ShowFontsInTheDefaultFontRowsMenuOpensTheFontsWindow)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, document_sending_kro_twice("preferences", "900,600,200,120"));
    run.start();
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(wait_for_window(d, 100, 100, 640, 360));
    ASSERT_TRUE(wait_for("the rows painted", [&] { return painted(d, 100, 150, 640, 300); }));

    // Rows of 21 pixels start 55 below the content's top, under the tab strip
    // and the column header; the value column starts at x 440.
    const int cell_x = 100 + 485, cell_y = 100 + 55 + 13 * 21;
    // Show Fonts, the menu's first item, stands just below the cell: the
    // menu is the small window that comes over that point.
    const int item_x = cell_x - 60, item_y = cell_y + 23;
    auto menu_shown = [&] {
        for (const ShownWindow &w : shown_windows(d))
            if (w.width < 400 && item_x >= w.x && item_x < w.x + w.width && item_y >= w.y && item_y < w.y + w.height)
                return true;
        return false;
    };
    ASSERT_TRUE(click_until(d, cell_x, cell_y, "the font menu open", menu_shown));
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_TRUE(choose_item(d, item_x, item_y, opened, "the Fonts window open",
                            [&] { return !titled(d, "Fonts").empty(); }));
    EXPECT_EQ(run.output().find("bad ptr"), std::string::npos) << run.output();
}

}  // namespace
