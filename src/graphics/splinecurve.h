// splinecurve.h - multi-dimensional B-spline curves: control points of
// several dimensions, each dimension evaluated on its own by de Boor's
// algorithm over a uniform knot vector (clamped at the ends of an open curve,
// wrapped round for a closed one), or kept constant when its order is below 1.
//
// Threads: any; a curve belongs to one owner.
#pragma once

#include <vector>

#include "kro/kro_types.h"
#include "kernel/eval_internal.h"

enum { SPLINE_CURVE_CLOSED = 1 };

// One control point: a value per dimension.
struct t_spline_curve_point {
    kro_int count;               // dimensions, at least 1
    std::vector<double> values;  // count values
    kro_int tag;                 // copied from the template (0 for a fresh point)
};

struct t_spline_curve {
    kro_int flags;                              // SPLINE_CURVE_CLOSED
    kro_int count;                              // dimensions, at least 1
    std::vector<kro_int> orders;                // per dimension: degree 1 ... 64, below 1 constant
    std::vector<t_spline_curve_point> points;   // control points in order
};

// Per dimension the sampled values (one value for a constant dimension).
struct t_spline_curve_eval {
    std::vector<std::vector<double>> values;
};

// A curve of count dimensions, every order the initial one; null on failure.
// Caller frees with spline_curve_free.
t_spline_curve *spline_curve_new(kro_int count, kro_int order);
void spline_curve_free(t_spline_curve *curve);
// A zero-filled point, or a copy of the template when it has count values.
t_spline_curve_point spline_curve_point_new(kro_int count, const t_spline_curve_point *templ);
// Samples the curve, density samples a knot span (at least 1) with both ends
// of every span. Null when a varying dimension has no points. Caller frees
// with spline_curve_eval_free.
t_spline_curve_eval *spline_curve_evaluate(const t_spline_curve *curve, kro_int density);
void spline_curve_eval_free(t_spline_curve_eval *eval);
