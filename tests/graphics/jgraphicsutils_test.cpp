// jgraphicsutils_test.cpp - placing a rectangle by a point and holding it on
// a given screen.
#include <gtest/gtest.h>

#include "kro/jgraphicsutils.h"
#include "graphics/jgraphicsutils_internal.h"

namespace {

TEST(RectPosition, CentredBelowThePointAndPulledInsideTheScreen)
{
    const t_rect screen = {0, 0, 800, 600};
    const t_rect ref = {100, 100, 50, 20};
    struct {
        double x, y;
        double want_x, want_y;
    } cases[] = {
        {300, 200, 260, 205},  // centred on x, 5 below y
        {10, 200, 10, 205},    // would cross the left edge: 10 in
        {790, 200, 710, 205},  // the right edge: ends 10 inside
        {300, 590, 260, 560},  // the bottom edge: ends 10 inside
    };
    for (auto &c : cases) {
        t_rect r = {0, 0, 80, 30};
        rect_positionrect_within(&ref, c.x, c.y, &r, RECT_CENTER_H | RECT_BELOW, 5, &screen);
        EXPECT_EQ(r.x, c.want_x) << c.x << "," << c.y;
        EXPECT_EQ(r.y, c.want_y) << c.x << "," << c.y;
        EXPECT_EQ(r.width, 80);
    }
}

TEST(RectPosition, MinusOneIsTheReferencesCentreAndAlignmentsFollowTheirOrder)
{
    const t_rect screen = {0, 0, 800, 600};
    const t_rect ref = {100, 100, 200, 100};
    t_rect r = {0, 0, 20, 10};
    rect_positionrect_within(&ref, -1, -1, &r, RECT_CENTER_H | RECT_CENTER_V, 0, &screen);
    EXPECT_EQ(r.x, 190);
    EXPECT_EQ(r.y, 145);
    rect_positionrect_within(&ref, 400, 400, &r, RECT_ALIGN_RIGHT | RECT_ALIGN_LEFT | RECT_ABOVE, 3, &screen);
    EXPECT_EQ(r.x, 100);  // left alignment comes after right
    EXPECT_EQ(r.y, 387);
    rect_positionrect_within(&ref, 400, 400, &r, RECT_LEFTOF | RECT_ALIGN_BOTTOM, 4, &screen);
    EXPECT_EQ(r.x, 376);
    EXPECT_EQ(r.y, 190);
}

}  // namespace
