// astar_test.cpp - the grid search: default step costs and heuristic,
// equal-cost frontier nodes taken newest first, point ids that never collide
// and the node bound (cords routed through it: tests/objects/cordrouting_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kro/astar.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"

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

}  // namespace
