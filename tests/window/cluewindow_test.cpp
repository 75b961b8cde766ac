// cluewindow_test.cpp - the clue window on the private X server: shown with
// the last clue (its kind's background, the headline above the text), at
// its place and size; closing keeps the place and turns the start-up
// preference off, except while quitting; "showclue" shows nothing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/document_fixture.h"
#include "kro/jclue.h"
#include "kro/jpatcher_accessors.h"
#include "reference/jclue_internal.h"
#include "support/patcherwindow.h"
#include "support/xscreen.h"
#include "patcher/jpatcherview_internal.h"
#include "shell/jwind_internal.h"

using namespace kro_test;

namespace {

// The program's X server is set up by patcherwindow_test.cpp.

t_object *kro() { return _common_symbols->s_kro->s_thing; }

// A patcher colour as the patcher keeps it: each component in single precision.
std::vector<double> single(std::vector<double> c)
{
    for (double &x : c)
        x = double(float(x));
    return c;
}

KroTopLevelWindow *clue_window() { return patcher_window(jcluewindow_getpatcher()); }

t_rect rect_of(t_object *box)
{
    t_rect r{};
    jbox_get_rect_for_view(box, jpatcher_get_firstview(jcluewindow_getpatcher()), &r);
    return r;
}

class ClueWindowTest : public DocumentTest {
protected:
    void TearDown() override
    {
        if (KroTopLevelWindow *w = clue_window())
            jwind_close(w->getJWind());
        pump_with_queue(50);
        object_attr_setlong(kro(), gensym("quitting"), 0);
        DocumentTest::TearDown();
    }
};

TEST_F(ClueWindowTest, ShowsTheLastClueAtItsPlaceAndClosingKeepsThePlaceAndTurnsStartupOff)
{
    object_method_typed(kro(), gensym("showclue"), 0, nullptr, nullptr);
    EXPECT_EQ(jcluewindow_getpatcher(), nullptr);

    jclue_writetext(1, "Head", "The text of the clue");
    jclue_show();
    pump_with_queue(300);
    KroTopLevelWindow *w = clue_window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->getName(), "Clue");
    EXPECT_EQ(w->getContentRect(), juce::Rectangle<int>(200, 200, 140, 300));
    EXPECT_EQ(g_clue_startupwind, 1);

    t_object *p = jcluewindow_getpatcher();
    double bg[4] = {};
    object_attr_getdouble_array(p, gensym("bgcolor"), 4, bg);
    EXPECT_EQ(std::vector<double>(bg, bg + 4), single({1.0, 227 / 255.0, 167 / 255.0, 1.0}));
    // The two comment boxes: the headline is the bold one.
    t_object *headbox = jpatcher_get_firstobject(p);
    ASSERT_NE(headbox, nullptr);
    t_object *textbox = jbox_get_nextobject(headbox);
    ASSERT_NE(textbox, nullptr);
    if (object_attr_getlong(headbox, gensym("fontface")) != 1)
        std::swap(headbox, textbox);
    EXPECT_EQ(object_classname(headbox), gensym("comment"));
    EXPECT_EQ(object_attr_getlong(headbox, gensym("fontface")), 1);
    const t_rect head = rect_of(headbox), text = rect_of(textbox);
    EXPECT_EQ(head.x, 0);
    EXPECT_EQ(head.width, 140);
    EXPECT_EQ(text.x, head.x);
    EXPECT_EQ(text.y, head.y + head.height + 2);
    EXPECT_EQ(text.width, head.width);

    // On the screen: the window's background is the clue's colour around
    // the boxes, which draw none of their own; the headline's dark pixels are
    // in its box. Kept as a picture to look at.
    pump_with_queue(200);
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    save_screen(d, "/tmp/kro_cluewindow.png", 200, 170, 140, 330);
    XImage *shot = XGetImage(d, DefaultRootWindow(d), 200, 200, 140, 300, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    const int body_y = int(text.y) + 100;  // below the text's one line
    for (auto [x, y] : {std::pair{130, 8}, std::pair{130, body_y}, std::pair{5, 290}})
        EXPECT_TRUE(near_colour(rgb_at(shot, x, y), 255, 227, 167))
            << std::hex << rgb_at(shot, x, y) << " at " << std::dec << x << " " << y << ": the user clue's colour";
    EXPECT_GT(count_dark(shot, 0, int(head.height), 0, 140), 0);
    XDestroyImage(shot);

    // A system clue turns the background back, on the screen too.
    jclue_writetext(0, "Other", "text");
    object_attr_getdouble_array(p, gensym("bgcolor"), 4, bg);
    EXPECT_EQ(std::vector<double>(bg, bg + 4), single({250 / 255.0, 1.0, 206 / 255.0, 1.0}));
    pump_with_queue(200);
    EXPECT_TRUE(near_colour(pixel_at(d, 200 + 130, 200 + body_y), 250, 255, 206))
        << std::hex << pixel_at(d, 200 + 130, 200 + body_y) << ": the system clue's colour";

    // Closing: the place is kept for the next window, start-up turned off.
    const t_rect moved{220, 230, 160, 280};
    patcherview_setrect(reinterpret_cast<t_patcherview *>(jpatcher_get_firstview(p)), &moved);
    pump_with_queue(100);
    jwind_close(w->getJWind());
    pump_with_queue(100);
    EXPECT_EQ(jcluewindow_getpatcher(), nullptr);
    const double *r = jclue_defrect();
    EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{220, 230, 160, 280}));
    EXPECT_EQ(g_clue_startupwind, 0);

    // The same close while quitting leaves the preference on.
    jclue_show();
    pump_with_queue(300);
    ASSERT_NE(clue_window(), nullptr);
    EXPECT_EQ(clue_window()->getContentRect(), juce::Rectangle<int>(220, 230, 160, 280));
    object_attr_setlong(kro(), gensym("quitting"), 1);
    jwind_close(clue_window()->getJWind());
    pump_with_queue(100);
    EXPECT_EQ(g_clue_startupwind, 1);
}

}  // namespace
