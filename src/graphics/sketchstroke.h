// sketchstroke.h - the record of the two stroke classes of a sketch
// ("sketch_stroke_basic2d", "sketch_stroke_line"; sketchstroke.cpp tells the
// story) and the meaning of their curve's dimensions.
#pragma once

#include "graphics/splinecurve.h"
#include "kro/object.h"

enum { STROKE_CLOSED = 1, STROKE_OUTLINE = 2, STROKE_OUTCOLOR = 4 };

struct t_sketch_stroke {
    t_object ob;                  // header
    kro_int flags;                // STROKE_CLOSED, STROKE_OUTLINE, STROKE_OUTCOLOR (basic2d)
    kro_int npoints;              // points added so far
    kro_int segments;             // samples a knot span, at least 1
    t_spline_curve *curve;        // the control points; owned
    t_spline_curve_point *current; // template of the next point; owned
    bool basic2d;                 // which class
};

// Dimensions of the two kinds.
constexpr int STROKE2D_X = 0, STROKE2D_FILL = 2, STROKE2D_OUT = 6, STROKE2D_SCALE = 10, STROKE2D_TEX = 11, STROKE2D_COUNT = 13;
constexpr int STROKELINE_X = 0, STROKELINE_COLOR = 3, STROKELINE_COUNT = 7;

// x as a stroke, or null when it is none.
t_sketch_stroke *sketch_stroke_cast(t_object *x);
