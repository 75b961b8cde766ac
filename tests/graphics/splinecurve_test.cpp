// splinecurve_test.cpp - the B-spline curves under a sketch's strokes:
// sampling of spans and their dimensions.
#include <gtest/gtest.h>

#include "graphics/splinecurve.h"

namespace {

TEST(SplineCurve, ThreePointsGiveTwoSpansOfTwentyOneSamples)
{
    t_spline_curve *c = spline_curve_new(2, 3);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}}) {
        t_spline_curve_point p = spline_curve_point_new(2, nullptr);
        p.values = {x, y};
        c->points.push_back(p);
    }
    t_spline_curve_eval *e = spline_curve_evaluate(c, 20);
    ASSERT_NE(e, nullptr);
    const std::vector<double> &xs = e->values[0], &ys = e->values[1];
    ASSERT_EQ(xs.size(), 42u);
    EXPECT_EQ(xs[0], 0);
    EXPECT_EQ(ys[0], 0);
    EXPECT_EQ(xs[20], xs[21]);
    EXPECT_EQ(ys[20], ys[21]);
    EXPECT_NEAR(xs[41], 1, 1e-12);
    EXPECT_NEAR(ys[41], 1, 1e-12);
    spline_curve_eval_free(e);
    // A constant dimension has one value; no points and a varying dimension: no result.
    c->orders[1] = -1;
    e = spline_curve_evaluate(c, 0);
    EXPECT_EQ(e->values[1].size(), 1u);
    EXPECT_EQ(e->values[0].size(), 4u);  // density 0 counts as 1
    spline_curve_eval_free(e);
    c->points.clear();
    EXPECT_EQ(spline_curve_evaluate(c, 20), nullptr);
    spline_curve_free(c);
}

}  // namespace
