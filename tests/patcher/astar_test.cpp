// astar_test.cpp - the grid search and cord routing: default step costs and
// heuristic, equal-cost frontier nodes taken newest first, point ids that
// never collide, the node bound, and cords routed straight down, around a
// box across their line, and past a panel around their source.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kro/astar.h"
#include "kro/sysmem.h"
#include "edit_fixture.h"

using namespace kro_test;

namespace {

struct Search {
    t_astar *a = astar_new(nullptr);
    ~Search() { object_free(a); }
};

TEST(AStar, DefaultCostsAndHeuristic)
{
    Search s;
    t_astarnode *from = astar_newnode(s.a, 0, 0);
    ASSERT_NE(from, nullptr);
    struct Case {
        kro_int x, y, cost;
    };
    for (const Case &k : {Case{1, 1, 14}, Case{1, 0, 10}, Case{0, 1, 10}, Case{2, 1, 30}, Case{0, 0, 0}})
        EXPECT_EQ(astar_movementcost(s.a, from, k.x, k.y, 0), k.cost) << k.x << ", " << k.y;
    s.a->goalx = 0;
    s.a->goaly = 0;
    EXPECT_EQ(astar_heuristiccost(s.a, 3, 4), 70);
    object_free(from);
}

TEST(AStar, EqualCostNodesAreTakenNewestFirst)
{
    Search s;
    t_astarnode *older = astar_newnode(s.a, 1, 0), *newer = astar_newnode(s.a, 2, 0), *dear = astar_newnode(s.a, 3, 0);
    older->f = newer->f = 20;
    dear->f = 30;
    ASSERT_EQ(astar_insertopennode(s.a, older), 0);
    ASSERT_EQ(astar_insertopennode(s.a, dear), 0);
    ASSERT_EQ(astar_insertopennode(s.a, newer), 0);
    EXPECT_EQ(astar_popnextopennode(s.a), newer);
    EXPECT_EQ(astar_popnextopennode(s.a), older);
    EXPECT_EQ(astar_insertclosednode(s.a, older), 0);
    EXPECT_EQ(astar_insertopennode(s.a, older), -1);  // closed points do not reopen
    EXPECT_EQ(astar_getclosednode(s.a, 1, 0), older);
    EXPECT_EQ(astar_popnextopennode(s.a), dear);
    EXPECT_EQ(astar_popnextopennode(s.a), nullptr);
    object_free(newer);
    object_free(dear);
}

TEST(AStar, PointIdsNeverCollide)
{
    EXPECT_NE(astar_getnodeid(-1, 0), astar_getnodeid(65535, 0));
    EXPECT_NE(astar_getnodeid(0, 1), astar_getnodeid(65536, 0));
    Search s;
    t_astarnode *a = astar_newnode(s.a, -1, 0);
    ASSERT_EQ(astar_insertclosednode(s.a, a), 0);
    EXPECT_EQ(astar_getclosednode(s.a, 65535, 0), nullptr);
}

TEST(AStar, APathFromStartToGoalAndABoundedSearchGivesUp)
{
    Search s;
    s.a->orthogonal = 1;
    ASSERT_EQ(astar_process(s.a, 0, 0, 3, 0), 0);
    kro_int n = 0;
    kro_int *points = nullptr;
    astar_getpath(s.a, &n, &points);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::vector<kro_int>(points, points + 8), (std::vector<kro_int>{0, 0, 1, 0, 2, 0, 3, 0}));
    sysmem_freeptr(points);

    Search bounded;
    bounded.a->maxnodes = 50;
    EXPECT_EQ(astar_process(bounded.a, 0, 0, 400, 400), -1);
    EXPECT_LE(bounded.a->nodecount, 50);
    astar_getpath(bounded.a, &n, &points);
    EXPECT_EQ(n, 0);
}

class Routing : public EditTest {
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

TEST_F(Routing, AnOutletAboveItsInletRoutesStraightDownOnTheRowBelowTheOutlet)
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

TEST_F(Routing, ABoxAcrossTheLineIsPassedAroundButAPanelAroundTheSourceIsNot)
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
