/*
 * bitwrap.cpp - bitmap wrappers and two-pass filtered resampling (general
 * filtered image rescaling with per-pixel contribution lists).
 *
 * Each destination column gets a list of (source column, weight) pairs once;
 * every source row is resampled through those lists into a buffer of floats,
 * whose columns are then resampled through the row lists into the
 * destination. Weights come straight from the filter at the exact distance
 * and are not normalised.
 *
 * Invariant: every source index read lies inside the source: indices are
 * mirrored at the edges and then clamped, and an axis of 1 pixel on either
 * side maps pixel for pixel (the single pixel is replicated).
 * Threads: the filter tables sit behind one mutex; resampling itself keeps
 * no state.
 */
#include "kro/bitwrap.h"
#include "graphics/bitwrap_internal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

// ==== Filters ===============================================================

double bitwrap_box_filter(double x) { return x > -0.5 && x <= 0.5 ? 1.0 : 0.0; }

double bitwrap_triangle_filter(double x)
{
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

double bitwrap_bell_filter(double x)
{
    x = std::fabs(x);
    if (x < 0.5)
        return 0.75 - x * x;
    if (x < 1.5)
        return 0.5 * (x - 1.5) * (x - 1.5);
    return 0.0;
}

double bitwrap_bspline_filter(double x)
{
    x = std::fabs(x);
    if (x < 1.0)
        return 0.5 * x * x * x - x * x + 2.0 / 3.0;
    if (x < 2.0)
        return (2.0 - x) * (2.0 - x) * (2.0 - x) / 6.0;
    return 0.0;
}

// Mitchell-Netravali with B = C = 1/3.
double bitwrap_mitchell_filter(double x)
{
    x = std::fabs(x);
    if (x < 1.0)
        return (7.0 * x * x * x - 12.0 * x * x + 16.0 / 3.0) / 6.0;
    if (x < 2.0)
        return (-(7.0 / 3.0) * x * x * x + 12.0 * x * x - 20.0 * x + 32.0 / 3.0) / 6.0;
    return 0.0;
}

namespace {

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= M_PI;
    return std::sin(x) / x;
}

}  // namespace

double bitwrap_lanczos3_filter(double x) { return std::fabs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0; }

double bitwrap_filter_filter(double x)
{
    x = std::fabs(x);
    return x < 1.0 ? (2.0 * x - 3.0) * x * x + 1.0 : 0.0;
}

t_bitwrap_filter bitwrap_filter_default(void) { return bitwrap_mitchell_filter; }

// ==== Sample tables =========================================================

namespace {

struct Builtin {
    t_bitwrap_filter filter;
    double support;
};

// In the order the tables are built.
const Builtin kBuiltins[] = {
    {bitwrap_lanczos3_filter, 3.0}, {bitwrap_mitchell_filter, 2.0}, {bitwrap_bspline_filter, 2.0},
    {bitwrap_bell_filter, 1.5},     {bitwrap_triangle_filter, 1.0}, {bitwrap_box_filter, 0.5},
    {bitwrap_filter_filter, 1.0},
};
constexpr int kBuiltinCount = int(sizeof kBuiltins / sizeof kBuiltins[0]);
// Samples per unit of support.
constexpr double kSamples = 16384.0;
// Largest support a table is made for (2^24 samples).
constexpr double kMaxSupport = 1024.0;

std::mutex s_tables_lock;                       /* guards the two tables below */
std::vector<double> s_builtin[kBuiltinCount];   /* sample tables of kBuiltins; empty until built */
std::map<std::pair<t_bitwrap_filter, double>, std::vector<double>> s_custom; /* by filter and support */

// n + 1 samples f(i s / n), n = truncate(s x 16384).
std::vector<double> build_table(t_bitwrap_filter f, double support)
{
    const size_t n = size_t(support * kSamples);
    std::vector<double> table(n + 1);
    for (size_t i = 0; i <= n; ++i)
        table[i] = f(double(i) * support / double(n));
    return table;
}

// The table for the filter and support (made when missing), under the lock.
double *table_for(t_bitwrap_filter f, double support, int builtin)
{
    if (builtin >= 0) {
        std::vector<double> &t = s_builtin[builtin];
        if (t.empty())
            t = build_table(f, support);
        return t.data();
    }
    std::vector<double> &t = s_custom[{f, support}];
    if (t.empty())
        t = build_table(f, support);
    return t.data();
}

int builtin_index(t_bitwrap_filter f)
{
    for (int i = 0; i < kBuiltinCount; ++i)
        if (kBuiltins[i].filter == f)
            return i;
    return -1;
}

}  // namespace

