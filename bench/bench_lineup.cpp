// bench_lineup.cpp - routing cords around boxes ("lineup") in a generated
// patcher of 1,000 "+ 1" boxes (60 x 22) at seeded random places on a
// 3,000 x 2,000 canvas, with 200 cords between random pairs; each cord is
// routed once per iteration and the mean and worst time per cord reported.
//
// The yardstick is Boost Graph's astar_search on the same 3-unit cells with
// the same step costs (10 per orthogonal step, times 50 in a box, twice in
// the 10-unit margin around one, ten times at negative coordinates), the
// same heuristic (10 x the Manhattan distance) and the same ends (the cell
// below the outlet, the cell above the inlet), over a grid_graph covering
// the canvas and 100 cells around it. The turn penalty of the cord's own
// search needs the direction of arrival in the state, which a plain cell
// graph has not, so the yardstick searches without it. Its maps are stamped
// arrays, cleared in constant time per search, as the cord's search keeps
// its nodes in hash tables. Goal: mean within 2x the yardstick, no cord over
// 100 ms.
#include <benchmark/benchmark.h>

#include <boost/graph/astar_search.hpp>
#include <boost/graph/grid_graph.hpp>
#include <boost/property_map/function_property_map.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kro/jbox.h"
#include "kro/jpatchline.h"
#include "kro/linklist.h"
#include "script_drive.h"
#include "patcher/jpatchline_internal.h"

namespace {

using namespace kro_bench;

constexpr int k_boxes = 1000, k_cords = 200;
constexpr int k_width = 3000, k_height = 2000;
constexpr int k_cell = 3, k_margin = 10, k_border = 100;  // border: cells around the canvas

// The generated patcher with its cords, made once.
struct Scene {
    t_jpatcher *patcher = nullptr;
    std::vector<t_jpatchline *> cords;
    std::vector<t_rect> rects;  // every box's patching rect
};

const Scene &scene()
{
    static const Scene s = [] {
        script_ready();
        Scene made;
        made.patcher = script_patcher();
        std::mt19937 random(32);
        std::uniform_int_distribution<int> x(0, k_width - 60), y(0, k_height - 22), pick(1, k_boxes);
        for (int i = 1; i <= k_boxes; i++)
            script_newadder(made.patcher, "b" + std::to_string(i), x(random), y(random));
        for (int i = 0; i < k_cords; i++) {
            int a = pick(random), b = pick(random);
            if (a == b)
                b = a % k_boxes + 1;
            script_connect(made.patcher, "b" + std::to_string(a), 0, "b" + std::to_string(b), 0);
        }
        for (kro_int i = 0; i < linklist_getsize(made.patcher->lines); i++)
            made.cords.push_back(static_cast<t_jpatchline *>(linklist_getindex(made.patcher->lines, i)));
        for (kro_int i = 0; i < linklist_getsize(made.patcher->boxes); i++)
            made.rects.push_back(static_cast<t_jbox *>(linklist_getindex(made.patcher->boxes, i))->patching_rect);
        return made;
    }();
    return s;
}

// Mean and worst milliseconds over the cords, over every iteration.
template <class Route>
void time_cords(benchmark::State &state, Route route)
{
    const Scene &s = scene();
    double total = 0, worst = 0;
    long routed = 0, failed = 0;
    for (auto _ : state) {
        for (t_jpatchline *l : s.cords) {
            auto start = std::chrono::steady_clock::now();
            failed += route(l) != 0;
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            total += ms;
            worst = std::max(worst, ms);
            routed++;
        }
    }
    state.counters["mean_ms"] = total / double(routed);
    state.counters["worst_ms"] = worst;
    state.counters["failed"] = double(failed) / double(state.iterations());
}

void BM_LineupCords(benchmark::State &state)
{
    time_cords(state, [](t_jpatchline *l) { return jpatchline_lineup(l); });
}
BENCHMARK(BM_LineupCords)->Unit(benchmark::kMillisecond)->Iterations(3);

//==============================================================================
// The yardstick.

using Grid = boost::grid_graph<2>;
using Vertex = boost::graph_traits<Grid>::vertex_descriptor;
using Edge = boost::graph_traits<Grid>::edge_descriptor;

// The cell grid with the cost factor of every cell.
struct Cells {
    int x0 = -k_border, y0 = -k_border;  // cell of grid vertex (0, 0)
    int width = k_width / k_cell + 2 * k_border, height = k_height / k_cell + 2 * k_border;
    std::vector<uint8_t> factor;
    Grid grid{boost::array<std::size_t, 2>{{std::size_t(width), std::size_t(height)}}};

