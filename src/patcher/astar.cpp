// astar.cpp - A* search over integer grid points (classes "astar" and
// "astarnode", "nobox"), used to route patch cords around boxes.
//
// One table of points (`Points`) holds both node sets: square tiles of cells,
// each cell the node found at that point tagged open or closed, with its g
// and f, so looking a neighbour up reads the tile of the node just taken in
// most steps and never the node itself. The open order (`Queue`) keeps one
// entry per insertion, the point and its f, on a stack per value of f:
// taking the top of the lowest stack takes the smallest f and, among equal
// f, the newest. An entry is good while its point's cell holds an open node
// with the entry's f: taking a node out of the open set, or re-opening it at
// a lower cost, leaves its older entry behind, skipped when it comes up (a
// node stored again with the same f has a newer entry, which comes first).
// A search makes at most `maxnodes` nodes, so no search can run away with
// the memory; the nodes are freed newest first, so that the next search
// gets their memory back in the order in which it was first handed out.
//
// Invariants: a point holds at most one node, open or closed; the nodes the
// table holds (and those it had to let go of, `Sets::displaced`) are the
// search's and are freed with it; an open node's newest entry is in the
// queue and is good. Main thread.
#include "kro/astar.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <bit>
#include <new>
#include <type_traits>
#include <vector>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jbox_internal.h"
#include "patcher/astar_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

namespace {

t_class *s_astar_class = nullptr;  // "astar"; registered once, never freed
t_class *s_node_class = nullptr;   // "astarnode"; registered once, never freed

//==============================================================================
// A growing array in blocks of the small-block heap (for the same reason as
// the tiles below), which never moves what it holds. Trivially copyable
// elements only.
template <class T>
class Blocks {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    Blocks() = default;
    Blocks(const Blocks &) = delete;
    Blocks &operator=(const Blocks &) = delete;
    ~Blocks() { clear(); }

    size_t size() const { return size_; }
    T &operator[](size_t i) { return blocks_[i >> k_shift][i & k_mask]; }
    const T &operator[](size_t i) const { return blocks_[i >> k_shift][i & k_mask]; }
    T &back() { return (*this)[size_ - 1]; }
    // -> false when memory is short (nothing added).
    bool push_back(const T &v)
    {
        if (size_ == blocks_.size() << k_shift) {
            auto *b = static_cast<T *>(sysmem_newptr(kro_int(sizeof(T) << k_shift)));
            if (!b)
                return false;
            try {
                blocks_.push_back(b);
            } catch (const std::bad_alloc &) {
                sysmem_freeptr(b);
                return false;
            }
        }
        (*this)[size_++] = v;
        return true;
    }
    void pop_back() { size_--; }
    void clear()
    {
        for (T *b : blocks_)
            sysmem_freeptr(b);
        blocks_.clear();
        size_ = 0;
    }

private:
    // Elements per block: a power of two, about 8 KB of them.
    static constexpr size_t k_shift = std::bit_width(8192 / sizeof(T)) - 1;
    static constexpr size_t k_mask = (size_t(1) << k_shift) - 1;

    std::vector<T *> blocks_;  // each 1 << k_shift elements; owned
    size_t size_ = 0;
};

//==============================================================================
// The table of points.

// Tiles of 32 x 16 cells (12 KB), small enough for the small-block heap: a
// search that grows by tens of megabytes takes its memory where the heap
// keeps it, in large blocks the system may back with huge pages, and the
// next search finds it there again.
constexpr int k_tilexshift = 5, k_tileyshift = 4;
constexpr uint32_t k_tilexmask = (1u << k_tilexshift) - 1, k_tileymask = (1u << k_tileyshift) - 1;

// The sets, in the two low bits of a cell's node word (a node is aligned to
// at least 8 bytes).
constexpr uintptr_t k_open = 1, k_closed = 2, k_sets = 3;

// One point: its node, if any, with what the search reads most, so that a
// look-up need not read the node.
struct Cell {
    uintptr_t word;  // the node with its set in the low bits, or 0: no node
    kro_int g;       // the node's g when it was stored
    kro_int f;       // its f when it was stored