kro_int bitwrap_filter_support(t_bitwrap_filter filter, double *support, double **table)
{
    if (!filter || !support || !table)
        return -1;
    const int builtin = builtin_index(filter);
    const double s = builtin >= 0 ? kBuiltins[builtin].support : *support;
    if (!(s > 0.0) || s > kMaxSupport)
        return -1;
    try {
        std::lock_guard<std::mutex> hold(s_tables_lock);
        *table = table_for(filter, s, builtin);
    } catch (...) {
        return -1;
    }
    *support = s;
    return 0;
}

// The kernels' sample tables (up to 800 KB, 15 M steps for all seven) are
// built the first time a filter asks for its own (bitwrap_filter_support),
// not at start-up, which most runs would pay for nothing: start-up only
// begins with no table held.
void bitwrap_init(void)
{
    bitwrap_quit();
}

void bitwrap_quit(void)
{
    std::lock_guard<std::mutex> hold(s_tables_lock);
    for (std::vector<double> &t : s_builtin)
        std::vector<double>().swap(t);
    s_custom.clear();
}

// ==== Resampling ============================================================

namespace {

struct Contribution {
    int index;     /* source pixel */
    double weight; /* not normalised */
};

using Contributions = std::vector<std::vector<Contribution>>;

// j mirrored at both edges of [0, n), then clamped into it.
int mirrored(int j, int n)
{
    if (j < 0)
        j = -j;
    else if (j >= n)
        j = 2 * n - 1 - j;
    return std::clamp(j, 0, n - 1);
}

// One list per destination pixel of an axis of dst pixels made from src.
Contributions contributions(int src, int dst, t_bitwrap_filter f, double s)
{
    // First and last pixels map onto each other; an axis of 1 pixel on
    // either side maps pixel for pixel.
    const double scale = src > 1 && dst > 1 ? double(dst - 1) / double(src - 1) : 1.0;
    const bool shrinking = scale < 1.0;
    const double width = shrinking ? s / scale : s;
    Contributions lists(static_cast<size_t>(dst));
    for (int i = 0; i < dst; ++i) {
        const double c = double(i) / scale;
        std::vector<Contribution> &list = lists[size_t(i)];
        list.reserve(size_t(2 * width + 1));
        for (double j = std::ceil(c - width); j <= std::floor(c + width); ++j) {
            const double weight = shrinking ? f((c - j) * scale) * scale : f(c - j);
            list.push_back({mirrored(int(j), src), weight});
        }
    }
    return lists;
}

unsigned char to_byte(double v)
{
    v += 0.5;
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : static_cast<unsigned char>(v);
}

const unsigned char *row_of(const t_bitwrap *b, int row)
{
    return static_cast<const unsigned char *>(b->data) + std::ptrdiff_t(row) * b->rowbytes;
}

// Rows of src resampled horizontally: src height x dst width x 4 floats.
std::vector<float> horizontal_pass(const t_bitwrap *src, int dst_width, const Contributions &columns)
{
    std::vector<float> buffer(size_t(src->height) * size_t(dst_width) * 4);
    float *out = buffer.data();
    for (int r = 0; r < src->height; ++r) {
        const unsigned char *in = row_of(src, r);
        for (int i = 0; i < dst_width; ++i, out += 4) {
            double sum[4] = {0, 0, 0, 0};
            for (const Contribution &c : columns[size_t(i)])
                for (int k = 0; k < 4; ++k)
                    sum[k] += c.weight * in[c.index * 4 + k];
            for (int k = 0; k < 4; ++k)
                out[k] = float(sum[k]);
        }
    }
    return buffer;
}

// Columns of the buffer resampled vertically into dst.
void vertical_pass(const std::vector<float> &buffer, t_bitwrap *dst, const Contributions &rows)
{
    const size_t stride = size_t(dst->width) * 4;
    for (int r = 0; r < dst->height; ++r) {
        unsigned char *out = const_cast<unsigned char *>(row_of(dst, r));
        for (int i = 0; i < dst->width; ++i) {
            double sum[4] = {0, 0, 0, 0};
            for (const Contribution &c : rows[size_t(r)]) {
                const float *in = buffer.data() + size_t(c.index) * stride + size_t(i) * 4;
                for (int k = 0; k < 4; ++k)
                    sum[k] += c.weight * in[k];
            }
            for (int k = 0; k < 4; ++k)
                out[i * 4 + k] = to_byte(sum[k]);
        }
    }
}

bool usable(const t_bitwrap *b) { return b && b->data && b->width >= 1 && b->height >= 1; }

}  // namespace

