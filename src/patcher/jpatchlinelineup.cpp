// jpatchlinelineup.cpp - cord routing: "lineup" (and "cleanup") sends a cord
// around the boxes of its patcher. An A* search runs on a grid of 3-unit
// cells from just below the outlet to just above the inlet; turns, boxes,
// the 10-unit margins around boxes and negative coordinates make cells
// expensive; the corners of the path found become the cord's midpoints.
//
// While a cord is routed its `lineupdata` holds the obstacles: the boxes'
// patching rectangles and the same grown by 10, as toolkit rectangle lists,
// and from them a table of the cost factor of every cell they touch, so that
// a step's cost is one look-up however many boxes the patcher has. When the
// search fails (no path, or its node bound) the midpoints stay as they were.
// Main thread only.
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kro/astar.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jbox.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatchline.h"
#include "kro/jpatcherquery.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchline_internal.h"
#include "graphics/jgraphics_internal.h"
#include "patcher/jpatcherquery_internal.h"
#include "patcher/astar_internal.h"

using kro_native::as_method;

namespace {

constexpr int k_cell = 3;                      // canvas units per grid cell
constexpr int k_margin = 10;                   // units around a box that cost twice
constexpr int64_t k_max_table_cells = 1 << 24; // cells of the cost table, at most

// The obstacles of one routing.
struct LineupData {
    juce::RectangleList<int> boxes;   // obstacle boxes, truncated to whole units
    juce::RectangleList<int> margins; // the same grown by the margin
    kro_int count = 0;                // boxes of the patcher
    t_atom *atoms = nullptr;          // the patcher's boxes (sysmem), freed with the data
    // Cost factor per cell over the margins' bounds: 1, 2 (margin) or 50 (box).
    int x0 = 0, y0 = 0, width = 0, height = 0;  // cells covered
    std::vector<uint8_t> factor;                // width * height entries; empty: none kept
};

// The cells of r: those whose 3 x 3 rectangle overlaps r (edges do not count).
void cells_of(const juce::Rectangle<int> &r, int &cx0, int &cy0, int &cx1, int &cy1)
{
    auto first = [](int lo) { return int(std::floor(double(lo - k_cell) / k_cell)) + 1; };
    auto last = [](int hi) { return int(std::ceil(double(hi) / k_cell)) - 1; };
    cx0 = first(r.getX()), cy0 = first(r.getY());
    cx1 = last(r.getRight()), cy1 = last(r.getBottom());
}

void mark(LineupData &d, const juce::RectangleList<int> &list, uint8_t value)
{
    for (const auto &r : list) {
        int cx0, cy0, cx1, cy1;
        cells_of(r, cx0, cy0, cx1, cy1);
        for (int cy = std::max(cy0, d.y0); cy <= std::min(cy1, d.y0 + d.height - 1); cy++)
            for (int cx = std::max(cx0, d.x0); cx <= std::min(cx1, d.x0 + d.width - 1); cx++) {
                uint8_t &f = d.factor[size_t(cy - d.y0) * size_t(d.width) + size_t(cx - d.x0)];
                f = std::max(f, value);
            }
    }
}

// The table of cell factors; left empty when the boxes spread too far, and
// the rectangle lists answer instead.
void build_table(LineupData &d)
{
    if (d.margins.isEmpty())
        return;
    int cx0, cy0, cx1, cy1;
    cells_of(d.margins.getBounds(), cx0, cy0, cx1, cy1);
    const int64_t cells = int64_t(cx1 - cx0 + 1) * int64_t(cy1 - cy0 + 1);
    if (cells <= 0 || cells > k_max_table_cells)
        return;
    d.x0 = cx0, d.y0 = cy0, d.width = cx1 - cx0 + 1, d.height = cy1 - cy0 + 1;
    d.factor.assign(size_t(cells), 1);
    mark(d, d.margins, 2);
    mark(d, d.boxes, 50);
}

juce::Rectangle<int> whole(const t_rect &r)
{
    return {int(r.x), int(r.y), int(r.width), int(r.height)};
}

bool contains(const t_rect &outer, const t_rect *inner)
{
    return inner && jgraphics_rectcontainsrect(&outer, inner);
}

// The factor of a cell from the rectangle lists.
int list_factor(const LineupData &d, kro_int x, kro_int y)
{
    const juce::Rectangle<int> cell{int(x) * k_cell, int(y) * k_cell, k_cell, k_cell};
    if (d.boxes.intersectsRectangle(cell))
        return 50;
    return d.margins.intersectsRectangle(cell) ? 2 : 1;
}

int cell_factor(const LineupData &d, kro_int x, kro_int y)
{
    if (d.factor.empty())
        return list_factor(d, x, y);
    if (x < d.x0 || y < d.y0 || x >= d.x0 + d.width || y >= d.y0 + d.height)
        return 1;
    return d.factor[size_t(y - d.y0) * size_t(d.width) + size_t(x - d.x0)];
}

}  // namespace

//==============================================================================
// Routing data.