    t_astarnode *node() const { return reinterpret_cast<t_astarnode *>(word & ~k_sets); }
    bool in(uintptr_t set) const { return (word & set) != 0; }
    void hold(t_astarnode *n, uintptr_t set)
    {
        word = reinterpret_cast<uintptr_t>(n) | set;
        g = n->g;
        f = n->f;
    }
};

struct Tile {
    Cell cells[(k_tilexmask + 1) * (k_tileymask + 1)];  // row by row
};

// Tiles by their place, in an open-addressed table (linear probing, at most
// half full), made on the first store into them. Coordinates are taken as
// 32-bit unsigned numbers, as the node ids take them.
class Points {
public:
    Points() = default;
    Points(const Points &) = delete;
    Points &operator=(const Points &) = delete;
    ~Points() { clear(); }

    // The cell of (x, y), or null when its tile was never made.
    Cell *find(kro_int x, kro_int y)
    {
        Tile *t = tile(tile_key(x, y));
        return t ? &t->cells[index(x, y)] : nullptr;
    }
    // The cell of (x, y), its tile made when needed; null when memory is short.
    Cell *make(kro_int x, kro_int y)
    {
        const uint64_t key = tile_key(x, y);
        Tile *t = tile(key);
        if (!t && !(t = add(key)))
            return nullptr;
        return &t->cells[index(x, y)];
    }
    // Calls fn(node) for every node held.
    template <class Fn>
    void each(Fn fn) const
    {
        for (const Slot &s : slots_)
            if (s.tile)
                for (const Cell &c : s.tile->cells)
                    if (c.word)
                        fn(c.node());
    }
    // Forgets every cell and tile.
    void clear()
    {
        for (Slot &s : slots_)
            sysmem_freeptr(s.tile);
        slots_.clear();
        used_ = 0;
        last_ = nullptr;
    }

private:
    struct Slot {
        uint64_t key;  // the tile's place
        Tile *tile;    // owned; null: free slot
    };

    static uint64_t tile_key(kro_int x, kro_int y)
    {
        return (uint64_t(uint32_t(x) >> k_tilexshift) << 32) | (uint32_t(y) >> k_tileyshift);
    }
    static size_t index(kro_int x, kro_int y)
    {
        return ((uint32_t(y) & k_tileymask) << k_tilexshift) | (uint32_t(x) & k_tilexmask);
    }
    size_t home(uint64_t key) const
    {
        return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
    }

    Tile *tile(uint64_t key)
    {
        if (last_ && lastkey_ == key)
            return last_;
        if (slots_.empty())
            return nullptr;
        for (size_t i = home(key);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot &s = slots_[i];
            if (!s.tile)
                return nullptr;
            if (s.key == key) {
                lastkey_ = key, last_ = s.tile;
                return s.tile;
            }
        }
    }
    Tile *add(uint64_t key)
    {
        if (2 * (used_ + 1) > slots_.size() && !grow())
            return nullptr;
        auto *t = static_cast<Tile *>(sysmem_newptrclear(kro_int(sizeof(Tile))));
        if (!t)
            return nullptr;
        place(key, t);
        used_++;
        lastkey_ = key, last_ = t;
        return t;
    }
    void place(uint64_t key, Tile *t)
    {
        size_t i = home(key);
        while (slots_[i].tile)
            i = (i + 1) & (slots_.size() - 1);
        slots_[i] = {key, t};
    }
    bool grow()
    {
        std::vector<Slot> old;
        old.swap(slots_);
        try {
            slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{0, nullptr});
        } catch (const std::bad_alloc &) {
            slots_.swap(old);
            return false;
        }
        for (const Slot &s : old)
            if (s.tile)
                place(s.key, s.tile);
        return true;
    }

    std::vector<Slot> slots_;  // size 0 or a power of two
    size_t used_ = 0;          // slots holding a tile
    uint64_t lastkey_ = 0;     // the tile found last, kept for the next look-up
    Tile *last_ = nullptr;     // not owned (a copy of a slot's); null: none
};

//==============================================================================
// The open queue.

// The open order. Each insertion leaves an entry (the point and its f): on
// a stack per value of f, the stacks kept over a window of f values that
// grows as needed. Entries arrive in insertion order, so a stack's top is its
// newest entry, and taking the top of the lowest stack that is not empty
// takes the smallest f and, among equal f, the newest. When the f values
// spread wider than the window may grow, the entries move into a binary heap
// ranked by f and age, which keeps the same order.
class Queue {
public:
    struct Item {
        kro_int x, y;  // the point
        kro_int f;     // its f when it was inserted
    };

