// astar.cpp - A* search over integer grid points (classes "astar" and
// "astarnode", "nobox"), used to route patch cords around boxes.
//
// The open set is a binary heap ordered by f, and among equal f by the
// newest insertion, with each node knowing its place in the heap, so taking
// the first node, inserting and taking a node out are logarithmic; two hash
// maps keyed by the packed 64-bit point find open and closed nodes. The open
// heap and the closed map own their nodes; a search makes at most
// `maxnodes` nodes, so no search can run away with the memory.
//
// Invariants: a point is in at most one of the two sets; every node in the
// heap has its own index in `heapindex`, every other node -1. Main thread.
#include "kro/astar.h"

#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jbox_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

namespace {

t_class *s_astar_class = nullptr;  // "astar"; registered once, never freed
t_class *s_node_class = nullptr;   // "astarnode"; registered once, never freed

using NodeMap = std::unordered_map<uint64_t, t_astarnode *>;
using Heap = std::vector<t_astarnode *>;

Heap &heap_of(t_astar *a) { return *static_cast<Heap *>(a->openlist); }
NodeMap &open_of(t_astar *a) { return *static_cast<NodeMap *>(a->openindex); }
NodeMap &closed_of(t_astar *a) { return *static_cast<NodeMap *>(a->closedindex); }

//==============================================================================
// The open heap.

// a is taken before b: smaller f, or equal f and inserted later.
bool before(const t_astarnode *a, const t_astarnode *b)
{
    return a->f < b->f || (a->f == b->f && a->serial > b->serial);
}

void place(Heap &h, size_t i, t_astarnode *n)
{
    h[i] = n;
    n->heapindex = kro_int(i);
}

void sift_up(Heap &h, size_t i)
{
    t_astarnode *n = h[i];
    while (i > 0) {
        size_t parent = (i - 1) / 2;
        if (!before(n, h[parent]))
            break;
        place(h, i, h[parent]);
        i = parent;
    }
    place(h, i, n);
}

void sift_down(Heap &h, size_t i)
{
    t_astarnode *n = h[i];
    const size_t size = h.size();
    for (;;) {
        size_t child = 2 * i + 1;
        if (child >= size)
            break;
        if (child + 1 < size && before(h[child + 1], h[child]))
            child++;
        if (!before(h[child], n))
            break;
        place(h, i, h[child]);
        i = child;
    }
    place(h, i, n);
}

// Takes the node at index i out of the heap.
void heap_remove(Heap &h, size_t i)
{
    t_astarnode *gone = h[i];
    t_astarnode *last = h.back();
    h.pop_back();
    gone->heapindex = -1;
    if (i == h.size())
        return;
    place(h, i, last);
    sift_down(h, i);
    sift_up(h, size_t(last->heapindex));
}

//==============================================================================
// Classes.

void *astarnode_new_plain(void) { return object_alloc(s_node_class); }

void astarnode_free(t_astarnode *) {}

void free_nodes(NodeMap &map)
{
    for (auto &[id, n] : map)
        object_free(n);
    map.clear();
}

void clear_sets(t_astar *a)
{
    for (t_astarnode *n : heap_of(a))
        object_free(n);
    heap_of(a).clear();
    open_of(a).clear();
    free_nodes(closed_of(a));
    a->nodecount = a->insertions = 0;
}

void init_classes()
{
    if (s_astar_class)
        return;
    s_node_class = class_new("astarnode", as_method(astarnode_new_plain), as_method(astarnode_free),
                             sizeof(t_astarnode), nullptr, 0);
    class_register(_common_symbols->s_nobox, s_node_class);
    t_class *c = class_new("astar", as_method(astar_new), as_method(astar_free), sizeof(t_astar), nullptr, A_CANT,
                           0);
    class_register(_common_symbols->s_nobox, c);
    s_astar_class = c;
}

}  // namespace