void jpatchline_lineup_init(t_jpatchline *l)
{
    if (!l || !l->patcher || l->lineupdata)
        return;
    auto *d = new (std::nothrow) LineupData();
    if (!d)
        return;
    jpatcher_getboxes(l->patcher, &d->count, &d->atoms);
    t_rect from{}, to{};
    const t_rect *src = l->box1 ? &l->box1->patching_rect : nullptr;
    const t_rect *dst = l->box2 ? &l->box2->patching_rect : nullptr;
    if (src)
        from = *src;
    if (dst)
        to = *dst;
    d->boxes.ensureStorageAllocated(int(d->count));
    d->margins.ensureStorageAllocated(int(d->count));
    for (kro_int i = 0; i < d->count; i++) {
        auto *b = reinterpret_cast<t_jbox *>(d->atoms[i].a_w.w_obj);
        const t_rect &r = b->patching_rect;
        const bool end = b == l->box1 || b == l->box2;
        // A box that holds an end of the cord (a panel behind it) is no obstacle.
        if (!end && (contains(r, src ? &from : nullptr) || contains(r, dst ? &to : nullptr)))
            continue;
        d->boxes.addWithoutMerging(whole(r));
        d->margins.addWithoutMerging(whole(r).expanded(k_margin));
    }
    build_table(*d);
    l->lineupdata = d;
}

void jpatchline_lineup_uninit(t_jpatchline *l)
{
    if (!l || !l->lineupdata)
        return;
    auto *d = static_cast<LineupData *>(l->lineupdata);
    if (d->atoms)
        sysmem_freeptr(d->atoms);
    delete d;
    l->lineupdata = nullptr;
}

kro_int jpatchline_movementcost(t_jpatchline *l, t_astar *a, t_astarnode *node, kro_int x, kro_int y, kro_int move)
{
    kro_int c = astar_movementcost(a, node, x, y, move);
    if (node && move != node->direction)
        c *= 2;  // a turn; the first step from the start always counts as one
    if (int64_t(x) * k_cell < 0 || int64_t(y) * k_cell < 0)
        return c * 10;
    if (l && l->lineupdata)
        c *= cell_factor(*static_cast<LineupData *>(l->lineupdata), x, y);
    return c;
}

//==============================================================================
// Routing.

namespace {

struct Cell {
    kro_int x, y;
};

// The first and last points and every inner point where the path turns.
std::vector<Cell> corners(const kro_int *points, kro_int n)
{
    std::vector<Cell> out;
    for (kro_int i = 0; i < n; i++) {
        const Cell c{points[2 * i], points[2 * i + 1]};
        if (i > 0 && i < n - 1) {
            const kro_int inx = c.x - points[2 * (i - 1)], iny = c.y - points[2 * (i - 1) + 1];
            const kro_int outx = points[2 * (i + 1)] - c.x, outy = points[2 * (i + 1) + 1] - c.y;
            if (inx == outx && iny == outy)
                continue;
        }
        out.push_back(c);
    }
    if (out.size() == 1)
        out.push_back(out[0]);
    return out;
}

// Trims the ends: a level pair, or the vertical runs into the outlet and inlet.
void trim_ends(std::vector<t_pt> &pts)
{
    if (pts.size() == 2) {
        pts[1].y = pts[0].y;
        return;
    }
    if (pts.size() > 2 && pts[pts.size() - 1].x == pts[pts.size() - 2].x)
        pts.pop_back();
    if (pts.size() > 1 && pts[0].x == pts[1].x)
        pts.erase(pts.begin());
}

void apply_path(t_jpatchline *l, const kro_int *points, kro_int n, const t_pt &s, const t_pt &e)
{
    std::vector<t_pt> pts;
    for (const Cell &c : corners(points, n))
        pts.push_back({double(c.x) * k_cell, double(c.y) * k_cell});
    trim_ends(pts);
    if (pts.empty())
        return;
    pts.front().x = s.x;
    pts.back().x = e.x;
    std::vector<t_atom> av(pts.size() * 2);
    for (size_t i = 0; i < pts.size(); i++) {
        atom_setfloat(&av[2 * i], pts[i].x);
        atom_setfloat(&av[2 * i + 1], pts[i].y);
    }
    jpatchline_settrail(l, kro_int(av.size()), av.data());
}

kro_int cell_of(double c) { return kro_int(c / k_cell); }

}  // namespace

kro_int jpatchline_lineup(t_jpatchline *l)
{
    t_pt s{}, e{};
    if (!l || !l->box2 || jpatchline_startpoint(l, &s) != 0 || jpatchline_endpoint(l, &e) != 0)
        return -1;
    jpatchline_lineup_init(l);
    t_astar *a = astar_new(&l->l_ob);
    kro_int result = -1;
    if (a) {
        a->orthogonal = 1;
        result = astar_process(a, cell_of(s.x), cell_of(s.y) + 1, cell_of(e.x), cell_of(e.y) - 1);
        kro_int n = 0;
        kro_int *points = nullptr;
        if (result == 0)
            astar_getpath(a, &n, &points);
        if (n > 0 && points) {
            apply_path(l, points, n, s, e);
            sysmem_freeptr(points);
        }
        object_free(a);
    }
    jpatchline_lineup_uninit(l);
    return result;
}

kro_int jpatchline_cleanup(t_jpatchline *l)
{
    (void)l;
    return -1;
}

void jpatchline_lineup_addmethods(t_class *c)
{
    class_addmethod(c, as_method(jpatchline_lineup), "lineup", 0);
    class_addmethod(c, as_method(jpatchline_lineup), "cleanup", 0);
    class_addmethod(c, as_method(jpatchline_movementcost), "movementcost", A_CANT, 0);
}