    bool empty() const { return count_ == 0; }
    // -> false when memory is short (nothing added).
    bool push(const Item &it)
    {
        if (!ranked_ && !in_window(it.f) && !reach(it.f) && !rank())
            return false;
        if (ranked_)
            return push_ranked({it.f, ++age_, it.x, it.y});
        const uint32_t i = slot();
        if (i == k_none)
            return false;
        const size_t b = size_t(int64_t(it.f) - base_);
        slots_[i] = {it.x, it.y, heads_[b]};
        heads_[b] = i;
        bits_[b >> 6] |= uint64_t(1) << (b & 63);
        low_ = std::min(low_, b >> 6);
        count_++;
        return true;
    }
    // The first entry, taken out. Not when empty.
    Item pop()
    {
        count_--;
        if (ranked_)
            return pop_ranked();
        while (!bits_[low_])
            low_++;
        const size_t b = (low_ << 6) + size_t(__builtin_ctzll(bits_[low_]));
        const uint32_t i = heads_[b];
        const Slot s = slots_[i];
        heads_[b] = s.next;
        if (s.next == k_none)
            bits_[low_] &= ~(uint64_t(1) << (b & 63));
        slots_[i].next = free_;
        free_ = i;
        return {s.x, s.y, kro_int(base_ + int64_t(b))};
    }
    void clear()
    {
        slots_.clear(), heads_.clear(), bits_.clear(), heap_.clear();
        free_ = k_none;
        base_ = 0;
        low_ = count_ = 0;
        ranked_ = false;
        age_ = 0;
    }

private:
    static constexpr uint32_t k_none = UINT32_MAX;
    static constexpr int64_t k_maxspan = int64_t(1) << 20;  // f values the window covers at most

    struct Slot {
        kro_int x, y;   // the point
        uint32_t next;  // the entry below on the stack (or the next free slot), k_none: none
    };
    struct Ranked {
        int64_t f;
        uint64_t age;  // larger: inserted later
        kro_int x, y;
    };
    static bool before(const Ranked &a, const Ranked &b) { return a.f < b.f || (a.f == b.f && a.age > b.age); }

    bool in_window(kro_int f) const
    {
        return int64_t(f) >= base_ && int64_t(f) < base_ + int64_t(heads_.size());
    }
    // A free slot, or k_none when memory is short.
    uint32_t slot()
    {
        if (free_ != k_none) {
            const uint32_t i = free_;
            free_ = slots_[i].next;
            return i;
        }
        if (slots_.size() >= k_none || !slots_.push_back({}))
            return k_none;
        return uint32_t(slots_.size() - 1);
    }
    // Widens the window to take f (at least doubling it) -> false when it
    // would grow too wide or memory is short.
    bool reach(kro_int f)
    {
        const int64_t at = int64_t(f) & ~int64_t(63);
        const int64_t span = int64_t(heads_.size());
        int64_t lo = at - 1024, hi = at + 8192;  // the first window
        if (span && f < base_)
            lo = std::min(at, base_ - span), hi = base_ + span;
        else if (span)
            lo = base_, hi = std::max(at + 64, base_ + 2 * span);
        if (hi - lo > k_maxspan)
            return false;
        const size_t shift = span ? size_t(base_ - lo) : 0;  // a multiple of 64
        try {
            std::vector<uint32_t> heads(size_t(hi - lo), k_none);
            std::vector<uint64_t> bits(size_t(hi - lo) >> 6, 0);
            std::copy(heads_.begin(), heads_.end(), heads.begin() + std::ptrdiff_t(shift));
            std::copy(bits_.begin(), bits_.end(), bits.begin() + std::ptrdiff_t(shift >> 6));
            heads_.swap(heads), bits_.swap(bits);
        } catch (const std::bad_alloc &) {
            return false;
        }
        low_ = span ? low_ + (shift >> 6) : 0;
        base_ = lo;
        return true;
    }
    // Moves every entry into the heap, each stack's top the newest of its f
    // -> false when memory is short (nothing moved).
    bool rank()
    {
        std::vector<Ranked> heap;
        try {
            heap.reserve(count_ + 1);
        } catch (const std::bad_alloc &) {
            return false;
        }
        uint64_t age = count_;
        for (size_t b = 0; b < heads_.size(); b++)
            for (uint32_t i = heads_[b]; i != k_none; i = slots_[i].next)
                heap.push_back({base_ + int64_t(b), age--, slots_[i].x, slots_[i].y});
        heap_.swap(heap);
        std::make_heap(heap_.begin(), heap_.end(), [](const Ranked &a, const Ranked &b) { return before(b, a); });
        age_ = count_;
        ranked_ = true;
        slots_.clear(), heads_.clear(), bits_.clear();
        free_ = k_none;
        return true;
    }
    bool push_ranked(const Ranked &r)
    {
        try {
            heap_.push_back(r);
        } catch (const std::bad_alloc &) {
            return false;
        }
        std::push_heap(heap_.begin(), heap_.end(), [](const Ranked &a, const Ranked &b) { return before(b, a); });
        count_++;
        return true;
    }
    Item pop_ranked()
    {
        std::pop_heap(heap_.begin(), heap_.end(), [](const Ranked &a, const Ranked &b) { return before(b, a); });
        const Ranked r = heap_.back();
        heap_.pop_back();
        return {r.x, r.y, kro_int(r.f)};
    }

