// astar_test.cpp - the grid search: default step costs and heuristic,
// equal-cost frontier nodes taken newest first, nodes taken out of the open
// set and put back, point ids that never collide, the node bound, and whole
// searches over a seeded field of obstacles checked step by step against a
// plain search written from the algorithm (cords routed through it:
// tests/objects/cordrouting_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "kro/astar.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "patcher/astar_internal.h"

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

TEST(AStar, ANodeTakenOutOfTheOpenSetIsNotTakenUnlessPutBack)
{
    Search s;
    t_astarnode *a = astar_newnode(s.a, 1, 0), *b = astar_newnode(s.a, 2, 0), *c = astar_newnode(s.a, 3, 0);
    a->f = 10, b->f = 20, c->f = 30;
    for (t_astarnode *n : {a, b, c})
        ASSERT_EQ(astar_insertopennode(s.a, n), 0);
    astar_removeopennode(s.a, a);
    EXPECT_EQ(astar_getopennode(s.a, 1, 0), nullptr);
    astar_removeopennode(s.a, c);
    c->f = 5;  // back at a lower cost: taken by its new f
    ASSERT_EQ(astar_insertopennode(s.a, c), 0);
    EXPECT_EQ(astar_popnextopennode(s.a), c);
    EXPECT_EQ(astar_popnextopennode(s.a), b);
    EXPECT_EQ(astar_popnextopennode(s.a), nullptr);
    a->f = 40;
    ASSERT_EQ(astar_insertopennode(s.a, a), 0);
    EXPECT_EQ(astar_popnextopennode(s.a), a);
    for (t_astarnode *n : {a, b, c})
        object_free(n);
}

TEST(AStar, ANodePutOutOfItsPointByAnotherStaysTheSearchsAndIsFreedOnce)
{
    Search s;
    t_astarnode *a = astar_newnode(s.a, 4, 4), *b = astar_newnode(s.a, 4, 4);
    ASSERT_EQ(astar_insertopennode(s.a, a), 0);
    ASSERT_EQ(astar_insertopennode(s.a, b), 0);
    EXPECT_EQ(astar_getopennode(s.a, 4, 4), b);
    ASSERT_EQ(astar_insertopennode(s.a, a), 0);  // back in its point; b put out in turn
    EXPECT_EQ(astar_popnextopennode(s.a), a);
    EXPECT_EQ(astar_popnextopennode(s.a), nullptr);
    ASSERT_EQ(astar_insertclosednode(s.a, a), 0);
}  // the search frees a and b, each once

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

//==============================================================================
// Whole searches against a plain one.

// A seeded field of cells: rectangles that cost 50 times inside and twice in
// a margin of 3 cells around them; cells at negative coordinates cost 10 times.
struct Field {
    static constexpr kro_int width = 160, height = 100;
    std::vector<uint8_t> factor = std::vector<uint8_t>(size_t(width * height), 1);
    uint32_t seed = 58;

    kro_int next(kro_int n) { return kro_int((seed = seed * 1664525u + 1013904223u) >> 8) % n; }
    Field()
    {
        for (int i = 0; i < 30; i++) {
            kro_int x = next(width), y = next(height), w = 3 + next(20), h = 2 + next(7);
            mark(x - 3, y - 3, x + w + 3, y + h + 3, 2);
            mark(x, y, x + w, y + h, 50);
        }
    }
    void mark(kro_int x0, kro_int y0, kro_int x1, kro_int y1, uint8_t f)
    {
        for (kro_int y = std::max(y0, 0); y < std::min(y1, height); y++)
            for (kro_int x = std::max(x0, 0); x < std::min(x1, width); x++)
                factor[size_t(y * width + x)] = std::max(factor[size_t(y * width + x)], f);
    }
    kro_int at(kro_int x, kro_int y) const
    {
        if (x < 0 || y < 0)
            return 10;
        return x < width && y < height ? factor[size_t(y * width + x)] : 1;
    }
    // A cord's kind of step cost: the default, doubled for a turn, times the
    // cell's factor, times scale.
    kro_int cost(kro_int fromx, kro_int fromy, kro_int direction, kro_int x, kro_int y, kro_int move,
                 kro_int scale) const
    {
        const kro_int dx = std::abs(fromx - x), dy = std::abs(fromy - y);
        kro_int c = dx == dy ? 14 * dx : 10 * (dx + dy);
        return (move != direction ? 2 * c : c) * at(x, y) * scale;
    }
};

