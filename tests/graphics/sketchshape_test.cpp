// sketchshape_test.cpp - the sketch's pen, shapes and text, drawn headless
// and read back.
#include <gtest/gtest.h>

#include "sketch_support.h"

using namespace sketch_test;
using kro_test::flt;
using kro_test::lng;
using kro_test::sym;

namespace {

// Draws shapes and text with a fresh 32 x 32 sketch per test, then checks pixels, GL state or the
// sketch's fields. The pen position in pos links many of the messages: moveto and move set it,
// circle and text draw from it, and tri, quad and linesegment leave it at their last point.
// Drawing starts black on white, so most pixel checks compare exactly with the two colours below.
// World -1..1 maps to 32 pixels with rows counting down, so one unit is 16 pixels.
const std::vector<float> k_white = {1, 1, 1, 1};
const std::vector<float> k_black = {0, 0, 0, 1};

class Shape : public ::testing::Test {
protected:
    void TearDown() override { object_free(x); }
    kro_test::CreatorOrStandIn creator_;  // makes the sketch
    // Declared after creator_ because members are initialised in that order and the sketch needs
    // the creator. TearDown frees it while creator_ still exists.
    t_sketch *x = sketch();
};

TEST_F(Shape, ACircleIsDrawnAtThePen)
{
    send(x, "moveto", {flt(0.5), flt(0), flt(0)});
    send(x, "circle", {flt(0.2)});
    EXPECT_EQ(ask(x, "getpixel", {lng(24), lng(16)}), k_black);
    EXPECT_EQ(ask(x, "getpixel", {lng(16), lng(16)}), k_white);
    send(x, "framecircle", {flt(0.2)});  // the outline alone leaves the middle
    send(x, "move", {flt(-1), flt(0), flt(0)});
    // move is relative: 0.5 - 1 = -0.5. This also shows that neither circle message shifted the
    // pen.
    EXPECT_FLOAT_EQ(x->pos[0], -0.5f);
}

TEST_F(Shape, SettingsAndTheirDefaults)
{
    send(x, "shapeslice", {lng(10)});
    EXPECT_EQ((std::vector<kro_int>(x->slices, x->slices + 4)), (std::vector<kro_int>{10, 10, 10, 10}));
    send(x, "shapeslice", {lng(6), lng(3)});
    // With two numbers the remaining pair takes the first one, giving 6 3 6 6; a single number
    // fills all four.
    EXPECT_EQ((std::vector<kro_int>(x->slices, x->slices + 4)), (std::vector<kro_int>{6, 3, 6, 6}));
    send(x, "shapeprim", {sym("triangle_strip")});
    // The word triangle_strip selects quad strips, so the name and the GL mode differ on purpose
    // in this check.
    EXPECT_EQ(x->shapeprim, GL_QUAD_STRIP);
    send(x, "shapeprim", {sym("tri_fan")});
    EXPECT_EQ(x->shapeprim, GL_TRIANGLE_FAN);
    send(x, "font", {sym("Sans Serif")});
    EXPECT_EQ(x->font, gensym("Geneva"));
    send(x, "textalign", {sym("right")});
    EXPECT_EQ(x->halign, gensym("right"));
    EXPECT_EQ(x->valign, gensym("bottom"));
}

TEST_F(Shape, TheRoundedPlaneClampsItsCornerRadius)
{
    // The radius 2 is cut down to fit half sizes of 1 and 0.5. The plane then spans rows 8..24:
    // pixel (31, 8) lies in its rounded-off corner and (16, 4) above it.
    send(x, "roundedplane", {flt(2), flt(1), flt(0.5)});
    EXPECT_EQ(ask(x, "getpixel", {lng(24), lng(16)}), k_black);
    EXPECT_EQ(ask(x, "getpixel", {lng(31), lng(8)}), k_white);  // cut off by the round end
    EXPECT_EQ(ask(x, "getpixel", {lng(16), lng(4)}), k_white);
}

TEST_F(Shape, TrianglesAndQuadsCarryNormalsAndMoveThePen)
{
    // The three points lie on one line, so they have no direction to face; the normal must come
    // out as zeros and not as a division by zero.
    send(x, "tri", {flt(0), flt(0), flt(0), flt(0.5), flt(0), flt(0), flt(1), flt(0), flt(0)});
    EXPECT_EQ(gl_floats(x, GL_CURRENT_NORMAL, 3), (std::vector<float>{0, 0, 0}));
    EXPECT_FLOAT_EQ(x->pos[0], 1);
    // The corners run counter-clockwise from (-1, -1), which gives a normal along +z. Pixel (8,
    // 24) is world (-0.5, -0.5), the middle of the quad.
    send(x, "quad", {flt(-1), flt(-1), flt(0), flt(0), flt(-1), flt(0), flt(0), flt(0), flt(0), flt(-1), flt(0),
                     flt(0)});
    EXPECT_EQ(gl_floats(x, GL_CURRENT_NORMAL, 3), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(ask(x, "getpixel", {lng(8), lng(24)}), k_black);
    send(x, "linesegment", {flt(0), flt(0), flt(0), flt(0.5), flt(0.25), flt(0)});
    EXPECT_FLOAT_EQ(x->pos[1], 0.25f);
}

TEST_F(Shape, ThreeDimensionalShapesDraw)
{
    send(x, "default3d");
    // Tubes and rings are turned to show their side.
    const std::pair<const char *, float> shapes[] = {
        {"sphere", 0}, {"cylinder", 90}, {"torus", 90}, {"cube", 0}, {"plane", 0}};
    for (auto [shape, turn] : shapes) {
        send(x, "shapeorient", {flt(turn), flt(0), flt(0)});
        send(x, "glclear");
        send(x, "glcolor", {flt(1), flt(0), flt(0)});
        send(x, shape, {flt(0.5)});
        const std::vector<float> p = ask(x, "getpixel", {lng(16), lng(16)});
        // Green is 1 in the white background and low on a red surface, so it tells the two apart
        // whatever the lighting does to the red.
        EXPECT_LT(p[1], 0.5f) << shape;  // lit red, not the white background
    }
}

TEST_F(Shape, TextInfoMeasuresInkPlusAMargin)
{
    send(x, "fontsize", {flt(12.7)});
    const std::vector<float> info = ask(x, "gettextinfo", {sym("Hello")});
    ASSERT_EQ(info.size(), 2u);
    EXPECT_GT(info[0], 20);
    // The reply is width, then height; a font size of 12.7 reports a height of 12.
    EXPECT_EQ(info[1], 12);
    EXPECT_EQ(ask(x, "gettextinfo", {sym("")})[0], 2);
    send(x, "font", {sym("")});
    EXPECT_EQ(ask(x, "gettextinfo", {sym("Hello")})[0], 2);
}

TEST_F(Shape, LeftTextMovesThePenAndDraws)
{
    // Without FSAA the pixels read below are the drawn ones and not averages of four.
    object_method(x, gensym("nofsaa"), kro_word(1));
    send(x, "fontsize", {flt(12)});
    const float width = ask(x, "gettextinfo", {sym("Hi")})[0];
    send(x, "moveto", {flt(-0.5), flt(-0.5), flt(0)});
    send(x, "text", {sym("Hi")});
    // The measured width is in pixels and the pen in world units, hence the division by 16.
    EXPECT_NEAR(x->pos[0], -0.5f + width / 16, 1e-3);
    int dark = 0;
    // The pen at (-0.5, -0.5) is pixel (8, 24), so the text is looked for in the ten rows above it
    // and across its measured width. Counting dark pixels avoids depending on exact glyph shapes.
    for (int yy = 14; yy < 24; ++yy)
        for (int xx = 8; xx < 8 + int(width); ++xx)
            dark += ask(x, "getpixel", {lng(xx), lng(yy)})[0] < 0.5f;
    EXPECT_GT(dark, 5);
    for (const char *align : {"right", "center"}) {
        send(x, "textalign", {sym(align)});
        // Read again on each pass, so each alignment is judged by its own text message.
        const float before = x->pos[0];
        send(x, "text", {sym("Hi")});
        EXPECT_NEAR(x->pos[0], before, 1e-3) << align;
    }
}

}  // namespace
