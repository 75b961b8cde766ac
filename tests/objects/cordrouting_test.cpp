// cordrouting_test.cpp - cords routed by the grid search between boxes:
// straight down, around a box across their line, and past a panel around
// their source.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../patcher/edit_fixture.h"

using namespace kro_test;

namespace {

class CordRouting : public EditTest {
protected:
    // The cord's midpoints as (x, y) pairs.
    static std::vector<t_pt> bends(t_jpatchline *l)
    {
        std::vector<t_pt> out;
        for (kro_int i = 0; l->trail && i < l->trail->count; i++)
            out.push_back(l->trail->points[i]);
        return out;
    }
};

TEST_F(CordRouting, AnOutletAboveItsInletRoutesStraightDownOnTheRowBelowTheOutlet)
{
    t_jbox *a = box(100, 40), *b = box(100, 200);
    t_jpatchline *l = cord(a, 0, b, 0);
    t_pt s{}, e{};
    jpatchline_startpoint(l, &s);
    jpatchline_endpoint(l, &e);
    ASSERT_EQ(jpatchline_lineup(l), 0);
    const double row = 3 * (std::floor(s.y / 3) + 1);
    std::vector<t_pt> got = bends(l);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].x, s.x);
    EXPECT_EQ(got[1].x, e.x);
    EXPECT_EQ(got[0].y, row);
    EXPECT_EQ(got[1].y, row);
}

TEST_F(CordRouting, ABoxAcrossTheLineIsPassedAroundButAPanelAroundTheSourceIsNot)
{
    t_jbox *a = box(100, 40), *b = box(100, 300);
    t_jbox *across = box(60, 150, 140, 40);
    t_jpatchline *l = cord(a, 0, b, 0);
    ASSERT_EQ(jpatchline_lineup(l), 0);
    std::vector<t_pt> got = bends(l);
    ASSERT_GE(got.size(), 3u);
    bool outside = false;  // some bend lies beside the box, clear of it
    for (t_pt p : got)
        outside |= p.x < 60 || p.x > 200;
    EXPECT_TRUE(outside);

    object_free(across);
    t_jbox *panel = box(50, 20, 200, 100);  // encloses the source box
    ASSERT_EQ(jpatchline_lineup(l), 0);
    EXPECT_EQ(bends(l).size(), 2u);
    object_free(panel);
}

}  // namespace