    Blocks<Slot> slots_;           // entries of the stacks; the free ones linked from free_
    uint32_t free_ = k_none;       // first free slot
    std::vector<uint32_t> heads_;  // by f - base_: the top slot of the stack, k_none: empty
    std::vector<uint64_t> bits_;   // by (f - base_) / 64: a bit set for each stack that is not empty
    int64_t base_ = 0;             // the f of heads_[0]; a multiple of 64
    size_t low_ = 0;               // every word of bits_ below this one is 0
    size_t count_ = 0;             // entries, left behind ones included
    bool ranked_ = false;          // the entries are in heap_ instead
    std::vector<Ranked> heap_;     // a heap on before(), first at the front
    uint64_t age_ = 0;             // age of the newest entry in heap_
};

// Both node sets of a search (behind `openlist`; `openindex` and
// `closedindex` point to the same record).
struct Sets {
    Points points;
    Queue queue;
    std::vector<t_astarnode *> displaced;  // nodes a later insertion put out of their point; owned
    // The nodes the search made, oldest first: while nothing but the search
    // itself changed the sets (`touched` false), exactly the nodes they hold,
    // freed newest first so that the next search gets their memory back in
    // the order it was first handed out. Not owned (the table holds them).
    Blocks<t_astarnode *> made;
    bool touched = false;  // a node-set function changed the sets since they were last cleared
};

Sets &sets_of(t_astar *a) { return *static_cast<Sets *>(a->openlist); }

//==============================================================================
// Classes.

void *astarnode_new_plain(void) { return object_alloc(s_node_class); }

void astarnode_free(t_astarnode *) {}

void clear_sets(t_astar *a)
{
    Sets &s = sets_of(a);
    if (s.touched) {
        // Each node once, though a caller may have stored one at two points
        // or put a displaced one back.
        std::vector<t_astarnode *> held;
        try {
            held.assign(s.displaced.begin(), s.displaced.end());
            s.points.each([&held](t_astarnode *n) { held.push_back(n); });
            std::sort(held.begin(), held.end());
            held.erase(std::unique(held.begin(), held.end()), held.end());
        } catch (const std::bad_alloc &) {
            held.clear();  // short of memory: the displaced nodes are left, never freed twice
            s.points.each([](t_astarnode *n) { object_free(n); });
        }
        for (t_astarnode *n : held)
            object_free(n);
    } else {
        // Each free waits for the stores before it, so the nodes a few
        // frees ahead are fetched meanwhile.
        constexpr size_t ahead = 16;
        for (size_t i = s.made.size(); i-- > 0;) {
            if (i >= ahead)
                __builtin_prefetch(s.made[i - ahead], 1);
            object_free(s.made[i]);
        }
    }
    s.points.clear();
    s.queue.clear();
    s.displaced.clear();
    s.made.clear();
    s.touched = false;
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
    auto *s = new (std::nothrow) Sets();
    a->openlist = a->openindex = a->closedindex = s;
    a->startx = a->starty = a->goalx = a->goaly = a->orthogonal = a->nodecount = a->insertions = 0;
    a->maxnodes = ASTAR_DEFAULT_MAXNODES;
    if (!s) {
        object_free(a);
        return nullptr;
    }
    return a;
}

void astar_free(t_astar *a)
{
    if (!a || !a->openlist)
        return;
    clear_sets(a);
    delete &sets_of(a);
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
    return n;
}