t_astar *astar_new(t_object *owner)
{
    init_classes();
    auto *a = static_cast<t_astar *>(object_alloc(s_astar_class));
    if (!a)
        return nullptr;
    a->owner = owner;
    a->openlist = new (std::nothrow) Heap();
    a->openindex = new (std::nothrow) NodeMap();
    a->closedindex = new (std::nothrow) NodeMap();
    a->startx = a->starty = a->goalx = a->goaly = a->orthogonal = a->nodecount = a->insertions = 0;
    a->maxnodes = ASTAR_DEFAULT_MAXNODES;
    if (!a->openlist || !a->openindex || !a->closedindex) {
        object_free(a);
        return nullptr;
    }
    return a;
}

void astar_free(t_astar *a)
{
    if (!a)
        return;
    if (a->openlist && a->openindex && a->closedindex)
        clear_sets(a);
    delete static_cast<Heap *>(a->openlist);
    delete static_cast<NodeMap *>(a->openindex);
    delete static_cast<NodeMap *>(a->closedindex);
    a->openlist = a->openindex = a->closedindex = nullptr;
}

//==============================================================================
// Node sets.

uint64_t astar_getnodeid(kro_int x, kro_int y)
{
    return (uint64_t(uint32_t(x)) << 32) | uint64_t(uint32_t(y));
}

t_astarnode *astar_newnode(t_astar *a, kro_int x, kro_int y)
{
    if (!a || a->nodecount >= a->maxnodes)
        return nullptr;
    auto *n = static_cast<t_astarnode *>(object_alloc(s_node_class));
    if (!n)
        return nullptr;
    a->nodecount++;
    n->parent = nullptr;
    n->direction = 0;
    n->x = x;
    n->y = y;
    n->f = n->g = n->h = 0;
    n->heapindex = -1;
    n->serial = 0;
    return n;
}

static t_astarnode *find(NodeMap &map, kro_int x, kro_int y)
{
    auto it = map.find(astar_getnodeid(x, y));
    return it == map.end() ? nullptr : it->second;
}

t_astarnode *astar_getopennode(t_astar *a, kro_int x, kro_int y) { return a ? find(open_of(a), x, y) : nullptr; }

t_astarnode *astar_getclosednode(t_astar *a, kro_int x, kro_int y) { return a ? find(closed_of(a), x, y) : nullptr; }

kro_int astar_insertopennode(t_astar *a, t_astarnode *node)
{
    if (!a || !node || astar_getclosednode(a, node->x, node->y))
        return -1;
    node->serial = ++a->insertions;
    Heap &h = heap_of(a);
    h.push_back(node);
    node->heapindex = kro_int(h.size() - 1);
    sift_up(h, h.size() - 1);
    open_of(a)[astar_getnodeid(node->x, node->y)] = node;
    return 0;
}

kro_int astar_insertclosednode(t_astar *a, t_astarnode *node)
{
    if (!a || !node || astar_getopennode(a, node->x, node->y))
        return -1;
    closed_of(a)[astar_getnodeid(node->x, node->y)] = node;
    return 0;
}

void astar_removeopennode(t_astar *a, t_astarnode *node)
{
    if (!a || !node || node->heapindex < 0)
        return;
    heap_remove(heap_of(a), size_t(node->heapindex));
    open_of(a).erase(astar_getnodeid(node->x, node->y));
}

void astar_removeclosednode(t_astar *a, t_astarnode *node)
{
    if (a && node)
        closed_of(a).erase(astar_getnodeid(node->x, node->y));
}

t_astarnode *astar_popnextopennode(t_astar *a)
{
    if (!a || heap_of(a).empty())
        return nullptr;
    t_astarnode *first = heap_of(a).front();
    astar_removeopennode(a, first);
    return first;
}

//==============================================================================
// Costs.

kro_int astar_movementcost(t_astar *a, t_astarnode *node, kro_int x, kro_int y, kro_int move)
{
    (void)a, (void)move;
    if (!node)
        return 0;
    const kro_int dx = std::abs(node->x - x), dy = std::abs(node->y - y);
    return dx == dy ? 14 * dx : 10 * (dx + dy);
}

kro_int astar_heuristiccost(t_astar *a, kro_int x, kro_int y)
{
    if (!a)
        return 0;
    return 10 * (std::abs(x - a->goalx) + std::abs(y - a->goaly));
}

//==============================================================================
// The search.

