// splinecurve.cpp - B-spline evaluation of the curves of splinecurve.h.
#include "graphics/splinecurve.h"
#include "kernel/eval_internal.h"

#include <algorithm>
#include <new>

// Creates, evaluates and frees B-spline curves whose dimensions are independent of each other. A
// new curve has orders but no points; the caller fills in the points before evaluation. Evaluation
// walks the dimensions, and for each varying one builds padded control values and knots, then runs
// de Boor's recurrence at evenly spaced places in every knot span.
t_spline_curve *spline_curve_new(kro_int count, kro_int order)
{
    if (count < 1)
        return nullptr;
    auto *c = new (std::nothrow) t_spline_curve;
    if (!c)
        return nullptr;
    c->flags = 0;
    c->count = count;
    c->orders.assign(size_t(count), order);
    return c;
}

void spline_curve_free(t_spline_curve *curve)
{
    delete curve;
}

t_spline_curve_point spline_curve_point_new(kro_int count, const t_spline_curve_point *templ)
{
    t_spline_curve_point p{std::max<kro_int>(count, 1), {}, 0};
    p.values.assign(size_t(p.count), 0.0);
    // A longer template is cut to count values; a shorter one is ignored whole, leaving zeros and
    // tag 0.
    if (templ && templ->count >= p.count) {
        std::copy(templ->values.begin(), templ->values.begin() + p.count, p.values.begin());
        p.tag = templ->tag;
    }
    return p;
}

void spline_curve_eval_free(t_spline_curve_eval *eval)
{
    delete eval;
}

namespace {

// The value of degree k in span I at x (c control values, t knots).
double deboor(int k, int I, double x, const std::vector<double> &c, const std::vector<double> &t)
{
    // Degree k needs k + 1 values, so 65 entries hold the highest degree, 64.
    double d[65];
    for (int m = 0; m <= k; ++m)
        d[m] = c[size_t(I - k + 1 + m)];
    for (int r = 1; r <= k; ++r) {
        // Runs downwards because d[m] needs d[m - 1] from the previous round.
        for (int m = k; m >= r; --m) {
            const int j = I - k + 1 + m;
            const double span = t[size_t(j + k - r)] - t[size_t(j - 1)];
            // Weight of the left value; a zero-length span keeps d[m] and avoids dividing by zero.
            const double a = span != 0 ? (t[size_t(j + k - r)] - x) / span : 0.0;
            d[m] = a * d[m - 1] + (1 - a) * d[m];
        }
    }
    return d[k];
}

// The samples of dimension dim of degree k.
std::vector<double> sample(const t_spline_curve &curve, size_t dim, int k, int density)
{
    const int P = int(curve.points.size());
    const bool closed = curve.flags & SPLINE_CURVE_CLOSED;
    std::vector<double> c(size_t(P + k - 1)), t(size_t(P + 2 * k - 2));
    for (int i = 0; i < P; ++i)
        c[size_t(i)] = curve.points[size_t(i)].values[dim];
    for (int m = 0; m <= k - 2; ++m)
        c[size_t(P + m)] = closed ? c[size_t((P - 1 + m) % P)] : c[size_t(P - 1)];
    int s = P - k + 1;
    // The remainder of a negative number is negative in C++, so s is raised to 0 or more first.
    while (s < 0)
        s += P;
    // Open with 4 points and degree 3, the knots are 0 0 0 1 2 3 3 3.
    for (int i = 0; i < int(t.size()); ++i)
        t[size_t(i)] = closed ? double((s + i) % P) : i < k ? 0.0 : double(std::min(i - k + 1, P - 1));
    std::vector<double> out;
    out.reserve(size_t((density + 1) * std::max(P - 1, 1)));
    // Covers P - 1 spans, so a single point yields no samples.
    for (int I = k - 1; I <= k + P - 3; ++I) {
        if (!(t[size_t(I)] < t[size_t(I + 1)]))
            continue;
        // Both ends are included, so inner knots appear twice: 4 points at density 2 give 9
        // values.
        for (int j = 0; j <= density; ++j)
            out.push_back(deboor(k, I, t[size_t(I)] + j * (t[size_t(I + 1)] - t[size_t(I)]) / density, c, t));
    }
    return out;
}

}  // namespace

t_spline_curve_eval *spline_curve_evaluate(const t_spline_curve *curve, kro_int density)
{
    if (!curve)
        return nullptr;
    const int d = std::max<kro_int>(density, 1);
    auto *e = new (std::nothrow) t_spline_curve_eval;
    if (!e)
        return nullptr;
    try {
        for (size_t dim = 0; dim < size_t(curve->count); ++dim) {
            const kro_int k = curve->orders[dim];
            // Tested before the check for points, so a curve of constant dimensions evaluates to
            // zeros without any.
            if (k < 1) {
                e->values.push_back({curve->points.empty() ? 0.0 : curve->points[0].values[dim]});
                continue;
            }
            if (curve->points.empty()) {
                delete e;
                return nullptr;
            }
            e->values.push_back(sample(*curve, dim, int(std::min<kro_int>(k, 64)), d));
        }
    } catch (const std::bad_alloc &) {
        delete e;
        return nullptr;
    }
    return e;
}