using Call = std::tuple<kro_int, kro_int, kro_int, kro_int, kro_int>;  // from x, y; to x, y; move

// An owner whose "movementcost" is the field's and who keeps every call.
struct Owner {
    t_object ob;
    const Field *field;
    kro_int scale;
    std::vector<Call> *calls;
};

kro_int owner_movementcost(Owner *o, t_astar *, t_astarnode *n, kro_int x, kro_int y, kro_int move)
{
    o->calls->emplace_back(n->x, n->y, x, y, move);
    return o->field->cost(n->x, n->y, n->direction, x, y, move, o->scale);
}

t_class *owner_class()
{
    static t_class *c = [] {
        t_class *k = class_new("astartestowner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
        class_addmethod(k, kro_native::as_method(owner_movementcost), "movementcost", A_CANT, 0);
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    return c;
}

// The search as the algorithm reads: open nodes ordered by f and, among
// equal f, newest first, in an ordered set; both sets in ordered maps.
struct PlainSearch {
    struct Node {
        kro_int x, y, direction, g, f;
        int parent;
        std::pair<kro_int, long> order;  // (f, -serial): its place in the open order
    };
    const Field *field = nullptr;  // null: the default costs
    kro_int scale = 1;
    bool orthogonal = true;
    kro_int maxnodes = ASTAR_DEFAULT_MAXNODES;
    std::vector<Node> nodes;
    std::map<std::pair<kro_int, kro_int>, int> open, closed;
    std::set<std::pair<std::pair<kro_int, long>, int>> queue;
    std::vector<Call> calls;
    long serial = 0;
    int reopened = 0;  // open nodes given a cheaper way in

    void insert(int i)
    {
        nodes[size_t(i)].order = {nodes[size_t(i)].f, -++serial};
        queue.insert({nodes[size_t(i)].order, i});
        open[{nodes[size_t(i)].x, nodes[size_t(i)].y}] = i;
    }
    kro_int cost(const Node &from, kro_int x, kro_int y, kro_int move)
    {
        if (!field) {
            const kro_int dx = std::abs(from.x - x), dy = std::abs(from.y - y);
            return dx == dy ? 14 * dx : 10 * (dx + dy);
        }
        calls.emplace_back(from.x, from.y, x, y, move);
        return field->cost(from.x, from.y, from.direction, x, y, move, scale);
    }
    kro_int run(kro_int sx, kro_int sy, kro_int gx, kro_int gy)
    {
        static const kro_int dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1}, dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
        nodes.push_back({sx, sy, 0, 0, 0, -1, {}});
        insert(0);
        while (!queue.empty()) {
            const int c = queue.begin()->second;
            queue.erase(queue.begin());
            const Node cur = nodes[size_t(c)];
            open.erase({cur.x, cur.y});
            closed[{cur.x, cur.y}] = c;
            if (cur.x == gx && cur.y == gy)
                return 0;
            for (kro_int m = orthogonal ? 1 : 0; m < 8; m += orthogonal ? 2 : 1) {
                const kro_int x = cur.x + dx[m], y = cur.y + dy[m];
                if (closed.count({x, y}))
                    continue;
                const kro_int g = x == gx && y == gy ? cur.g : cur.g + cost(cur, x, y, m);
                auto found = open.find({x, y});
                int i;
                if (found != open.end()) {
                    i = found->second;
                    if (nodes[size_t(i)].g <= g)
                        continue;
                    queue.erase({nodes[size_t(i)].order, i});
                    reopened++;
                } else {
                    if (kro_int(nodes.size()) >= maxnodes)
                        return -1;
                    i = int(nodes.size());
                    nodes.push_back({x, y, 0, 0, 0, -1, {}});
                }
                Node &n = nodes[size_t(i)];
                n.g = g, n.parent = c, n.direction = m;
                n.f = g + 10 * (std::abs(x - gx) + std::abs(y - gy));
                insert(i);
            }
        }
        return -1;
    }
    std::vector<kro_int> path(kro_int gx, kro_int gy) const
    {
        std::vector<kro_int> out;
        auto goal = closed.find({gx, gy});
        for (int i = goal == closed.end() ? -1 : goal->second; i >= 0; i = nodes[size_t(i)].parent)
            out.insert(out.begin(), {nodes[size_t(i)].x, nodes[size_t(i)].y});
        return out;
    }
};

TEST(AStar, SearchesOverAFieldOfObstaclesExpandTheNodesOfAPlainSearchInItsOrder)
{
    const Field field;
    struct Case {
        int line;
        bool owner, orthogonal;
        kro_int sx, sy, gx, gy, maxnodes, scale;
    };
    constexpr kro_int most = ASTAR_DEFAULT_MAXNODES;
    const Case cases[] = {
        {__LINE__, true, true, 5, 5, 150, 90, most, 1},
        {__LINE__, true, true, 150, 3, 4, 95, most, 1},
        {__LINE__, true, true, 80, 1, 80, 98, most, 1},
        {__LINE__, true, true, 2, 50, 158, 52, most, 1},
        {__LINE__, true, true, 40, 60, 41, 60, most, 1},
        {__LINE__, true, true, 30, 30, 30, 30, most, 1},  // the start is the goal
        {__LINE__, true, false, 10, 90, 140, 10, most, 1},
        {__LINE__, true, true, 5, 5, 150, 90, 3000, 1},  // gives up at the bound
        {__LINE__, true, true, 150, 3, 4, 95, most, 3000},  // f values millions apart
        {__LINE__, true, true, 5, 5, 150, 90, 3000, -1},  // f falls below the start's
        {__LINE__, false, false, 0, 0, 120, -40, most, 1},
        {__LINE__, false, true, 7, -3, -60, 20, most, 1},
    };
    int reopened = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.line);
        PlainSearch plain;
        plain.field = k.owner ? &field : nullptr;
        plain.orthogonal = k.orthogonal;
        plain.maxnodes = k.maxnodes;
        plain.scale = k.scale;
        const kro_int expected = plain.run(k.sx, k.sy, k.gx, k.gy);
        reopened += plain.reopened;

        std::vector<Call> calls;
        auto *owner = static_cast<Owner *>(object_alloc(owner_class()));
        owner->field = &field;
        owner->scale = k.scale;
        owner->calls = &calls;
        t_astar *a = astar_new(k.owner ? &owner->ob : nullptr);
        a->orthogonal = k.orthogonal;
        a->maxnodes = k.maxnodes;
        EXPECT_EQ(astar_process(a, k.sx, k.sy, k.gx, k.gy), expected);
        EXPECT_EQ(a->nodecount, kro_int(plain.nodes.size()));
        EXPECT_TRUE(calls == plain.calls) << calls.size() << " calls against " << plain.calls.size();
        kro_int n = 0;
        kro_int *points = nullptr;
        astar_getpath(a, &n, &points);
        EXPECT_EQ(n > 0 ? std::vector<kro_int>(points, points + 2 * n) : std::vector<kro_int>{},
                  plain.path(k.gx, k.gy));
        if (n > 0)
            sysmem_freeptr(points);
        object_free(a);
        object_free(owner);
    }
    EXPECT_GT(reopened, 0);  // the cases take cheaper ways into open nodes
}

}  // namespace