namespace {

constexpr kro_int k_dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr kro_int k_dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

using cost_fn = kro_int (*)(t_object *owner, t_astar *a, t_astarnode *node, kro_int x, kro_int y, kro_int move);
using heuristic_fn = kro_int (*)(t_object *owner, t_astar *a, kro_int x, kro_int y);

// The owner's cost methods, looked up once per search.
struct Costs {
    cost_fn step = nullptr;       // the owner's "movementcost", or null
    heuristic_fn guess = nullptr; // the owner's "heuristiccost", or null

    kro_int cost(t_astar *a, t_astarnode *n, kro_int x, kro_int y, kro_int move) const
    {
        return step ? step(a->owner, a, n, x, y, move) : astar_movementcost(a, n, x, y, move);
    }
    kro_int heuristic(t_astar *a, kro_int x, kro_int y) const
    {
        return guess ? guess(a->owner, a, x, y) : astar_heuristiccost(a, x, y);
    }
};

Costs costs_of(t_astar *a)
{
    Costs c;
    if (!a->owner)
        return c;
    if (method m = jbox_findmethod(a->owner, gensym("movementcost")))
        c.step = fn_cast<cost_fn>(m);
    if (method m = jbox_findmethod(a->owner, gensym("heuristiccost")))
        c.guess = fn_cast<heuristic_fn>(m);
    return c;
}

// Opens (or re-opens at a lower cost) the neighbour (x, y) of current ->
// false when the node bound was hit.
bool relax(t_astar *a, const Costs &c, t_astarnode *current, kro_int x, kro_int y, kro_int move)
{
    if (astar_getclosednode(a, x, y))
        return true;
    const bool goal = x == a->goalx && y == a->goaly;
    const kro_int g = goal ? current->g : current->g + c.cost(a, current, x, y, move);
    t_astarnode *n = astar_getopennode(a, x, y);
    if (n && n->g <= g)
        return true;
    if (n)
        astar_removeopennode(a, n);
    else if (!(n = astar_newnode(a, x, y)))
        return false;
    n->g = g;
    n->parent = current;
    n->direction = move;
    n->h = c.heuristic(a, x, y);
    n->f = g + n->h;
    astar_insertopennode(a, n);
    return true;
}

}  // namespace

kro_int astar_process(t_astar *a, kro_int startx, kro_int starty, kro_int goalx, kro_int goaly)
{
    if (!a)
        return -1;
    clear_sets(a);
    const Costs c = costs_of(a);
    static const kro_int all[8] = {0, 1, 2, 3, 4, 5, 6, 7}, straight[4] = {1, 3, 5, 7};
    const kro_int *moves = a->orthogonal ? straight : all;
    const int nmoves = a->orthogonal ? 4 : 8;
    a->startx = startx, a->starty = starty, a->goalx = goalx, a->goaly = goaly;
    t_astarnode *start = astar_newnode(a, startx, starty);
    if (!start)
        return -1;
    astar_insertopennode(a, start);
    while (t_astarnode *current = astar_popnextopennode(a)) {
        astar_insertclosednode(a, current);
        if (current->x == goalx && current->y == goaly)
            return 0;
        for (int i = 0; i < nmoves; i++) {
            const kro_int m = moves[i];
            if (!relax(a, c, current, current->x + k_dx[m], current->y + k_dy[m], m))
                return -1;
        }
    }
    return -1;
}

void astar_getpath(t_astar *a, kro_int *count, kro_int **points)
{
    if (!a || !count)
        return;
    *count = 0;
    t_astarnode *goal = astar_getclosednode(a, a->goalx, a->goaly);
    if (!goal)
        return;
    kro_int n = 0;
    for (t_astarnode *p = goal; p; p = p->parent)
        n++;
    *count = n;
    if (!points)
        return;
    auto *out = static_cast<kro_int *>(sysmem_newptr(2 * n * kro_int(sizeof(kro_int))));
    if (!out) {
        *count = 0;
        return;
    }
    kro_int i = n - 1;
    for (t_astarnode *p = goal; p; p = p->parent, i--) {
        out[2 * i] = p->x;
        out[2 * i + 1] = p->y;
    }
    *points = out;
}
