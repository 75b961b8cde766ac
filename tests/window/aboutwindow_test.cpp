// aboutwindow_test.cpp - the about window on the private X server. In the
// program: a document sends "about" to "kro" twice and one window shows,
// centred on the screen, with the program's picture under the grey version
// text. In this process: showing twice keeps one patcher; closing the
// window forgets it and the next show builds a new one at the centre.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/aboutwindow.h"
#include "app/appinfo.h"
#include "editor/canvas_fixture.h"
#include "kro/jpatcher_accessors.h"
#include "kro/textfield.h"
#include "support/patcherwindow.h"
#include "support/program.h"
#include "support/xscreen.h"
#include "patcher/textfield_internal.h"
#include "shell/jwind_internal.h"

using namespace kro_test;

namespace {

// The room's program starts its private X server once (patcherwindow_test.cpp).

// Pixels in a part of the image whose colour is near r, g, b (within 24).
int count_near(XImage *image, int left, int top, int right, int bottom, int r, int g, int b)
{
    int n = 0;
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++) {
            const unsigned long p = rgb_at(image, x, y);
            n += std::abs(int((p >> 16) & 255) - r) <= 24 && std::abs(int((p >> 8) & 255) - g) <= 24 &&
                         std::abs(int(p & 255) - b) <= 24
                     ? 1
                     : 0;
        }
    return n;
}

TEST(AboutWindow, TheAboutCommandShowsOneCentredWindowWithThePictureAndTheVersion)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, document_sending_kro_twice("about", "20,600,200,120"));
    run.start();
    ASSERT_TRUE(run.started());
    std::vector<ShownWindow> about = wait_for_titled(d, " ");
    ASSERT_EQ(about.size(), 1u) << "one window titled with a space: " << run.output();
    // The content is 570 x 486, centred on the screen; a menu bar of the
    // frame may stand above it.
    const int screen_w = DisplayWidth(d, DefaultScreen(d)), screen_h = DisplayHeight(d, DefaultScreen(d));
    const int left = screen_w / 2 - 285, top = screen_h / 2 - 243;
    // The window is read once it is at its place with its picture drawn.
    EXPECT_TRUE(wait_for("the about window painted at the centre", [&] {
        about = titled(d, " ");
        if (about.size() != 1 || about[0].x != left || about[0].y + about[0].height != top + 486)
            return false;
        XImage *image = XGetImage(d, DefaultRootWindow(d), left, top, 570, 486, AllPlanes, ZPixmap);
        if (!image)
            return false;
        const bool drawn = count_near(image, 150, 140, 420, 230, 240, 192, 96) > 500 &&
                           count_near(image, 5, 5, 120, 22, 204, 204, 204) > 10;
        XDestroyImage(image);
        return drawn;
    }));
    ASSERT_EQ(about.size(), 1u) << "the second \"about\" showed the same window";
    const ShownWindow &w = about[0];
    EXPECT_EQ(w.x, left);
    EXPECT_EQ(w.width, 570);
    EXPECT_EQ(w.y + w.height, top + 486);
    save_screen(d, "/tmp/kro_aboutwindow.png", w.x, w.y, w.width, w.height);

    XImage *image = XGetImage(d, DefaultRootWindow(d), left, top, 570, 486, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // The picture: its dark blue ground at the bottom corners, its golden
    // name in the middle.
    EXPECT_GT(count_near(image, 0, 476, 10, 486, 11, 42, 74), 50) << "the picture's ground";
    EXPECT_GT(count_near(image, 560, 476, 570, 486, 11, 42, 74), 50);
    EXPECT_GT(count_near(image, 150, 140, 420, 230, 240, 192, 96), 500) << "the picture's title";
    // The version text: light grey over the picture at the top left, nothing
    // like it further right on that line.
    EXPECT_GT(count_near(image, 5, 5, 120, 22, 204, 204, 204), 10) << "the version text";
    EXPECT_EQ(count_near(image, 300, 5, 560, 22, 204, 204, 204), 0);
    XDestroyImage(image);
}

KroTopLevelWindow *about_window() { return patcher_window(sysabout_getpatcher()); }

class AboutWindowHere : public CanvasTest {
protected:
    void TearDown() override
    {
        if (KroTopLevelWindow *w = about_window())
            jwind_close(w->getJWind());
        pump_with_queue(50);
        CanvasTest::TearDown();
    }
};

TEST_F(AboutWindowHere, ShowingTwiceKeepsOneWindowAndClosingItBuildsANewOneNextTime)
{
    t_object *about = sysabout_show(0);
    ASSERT_NE(about, nullptr);
    (void)pump_with_queue_for("the about window shown", [] { return about_window() && about_window()->isVisible(); });
    t_object *p = sysabout_getpatcher();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sysabout_show(0), about);
    EXPECT_EQ(sysabout_getpatcher(), p);
    KroTopLevelWindow *w = about_window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->getName(), " ");
    EXPECT_FALSE(w->isResizable());
    EXPECT_EQ(object_attr_getlong(p, gensym("locked")), 1);
    // The version comment and the picture box.
    t_object *comment = nullptr, *picture = nullptr;
    for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
        (object_classname(b) == gensym("fpic") ? picture : comment) = b;
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(object_classname(comment), gensym("comment"));
    char version[256];
    sysabout_getversion(version);
    const char *text = nullptr;
    uint32_t size = 0;
    textfield_gettextptr(reinterpret_cast<t_textfield *>(jbox_get_textfield(comment)), &text, &size);
    EXPECT_STREQ(text, version);
    EXPECT_EQ(object_attr_getsym(picture, gensym("pic")), gensym("kro5about.png"));
    EXPECT_EQ(object_attr_getlong(picture, gensym("autofit")), 1);

    const juce::Rectangle<int> shown = w->getContentRect();
    jwind_close(w->getJWind());
    (void)pump_with_queue_for("the about window's patcher gone", [] { return sysabout_getpatcher() == nullptr; });
    EXPECT_EQ(sysabout_getpatcher(), nullptr);

    EXPECT_EQ(sysabout_show(0), about);
    (void)pump_with_queue_for("the about window shown again", [] { return about_window() != nullptr; });
    ASSERT_NE(sysabout_getpatcher(), nullptr);
    ASSERT_NE(about_window(), nullptr);
    EXPECT_EQ(about_window()->getContentRect(), shown) << "at the centre again";
    EXPECT_EQ(shown.getWidth(), 570);
    EXPECT_EQ(shown.getHeight(), 486);
}

}  // namespace
