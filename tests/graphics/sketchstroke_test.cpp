// sketchstroke_test.cpp - the strokes of a sketch: parameters, constant and
// varying dimensions, and ribbons drawn into the sketch (the curves under
// them: tests/graphics/splinecurve_test.cpp).
#include <gtest/gtest.h>

#include "sketch_support.h"
#include "graphics/sketchstroke.h"
#include "kro/class.h"

using namespace sketch_test;
using kro_test::flt;
using kro_test::lng;
using kro_test::sym;

namespace {

// Each test gets one sketch and sends it messages, then reads the stroke's state or the drawn
// pixels. The member order matters: creator_ is built before x, whose initializer calls sketch(),
// and TearDown frees x while creator_ still exists.
class Stroke : public ::testing::Test {
protected:
    void TearDown() override { object_free(x); }
    // Reads x->stroke afresh on each call, because "beginstroke" and "endstroke" change that
    // pointer; a result kept across them would go stale.
    t_sketch_stroke *stroke() { return sketch_stroke_cast(x->stroke); }
    kro_test::CreatorOrStandIn creator_;  // makes the sketch
    t_sketch *x = sketch();
};

TEST_F(Stroke, ParametersAreClampedAndKindsChosenByWord)
{
    send(x, "beginstroke", {sym("basic3d")});
    EXPECT_EQ(object_classname(x->stroke), gensym("sketch_stroke_line"));
    send(x, "beginstroke", {sym("basic2d")});
    EXPECT_EQ(object_classname(x->stroke), gensym("sketch_stroke_basic2d"));
    struct Case {
        Atoms params;
        kro_int order, segments;
    } cases[] = {
        {{sym("order"), lng(100)}, 64, 20},
        {{sym("order"), lng(0)}, 1, 20},
        {{sym("segments"), lng(0)}, 1, 1},
        {{sym("slices"), lng(7)}, 1, 7},
    };
    // The cases share one stroke, so values carry over: order 1 from the second case still holds
    // in the third and fourth, and 20 segments is what the stroke has before any case sets them.
    // "slices" writes the same field as "segments".
    for (Case &c : cases) {
        send(x, "strokeparam", c.params);
        EXPECT_EQ(stroke()->curve->orders[0], c.order);
        EXPECT_EQ(stroke()->curve->orders[STROKE2D_FILL], -1);  // constant dimensions stay constant
        EXPECT_EQ(stroke()->segments, c.segments);
    }
}

TEST_F(Stroke, AColourAfterPointsMakesTheColourVary)
{
    send(x, "beginstroke", {sym("basic2d")});
    send(x, "strokeparam", {sym("color"), flt(1), flt(0), flt(0)});
    EXPECT_EQ(stroke()->curve->orders[STROKE2D_FILL], -1);
    EXPECT_EQ(stroke()->current->values[STROKE2D_OUT], 1);  // the outline follows the fill
    send(x, "strokepoint", {flt(0), flt(0)});
    send(x, "strokepoint", {flt(1)});  // y kept
    EXPECT_EQ(stroke()->curve->points[1].values[1], 0);
    send(x, "strokeparam", {sym("color"), flt(0), flt(0), flt(1)});
    // Fill and fill + 3, the first and last colour components, leave -1 (constant) for order 3
    // together. The colour message adds no point of its own, so npoints stays 2.
    EXPECT_EQ(stroke()->curve->orders[STROKE2D_FILL], 3);
    EXPECT_EQ(stroke()->curve->orders[STROKE2D_FILL + 3], 3);
    EXPECT_EQ(stroke()->npoints, 2);
}

TEST_F(Stroke, ARibbonIsDrawnWhenTheStrokeEnds)
{
    send(x, "beginstroke", {sym("basic2d")});
    send(x, "strokeparam", {sym("scale"), flt(0.25)});
    send(x, "strokeparam", {sym("color"), flt(1), flt(0), flt(0)});
    send(x, "strokeparam", {sym("outline"), lng(0)});
    send(x, "strokepoint", {flt(-0.8), flt(0)});
    send(x, "strokepoint", {flt(0.8), flt(0)});
    EXPECT_EQ(ask(x, "getpixel", {lng(16), lng(16)}), (std::vector<float>{1, 1, 1, 1}));  // not drawn yet
    send(x, "endstroke");
    EXPECT_EQ(x->stroke, nullptr);
    const std::vector<float> centre = ask(x, "getpixel", {lng(16), lng(16)});
    EXPECT_NEAR(centre[0], 1, 2.0 / 255);
    EXPECT_NEAR(centre[1], 0, 2.0 / 255);
    // With 32 rows from y 1 down to -1, row 4 is near y 0.72, while a ribbon of scale 0.25 reaches
    // only 0.125 to each side of its axis.
    EXPECT_EQ(ask(x, "getpixel", {lng(16), lng(4)}), (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(Stroke, OutlinesAndVaryingColoursDrawPerSegment)
{
    object_method(x, gensym("nofsaa"), kro_word(1));
    send(x, "beginstroke", {sym("basic2d")});
    send(x, "strokeparam", {sym("scale"), flt(0.55)});
    // Once set, the outline colour no longer follows the fill: the edge must still be black after
    // the two "color" messages below.
    send(x, "strokeparam", {sym("outcolor"), flt(0), flt(0), flt(0)});
    send(x, "strokepoint", {flt(-0.8), flt(0)});
    send(x, "strokeparam", {sym("color"), flt(1), flt(0), flt(0)});
    send(x, "strokepoint", {flt(0), flt(0)});
    send(x, "strokeparam", {sym("color"), flt(0), flt(0), flt(1)});
    send(x, "strokepoint", {flt(0.8), flt(0)});
    send(x, "endstroke");
    // Columns 5 and 27 are near x -0.66 and 0.72. The colour blends along the curve, so only the
    // stronger component is checked, not exact values.
    const std::vector<float> left = ask(x, "getpixel", {lng(5), lng(16)});
    const std::vector<float> right = ask(x, "getpixel", {lng(27), lng(16)});
    EXPECT_GT(left[0], left[2]);
    EXPECT_GT(right[2], right[0]);
    // The outline: black along the top edge of the ribbon (y 0.275, row 11).
    const std::vector<float> edge = ask(x, "getpixel", {lng(16), lng(11)});
    EXPECT_LT(edge[0] + edge[1] + edge[2], 0.5f);
    EXPECT_EQ(ask(x, "getpixel", {lng(16), lng(9)}), (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(Stroke, ALineStrokeDrawsAStrip)
{
    object_method(x, gensym("nofsaa"), kro_word(1));
    send(x, "beginstroke");
    send(x, "strokeparam", {sym("color"), flt(0), flt(0), flt(1)});
    send(x, "strokeparam", {sym("scale"), flt(3)});  // ignored by lines
    for (float v : {-0.9f, 0.0f, 0.9f})
        send(x, "strokepoint", {flt(v), flt(0.53), flt(0)});
    send(x, "beginstroke");  // ends and draws the first
    // The strip runs at y 0.53, and (1 - 0.53) * 16 = 7.52 puts it in the middle of row 7. The
    // second stroke is still open when TearDown frees the sketch.
    const std::vector<float> p = ask(x, "getpixel", {lng(16), lng(7)});
    EXPECT_LT(p[0], 0.5f);
    EXPECT_GT(p[2], 0.9f);
}

}  // namespace