kro_int bitwrap_interp(t_bitwrap *src, t_bitwrap *dst, t_bitwrap_filter filter, double support)
{
    if (!usable(src) || !usable(dst) || !filter || src->planecount != dst->planecount ||
        src->bitdepth != dst->bitdepth || src->planecount != 4)
        return -1;
    double *table = nullptr;
    if (bitwrap_filter_support(filter, &support, &table) != 0)
        return -1;
    try {
        const Contributions columns = contributions(src->width, dst->width, filter, support);
        const Contributions rows = contributions(src->height, dst->height, filter, support);
        vertical_pass(horizontal_pass(src, dst->width, columns), dst, rows);
    } catch (...) {
        return -1;
    }
    return 0;
}

kro_int bitwrap_wrap_gworld(t_bitwrap *b, void *gworld, void *rect) { return 1; }

// ==== Fields ================================================================

namespace {

template <class T>
kro_int set_field(t_bitwrap *b, T t_bitwrap::*field, T value)
{
    if (!b)
        return 1;
    b->*field = value;
    return 0;
}

template <class T>
T get_field(const t_bitwrap *b, T t_bitwrap::*field)
{
    return b ? b->*field : T();
}

}  // namespace

kro_int bitwrap_data_set(t_bitwrap *b, void *data) { return set_field(b, &t_bitwrap::data, data); }
void *bitwrap_data_get(t_bitwrap *b) { return get_field(b, &t_bitwrap::data); }
kro_int bitwrap_width_set(t_bitwrap *b, kro_int v) { return set_field(b, &t_bitwrap::width, v); }
kro_int bitwrap_width_get(t_bitwrap *b) { return get_field(b, &t_bitwrap::width); }
kro_int bitwrap_height_set(t_bitwrap *b, kro_int v) { return set_field(b, &t_bitwrap::height, v); }
kro_int bitwrap_height_get(t_bitwrap *b) { return get_field(b, &t_bitwrap::height); }
kro_int bitwrap_rowbytes_set(t_bitwrap *b, kro_int v) { return set_field(b, &t_bitwrap::rowbytes, v); }
kro_int bitwrap_rowbytes_get(t_bitwrap *b) { return get_field(b, &t_bitwrap::rowbytes); }
kro_int bitwrap_planecount_set(t_bitwrap *b, kro_int v) { return set_field(b, &t_bitwrap::planecount, v); }
kro_int bitwrap_planecount_get(t_bitwrap *b) { return get_field(b, &t_bitwrap::planecount); }
kro_int bitwrap_bitdepth_set(t_bitwrap *b, kro_int v) { return set_field(b, &t_bitwrap::bitdepth, v); }
kro_int bitwrap_bitdepth_get(t_bitwrap *b) { return get_field(b, &t_bitwrap::bitdepth); }

kro_int bitwrap_set(t_bitwrap *b, void *data, kro_int width, kro_int height, kro_int rowbytes, kro_int planecount,
                    kro_int bitdepth)
{
    if (!b)
        return 1;
    *b = {data, width, height, rowbytes, planecount, bitdepth, {0, b->reserved[1]}};
    return 0;
}