namespace {

// The node of set at (x, y), or null.
t_astarnode *node_at(t_astar *a, kro_int x, kro_int y, uintptr_t set)
{
    const Cell *c = sets_of(a).points.find(x, y);
    return c && c->in(set) ? c->node() : nullptr;
}

// Stores node at its point in set; a different node found there is kept by
// the search until it is cleared. -> false when memory is short.
bool store(t_astar *a, t_astarnode *node, uintptr_t set)
{
    Sets &s = sets_of(a);
    Cell *c = s.points.make(node->x, node->y);
    if (!c)
        return false;
    if (c->word && c->node() != node) {
        try {
            s.displaced.push_back(c->node());
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    c->hold(node, set);
    return true;
}

// Into the open set: a queue entry, and the node in its point's cell.
bool open(t_astar *a, t_astarnode *node)
{
    a->insertions++;
    return sets_of(a).queue.push({node->x, node->y, node->f}) && store(a, node, k_open);
}

// Takes the first open node out of the open set and leaves its point's cell
// empty (set 0) or holding it in set, or null when the open set is empty.
t_astarnode *take_first(t_astar *a, uintptr_t set)
{
    Sets &s = sets_of(a);
    while (!s.queue.empty()) {
        const Queue::Item e = s.queue.pop();
        Cell *c = s.points.find(e.x, e.y);
        if (!c || !c->in(k_open) || c->f != e.f)
            continue;  // left behind when its node was taken out or re-opened
        t_astarnode *n = c->node();
        c->word = set ? c->word ^ k_open ^ set : 0;
        return n;
    }
    return nullptr;
}

// The sets are about to change from outside the search itself.
Sets &touch(t_astar *a)
{
    Sets &s = sets_of(a);
    s.touched = true;
    return s;
}

}  // namespace

t_astarnode *astar_getopennode(t_astar *a, kro_int x, kro_int y) { return a ? node_at(a, x, y, k_open) : nullptr; }

t_astarnode *astar_getclosednode(t_astar *a, kro_int x, kro_int y)
{
    return a ? node_at(a, x, y, k_closed) : nullptr;
}

kro_int astar_insertopennode(t_astar *a, t_astarnode *node)
{
    if (!a || !node || astar_getclosednode(a, node->x, node->y))
        return -1;
    touch(a);
    return open(a, node) ? 0 : -1;
}

kro_int astar_insertclosednode(t_astar *a, t_astarnode *node)
{
    if (!a || !node || astar_getopennode(a, node->x, node->y))
        return -1;
    touch(a);
    return store(a, node, k_closed) ? 0 : -1;
}

void astar_removeopennode(t_astar *a, t_astarnode *node)
{
    if (a && node && astar_getopennode(a, node->x, node->y) == node)
        touch(a).points.find(node->x, node->y)->word = 0;
}

void astar_removeclosednode(t_astar *a, t_astarnode *node)
{
    if (a && node && astar_getclosednode(a, node->x, node->y) == node)
        touch(a).points.find(node->x, node->y)->word = 0;
}

t_astarnode *astar_popnextopennode(t_astar *a)
{
    if (!a)
        return nullptr;
    touch(a);
    return take_first(a, 0);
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

// Adds the new node n to the nodes made -> false, with n freed, when memory
// is short.
bool remember(t_astar *a, t_astarnode *n)
{
    if (sets_of(a).made.push_back(n))
        return true;
    object_free(n);
    return false;
}

// Frees n, the node made last, which could not be stored.
void forget(t_astar *a, t_astarnode *n)
{
    sets_of(a).made.pop_back();
    object_free(n);
}

// Opens (or re-opens at a lower cost) the neighbour (x, y) of current ->
// false when the node bound was hit or memory is short.
bool relax(t_astar *a, const Costs &c, t_astarnode *current, kro_int x, kro_int y, kro_int move)
{
    Points &points = sets_of(a).points;
    if (const Cell *cell = points.find(x, y); cell && cell->in(k_closed))
        return true;
    const bool goal = x == a->goalx && y == a->goaly;
    const kro_int g = goal ? current->g : current->g + c.cost(a, current, x, y, move);
    // Looked up again: the owner's method may have changed the sets.
    const Cell *cell = points.find(x, y);
    const uintptr_t word = cell ? cell->word : 0;
    if ((word & k_closed) || ((word & k_open) && cell->g <= g))
        return true;
    t_astarnode *n = (word & k_open) ? cell->node() : astar_newnode(a, x, y);
    if (!n)
        return false;
    n->g = g;
    n->parent = current;
    n->direction = move;
    n->h = c.heuristic(a, x, y);
    n->f = g + n->h;
    if (word & k_open)
        return open(a, n);
    if (!remember(a, n))
        return false;
    if (open(a, n))
        return true;
    forget(a, n);
    return false;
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
    if (!remember(a, start))
        return -1;
    if (!open(a, start)) {
        forget(a, start);
        return -1;
    }
    while (t_astarnode *current = take_first(a, k_closed)) {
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