    explicit Cells(const std::vector<t_rect> &rects) : factor(std::size_t(width) * height, 1)
    {
        for (int cy = 0; cy < height; cy++)
            for (int cx = 0; cx < width; cx++)
                if (cx + x0 < 0 || cy + y0 < 0)
                    factor[std::size_t(cy) * width + cx] = 10;
        for (int grow : {k_margin, 0})
            for (const t_rect &r : rects)
                mark(int(r.x) - grow, int(r.y) - grow, int(r.x + r.width) + grow, int(r.y + r.height) + grow,
                     grow ? 2 : 50);
    }
    // The cells whose 3 x 3 square overlaps [left, right) x [top, bottom), edges apart.
    void mark(int left, int top, int right, int bottom, uint8_t value)
    {
        auto first = [](int lo) { return int(std::floor(double(lo - k_cell) / k_cell)) + 1; };
        auto last = [](int hi) { return int(std::ceil(double(hi) / k_cell)) - 1; };
        for (int cy = std::max(first(top), 0); cy <= last(bottom); cy++)
            for (int cx = std::max(first(left), 0); cx <= last(right); cx++)
                if (cx - x0 < width && cy - y0 < height)
                    factor[std::size_t(cy - y0) * width + (cx - x0)] = value;
    }
    std::size_t index(const Vertex &v) const { return v[1] * std::size_t(width) + v[0]; }
    Vertex vertex(int cx, int cy) const
    {
        cx = std::clamp(cx - x0, 0, width - 1);
        cy = std::clamp(cy - y0, 0, height - 1);
        return Vertex{{std::size_t(cx), std::size_t(cy)}};
    }
};

// A map from grid vertices that forgets every value when the search's stamp moves on.
template <class T>
struct StampedMap {
    using key_type = Vertex;
    using value_type = T;
    using reference = T;
    using category = boost::read_write_property_map_tag;
    const Cells *cells;
    std::vector<T> *values;
    std::vector<uint32_t> *stamps;
    const uint32_t *now;
    T fallback;
};

template <class T>
T get(const StampedMap<T> &m, const Vertex &v)
{
    std::size_t i = m.cells->index(v);
    return (*m.stamps)[i] == *m.now ? (*m.values)[i] : m.fallback;
}

template <class T>
void put(const StampedMap<T> &m, const Vertex &v, const T &value)
{
    std::size_t i = m.cells->index(v);
    (*m.stamps)[i] = *m.now;
    (*m.values)[i] = value;
}

struct Found {};

struct StopAtGoal : boost::default_astar_visitor {
    Vertex goal;
    void examine_vertex(const Vertex &v, const Grid &) const
    {
        if (v == goal)
            throw Found{};
    }
};

struct Manhattan : boost::astar_heuristic<Grid, double> {
    Vertex goal;
    double operator()(const Vertex &v) const
    {
        auto d = [](std::size_t a, std::size_t b) { return a > b ? a - b : b - a; };
        return 10.0 * double(d(v[0], goal[0]) + d(v[1], goal[1]));
    }
};

// Every map of one search, kept across searches.
struct BoostSearch {
    const Cells &cells;
    uint32_t now = 0;
    std::vector<Vertex> pred;
    std::vector<double> dist, cost;
    std::vector<boost::default_color_type> color;
    std::vector<std::size_t> heap;
    std::vector<uint32_t> s_pred, s_dist, s_cost, s_color, s_heap;

    explicit BoostSearch(const Cells &c) : cells(c)
    {
        const std::size_t n = c.factor.size();
        pred.resize(n), dist.resize(n), cost.resize(n), color.resize(n), heap.resize(n);
        for (auto *s : {&s_pred, &s_dist, &s_cost, &s_color, &s_heap})
            s->assign(n, 0);
    }

    int route(int sx, int sy, int gx, int gy)
    {
        ++now;
        const double inf = std::numeric_limits<double>::infinity();
        StampedMap<Vertex> p{&cells, &pred, &s_pred, &now, Vertex{}};
        StampedMap<double> d{&cells, &dist, &s_dist, &now, inf}, f{&cells, &cost, &s_cost, &now, inf};
        StampedMap<boost::default_color_type> c{&cells, &color, &s_color, &now, boost::white_color};
        StampedMap<std::size_t> h{&cells, &heap, &s_heap, &now, 0};
        const Cells *grid = &cells;
        auto weight = boost::make_function_property_map<Edge, double>(
            [grid](const Edge &e) { return 10.0 * grid->factor[grid->index(e.second)]; });
        const Vertex start = cells.vertex(sx, sy);
        StopAtGoal visitor;
        visitor.goal = cells.vertex(gx, gy);
        Manhattan heuristic;
        heuristic.goal = visitor.goal;
        put(d, start, 0.0);
        put(f, start, heuristic(start));
        put(p, start, start);
        try {
            boost::astar_search_no_init(cells.grid, start, heuristic, visitor, p, f, d, weight, c, h,
                                        std::less<double>(), boost::closed_plus<double>(inf), inf, 0.0);
        } catch (const Found &) {
            return 0;
        }
        return -1;
    }
};

void BM_LineupCordsBoost(benchmark::State &state)
{
    const Scene &s = scene();
    static const Cells cells(s.rects);
    static BoostSearch search(cells);
    time_cords(state, [](t_jpatchline *l) {
        t_pt a{}, b{};
        jpatchline_startpoint(l, &a);
        jpatchline_endpoint(l, &b);
        return search.route(int(a.x / k_cell), int(a.y / k_cell) + 1, int(b.x / k_cell), int(b.y / k_cell) - 1);
    });
}
BENCHMARK(BM_LineupCordsBoost)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
