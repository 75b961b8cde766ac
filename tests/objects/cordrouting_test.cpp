// cordrouting_test.cpp - cords routed by the grid search between boxes:
// straight down, around a box across their line, past a panel around their
// source, and the bends of cords among many boxes of a seeded patcher.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../patcher/edit_fixture.h"
#include "patcher/jpatchline_internal.h"

using namespace kro_test;

namespace {

// Lays boxes out in a patcher, joins two with a cord, runs jpatchline_lineup and compares the
// midpoints the cord then holds. bends copies those points and bends_text turns them into one
// line, so that a whole route can be checked against a string. The routes depend on the boxes
// present when lineup runs, so a test that adds or frees a box must run it again.
class CordRouting : public EditTest {
protected:
    // The cord's midpoints as (x, y) pairs.
    static std::vector<t_pt> bends(t_jpatchline *l)
    {
        std::vector<t_pt> out;
        // A cord without midpoints may have no trail at all, which gives an empty list here.
        for (kro_int i = 0; l->trail && i < l->trail->count; i++)
            out.push_back(l->trail->points[i]);
        return out;
    }
    // The midpoints as text, "x,y x,y ...".
    static std::string bends_text(t_jpatchline *l)
    {
        std::string out;
        char one[64];
        for (t_pt p : bends(l)) {
            // %g leaves out trailing zeros, so 725.5 and 192 print just as they stand in the
            // expected strings.
            std::snprintf(one, sizeof one, "%s%g,%g", out.empty() ? "" : " ", p.x, p.y);
            out += one;
        }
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
    // The first multiple of 3 strictly below the outlet: a start at y = 62 gives 63, and a start
    // already on 63 gives 66.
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
    // Covers x from 60 to 200 and so lies across the straight way down from a to b.
    t_jbox *across = box(60, 150, 140, 40);
    t_jpatchline *l = cord(a, 0, b, 0);
    ASSERT_EQ(jpatchline_lineup(l), 0);
    std::vector<t_pt> got = bends(l);
    ASSERT_GE(got.size(), 3u);
    bool outside = false;  // some bend lies beside the box, clear of it
    for (t_pt p : got)
        outside |= p.x < 60 || p.x > 200;
    EXPECT_TRUE(outside);

    // The obstacle has to go first, or the route would still bend around it and the panel's effect
    // could not be seen.
    object_free(across);
    t_jbox *panel = box(50, 20, 200, 100);  // encloses the source box
    ASSERT_EQ(jpatchline_lineup(l), 0);
    // Two bends, as in the unobstructed case, show that a box enclosing the source does not count
    // as an obstacle.
    EXPECT_EQ(bends(l).size(), 2u);
    object_free(panel);
}

TEST_F(CordRouting, CordsAmongManyBoxesOfASeededPatcherTakeTheirKnownBends)
{
    uint32_t seed = 58;
    // The unsigned seed wraps on overflow, and the shift leaves at most 24 bits, so the conversion
    // to int is never negative and the remainder lies between 0 and n - 1.
    auto next = [&seed](int n) { return int((seed = seed * 1664525u + 1013904223u) >> 8) % n; };
    std::vector<t_jbox *> boxes;
    for (int i = 0; i < 90; i++)
        boxes.push_back(box(next(840), next(580), 60, 22));
    boxes.push_back(box(300, 200, 260, 160));  // a panel: an obstacle unless it holds an end
    const char *const expected[] = {
        "725.5,192 771,192 771,336 594,336 594,381 312.5,381",
        "192.5,270 147,270 147,354 198,354 198,477 157.5,477",
        "635.5,234 687,234 687,288 723,288 723,462 711,462 711,471 686.5,471",
        "116.5,177 423,177 423,186 564,186 564,201 573,201 573,273 622.5,273",
        "322.5,141 177,141 177,177 105,177 105,222 48,222 48,522 111,522 111,534 136.5,534",
        "532.5,375 723,375 723,240 696,240 696,201 709.5,201",
        "429.5,459 405,459 405,378 198,378 198,354 135.5,354",
        "570.5,327 636,327 636,336 777,336 777,147 798,147 798,123 820.5,123",
        "71.5,366 48,366 48,522 111,522 111,534 117,534 117,552 114.5,552",
        "516.5,477 504,477 504,381 765,381 765,390 786.5,390",
        "652.5,153 555,153 555,192 630.5,192",
        "445.5,183 291,183 291,177 126,177 126,222 168,222 168,246 308.5,246",
    };
    int i = 0;
    for (const char *known : expected) {
        SCOPED_TRACE(i);
        // The source is one of the 90 small boxes, while the destination is drawn from all 91 and
        // may be the panel. The draws continue the sequence that placed the boxes, so adding or
        // removing a call to next changes each later route.
        t_jbox *from = boxes[size_t(next(90))], *to = boxes[size_t(next(int(boxes.size())))];
        // A cord needs two different boxes. If both draws agree, the index is worked out from i
        // without another draw, so the sequence is not shifted; i = 2 would give box 15.
        if (from == to)
            to = boxes[(size_t(i) * 7 + 1) % boxes.size()];
        t_jpatchline *l = cord(from, 0, to, 0);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(jpatchline_lineup(l), 0);
        EXPECT_EQ(bends_text(l), known);
        i++;
    }
}

}  // namespace
