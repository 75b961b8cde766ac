// jgraphicssnippets.cpp - the test drawings of the "jgraphics_tester" box.
// Each exercises a few operations of the drawing layer: paths, arcs, curves,
// caps and joins, dashes, gradients, groups, offscreen surfaces, image
// surfaces, text and text layouts.
//
// Most drawings first scale the context by the size they are given and set
// the line width to 0.04 (normalize), so that they draw in a unit square.
// The scroll drawing keeps two surfaces and a counter for the whole process.
// Main thread.
#include "patcher/jgraphicstester.h"

#include <cmath>
#include <initializer_list>

#include "kro/jdraw.h"
#include "graphics/jdraw_internal.h"

namespace {

const double kPi = 3.14159265358979323846;

// tester_paint sets this just before it calls a drawing function and clears it right after. It
// gives jgraphics_tester_drawimage and jgraphics_tester_drawsvg the box whose file they draw,
// since the drawing signature carries only a context and a size.
t_jgraphics_tester *s_current = nullptr;  // the box painting now; not owned

// The scale is applied on top of the matrix the context already has. With autoscale off the real
// box size arrives here and this call does the scaling; with it on the size is 1 by 1, so the
// scale changes nothing and the box size comes from the matrix tester_paint set. The line width
// follows the scale because it is meant in unit-square terms.
void normalize(t_jgraphics *g, double width, double height)
{
    jgraphics_scale(g, width, height);
    jgraphics_set_line_width(g, 0.04);
}

// Draws the two ways round between the same two angles, 45 and 180 degrees: one sweep covers 135
// degrees, the other the remaining 225. The dot and the spokes after it are the same for both.
void snippet_arc_common(t_jgraphics *g, double width, double height, bool negative)
{
    normalize(g, width, height);
    const double xc = 0.5, yc = 0.5, radius = 0.4, a1 = kPi / 4, a2 = kPi;
    if (negative)
        jgraphics_arc_negative(g, xc, yc, radius, a1, a2);
    else
        jgraphics_arc(g, xc, yc, radius, a1, a2);
    jgraphics_stroke(g);
    // This translucent red stays the source for the spokes too, so they let the black arc show
    // through where they meet it.
    jgraphics_set_source_rgba(g, 1, 0.2, 0.2, 0.6);
    jgraphics_arc(g, xc, yc, 0.05, 0, 2 * kPi);
    jgraphics_fill(g);
    jgraphics_set_line_width(g, 0.03);
    // An arc whose start and end angles are equal has no length and just reaches the rim at that
    // angle, which saves working out the point. For a1 that is about (0.783, 0.783), for a2 (0.1,
    // 0.5); each is then joined to the centre.
    jgraphics_arc(g, xc, yc, radius, a1, a1);
    jgraphics_line_to(g, xc, yc);
    jgraphics_arc(g, xc, yc, radius, a2, a2);
    jgraphics_line_to(g, xc, yc);
    jgraphics_stroke(g);
}

void snippet_arc(t_jgraphics *g, double w, double h) { snippet_arc_common(g, w, h, false); }
void snippet_arc_negative(t_jgraphics *g, double w, double h) { snippet_arc_common(g, w, h, true); }

// A rounded square made from four curves. Each curve has both control points on the corner itself,
// so it bends towards the corner without reaching it: the one from (0.1, 0.3) to (0.3, 0.1) passes
// through (0.125, 0.125) halfway.
void snippet_curve_rectangle(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    const double x0 = 0.1, y0 = 0.1, x1 = 0.9, y1 = 0.9, r = 0.2;
    jgraphics_move_to(g, x0, y0 + r);
    jgraphics_curve_to(g, x0, y0, x0, y0, x0 + r, y0);
    jgraphics_line_to(g, x1 - r, y0);
    jgraphics_curve_to(g, x1, y0, x1, y0, x1, y0 + r);
    jgraphics_line_to(g, x1, y1 - r);
    jgraphics_curve_to(g, x1, y1, x1, y1, x1 - r, y1);
    jgraphics_line_to(g, x0 + r, y1);
    jgraphics_curve_to(g, x0, y1, x0, y1, x0, y1 - r);
    jgraphics_close_path(g);
    jgraphics_set_source_rgb(g, 0.5, 0.5, 1);
    // The path has to survive the fill, as the stroke below outlines the same shape.
    jgraphics_fill_preserve(g);
    jgraphics_set_source_rgba(g, 0.5, 0, 0, 0.5);
    // The stroke is centred on the path, so 0.05 of its width lies over the fill, which shows
    // through the half-transparent colour.
    jgraphics_set_line_width(g, 0.1);
    jgraphics_stroke(g);
}

void snippet_curve_to(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    const double x = 0.1, y = 0.5, x1 = 0.4, y1 = 0.9, x2 = 0.6, y2 = 0.1, x3 = 0.9, y3 = 0.5;
    jgraphics_move_to(g, x, y);
    jgraphics_curve_to(g, x1, y1, x2, y2, x3, y3);
    jgraphics_stroke(g);
    // The handles of the curve: each end point is joined to its own control point. The move_to
    // between them starts a new subpath, so the two handles are not connected.
    jgraphics_set_source_rgba(g, 1, 0.2, 0.2, 0.6);
    jgraphics_set_line_width(g, 0.03);
    jgraphics_move_to(g, x, y);
    jgraphics_line_to(g, x1, y1);
    jgraphics_move_to(g, x2, y2);
    jgraphics_line_to(g, x3, y3);
    jgraphics_stroke(g);
}

// A closed triangle and a square, filled blue and stroked black.
void fill_and_stroke_shapes(t_jgraphics *g)
{
    // Builds the path and leaves colours, fill and stroke to the caller. Closing the triangle
    // joins its last corner to the first, so the stroke has no open end there; the rectangle is a
    // subpath of its own.
    jgraphics_move_to(g, 0.1, 0.1);
    jgraphics_line_to(g, 0.6, 0.1);
    jgraphics_line_to(g, 0.1, 0.6);
    jgraphics_close_path(g);
    jgraphics_rectangle(g, 0.5, 0.5, 0.4, 0.4);
}

void snippet_fill_and_stroke2(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    fill_and_stroke_shapes(g);
    // The fill comes before the stroke so that the black outline lies on top of the blue; in the
    // other order the fill would cover the inner half of the line.
    jgraphics_set_source_rgb(g, 0, 0, 1);
    jgraphics_fill_preserve(g);
    jgraphics_set_source_rgb(g, 0, 0, 0);
    jgraphics_stroke(g);
}

void snippet_fill_and_stroke(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    jgraphics_move_to(g, 0.5, 0.1);
    jgraphics_line_to(g, 0.9, 0.9);
    // Relative to (0.9, 0.9), so the bottom edge ends at (0.5, 0.9). The curve then rises to (0.5,
    // 0.5), and closing the path adds the straight edge back to (0.5, 0.1).
    jgraphics_rel_line_to(g, -0.4, 0);
    jgraphics_curve_to(g, 0.2, 0.9, 0.2, 0.5, 0.5, 0.5);
    jgraphics_close_path(g);
    jgraphics_set_source_rgb(g, 0, 0, 1);
    jgraphics_fill_preserve(g);
    jgraphics_set_source_rgb(g, 0, 0, 0);
    jgraphics_stroke(g);
}

void snippet_gradient(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    t_jpattern *linear = jgraphics_pattern_create_linear(0, 0, 0, 1);
    // A stop's place comes from its offset, not from the order of the calls: offset 0 at the top
    // is white and offset 1 at the bottom is black.
    jgraphics_pattern_add_color_stop_rgba(linear, 1, 0, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(linear, 0, 1, 1, 1, 1);
    jgraphics_rectangle(g, 0, 0, 1, 1);
    jgraphics_set_source(g, linear);
    jgraphics_fill(g);
    // The pattern is released after the fill that draws with it; the radial one below follows the
    // same order.
    jgraphics_pattern_destroy(linear);
    // The gradient runs from a circle of radius 0.1 to one of radius 0.5 about (0.4, 0.4). The
    // disc filled below reaches at most about 0.44 from that centre, 0.14 between the centres plus
    // its radius of 0.3, so it stays inside the outer circle and does not get to full black.
    t_jpattern *radial = jgraphics_pattern_create_radial(0.45, 0.4, 0.1, 0.4, 0.4, 0.5);
    jgraphics_pattern_add_color_stop_rgba(radial, 0, 1, 1, 1, 1);
    jgraphics_pattern_add_color_stop_rgba(radial, 1, 0, 0, 0, 1);
    jgraphics_set_source(g, radial);
    jgraphics_arc(g, 0.5, 0.5, 0.3, 0, 2 * kPi);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(radial);
}

// Keeps slots 8 and 9 of s_snippets filled, so that the numbers after them hold. Being non-null it
// can be chosen like the others, and the box then shows just its background pattern.
void snippet_nothing(t_jgraphics *, double, double) {}

// The outline of snippet_fill_and_stroke left open: without close_path the stroke has two free
// ends, at (0.5, 0.1) and (0.5, 0.5).
void snippet_path(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    jgraphics_move_to(g, 0.5, 0.1);
    jgraphics_line_to(g, 0.9, 0.9);
    jgraphics_rel_line_to(g, -0.4, 0);
    jgraphics_curve_to(g, 0.2, 0.9, 0.2, 0.5, 0.5, 0.5);
    jgraphics_stroke(g);
}

// Three thick vertical lines with the three caps (or joins) and thin guides.
void snippet_set_line_cap(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    jgraphics_set_line_width(g, 0.12);
    // The cap is a setting of the whole stroke, so each line is stroked by itself before the next
    // cap is set. The lines stand at x = 0.25, 0.5 and 0.75.
    for (kro_int cap = 0; cap < 3; cap++) {
        jgraphics_set_line_cap(g, cap);
        jgraphics_move_to(g, 0.25 + 0.25 * cap, 0.2);
        jgraphics_line_to(g, 0.25 + 0.25 * cap, 0.8);
        jgraphics_stroke(g);
    }
    jgraphics_set_source_rgb(g, 1, 0.2, 0.2);
    jgraphics_set_line_width(g, 0.01);
    // The guides have the same end points as the thick lines, so what a cap adds beyond 0.2 and
    // 0.8 can be seen. They share one setting and can go into a single stroke.
    for (int i = 0; i < 3; i++) {
        jgraphics_move_to(g, 0.25 + 0.25 * i, 0.2);
        jgraphics_line_to(g, 0.25 + 0.25 * i, 0.8);
    }
    jgraphics_stroke(g);
}

void snippet_set_line_join(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    jgraphics_set_line_width(g, 0.12);
    for (kro_int join = 0; join < 3; join++) {
        jgraphics_set_line_join(g, join == 1 ? 2 : join == 2 ? 1 : 0);  // miter, bevel, round
        // The feet of the three angles are at y = 0.3, 0.55 and 0.8, and each peak is 0.2 higher,
        // in the middle at x = 0.5, where the join shows.
        const double y = 0.3 + 0.25 * join;
        jgraphics_move_to(g, 0.3, y);
        jgraphics_rel_line_to(g, 0.2, -0.2);
        jgraphics_rel_line_to(g, 0.2, 0.2);
        jgraphics_stroke(g);
    }
}

void snippet_dash(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    // Lengths drawn and skipped in turn: a long dash, a gap, a short dash, a gap, repeating every
    // 0.35. The offset of -0.05 shifts the pattern by the length of one gap.
    const double dashes[] = {0.20, 0.05, 0.05, 0.05};
    jgraphics_set_dash(g, dashes, 4, -0.05);
    jgraphics_move_to(g, 0.5, 0.1);
    jgraphics_line_to(g, 0.9, 0.9);
    jgraphics_rel_line_to(g, -0.4, 0);
    jgraphics_curve_to(g, 0.2, 0.9, 0.2, 0.5, 0.5, 0.5);
    jgraphics_stroke(g);
    // The dash is a setting of the context, which tester_paint takes from the view. A count of
    // zero makes lines solid again, so the dash does not carry over to what is drawn next.
    jgraphics_set_dash(g, nullptr, 0, 0);
}

// Lines whose ends lie far outside the unit square, so just a tiny part of each is inside it. The
// two upright ones are 100 and 120 units long.
void snippet_long_lines(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    jgraphics_move_to(g, 0.1, -50);
    jgraphics_line_to(g, 0.1, 50);
    jgraphics_set_source_rgb(g, 1, 0, 0);
    jgraphics_stroke(g);
    jgraphics_move_to(g, 0.2, -60);
    jgraphics_line_to(g, 0.2, 60);
    jgraphics_set_source_rgb(g, 1, 1, 0);
    jgraphics_stroke(g);
    // Almost level: it rises 0.2 over a length of 200, so y goes from 0.5 at the left edge to
    // 0.501 at the right.
    jgraphics_move_to(g, -100, 0.4);
    jgraphics_line_to(g, 100, 0.6);
    jgraphics_set_source_rgb(g, 0, 0, 1);
    jgraphics_stroke(g);
}

void snippet_multi_segment_caps(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    for (int i = 0; i < 3; i++) {
        jgraphics_move_to(g, 0.2, 0.3 + 0.2 * i);
        jgraphics_line_to(g, 0.8, 0.3 + 0.2 * i);
    }
    // Width and cap may be set after the path is built, since they take effect at the stroke. Each
    // move_to began a new subpath, so all three lines get caps at both ends. They are 0.2 apart
    // and 0.12 wide, which leaves gaps of 0.08.
    jgraphics_set_line_width(g, 0.12);
    jgraphics_set_line_cap(g, 1);
    jgraphics_stroke(g);
}

// The path runs right to x = 0.7, turns straight back to 0.5 and then goes down, so it covers part
// of itself and makes a half turn at (0.7, 0.3). The wide line makes the joins and the overlap
// easy to see.
void snippet_self_intersect(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    jgraphics_move_to(g, 0.3, 0.3);
    jgraphics_line_to(g, 0.7, 0.3);
    jgraphics_line_to(g, 0.5, 0.3);
    jgraphics_line_to(g, 0.5, 0.7);
    jgraphics_set_line_width(g, 0.22);
    jgraphics_set_line_join(g, 1);
    jgraphics_stroke(g);
}

void snippet_clock(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    jgraphics_set_source_rgb(g, 1, 1, 1);
    jgraphics_rectangle(g, 0, 0, 1, 1);
    jgraphics_fill(g);
    jgraphics_set_source_rgb(g, 0, 0, 0);
    jgraphics_arc(g, 0.5, 0.5, 0.45, 0, 2 * kPi);
    jgraphics_stroke(g);
    for (int h = 0; h < 12; h++) {
        const double a = h * kPi / 6;
        // Angle 0 points right, so h = 0 is the mark at three o'clock and each step adds 30
        // degrees. The marks end at 0.43, just where the ring's inner edge lies: radius 0.45 less
        // half the line width of 0.04.
        jgraphics_move_to(g, 0.5 + 0.38 * std::cos(a), 0.5 + 0.38 * std::sin(a));
        jgraphics_line_to(g, 0.5 + 0.43 * std::cos(a), 0.5 + 0.43 * std::sin(a));
    }
    jgraphics_stroke(g);
    jgraphics_set_line_cap(g, 1);
    jgraphics_move_to(g, 0.5, 0.5);
    // With y growing downwards a negative angle points up: -60 degrees is the one o'clock
    // direction, ending near (0.6, 0.327). The minute hand at +30 degrees points to the four, so
    // the clock reads 1:20.
    jgraphics_line_to(g, 0.5 + 0.2 * std::cos(-kPi / 3), 0.5 + 0.2 * std::sin(-kPi / 3));  // hours
    jgraphics_move_to(g, 0.5, 0.5);
    jgraphics_line_to(g, 0.5 + 0.33 * std::cos(kPi / 6), 0.5 + 0.33 * std::sin(kPi / 6));  // minutes
    jgraphics_stroke(g);
}

void snippet_group(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    // What is drawn until the matching pop goes into a separate layer, not onto g. The pop makes
    // that layer the source, and the paint puts it on g in one step, with nothing outside the
    // green square.
    jgraphics_push_group(g);
    jgraphics_set_source_rgb(g, 0.2, 0.6, 0.2);
    jgraphics_rectangle(g, 0.25, 0.25, 0.5, 0.5);
    jgraphics_fill(g);
    jgraphics_pop_group_to_source(g);
    jgraphics_paint(g);
}

void snippet_offscreen(t_jgraphics *g, double width, double height)
{
    // The surface needs whole pixels: a width of 100.6 gives 101, and one below 1 gives 64 instead
    // of an empty surface.
    const kro_int w = kro_int(std::lround(width < 1 ? 64 : width));
    const kro_int h = kro_int(std::lround(height < 1 ? 64 : height));
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h);
    if (!s)
        return;
    t_jgraphics *off = jgraphics_create(s);
    normalize(off, double(w), double(h));
    jgraphics_set_source_rgb(off, 0.2, 0.6, 0.2);
    jgraphics_rectangle(off, 0.25, 0.25, 0.5, 0.5);
    jgraphics_fill(off);
    // The offscreen context is finished with before its surface serves as a source below.
    jgraphics_destroy(off);
    // Undoes the rounding above, so that the surface covers exactly width by height: with 100.6
    // and 101 the factor is 100.6 / 101.
    jgraphics_scale(g, width / w, height / h);
    jgraphics_set_source_surface(g, s);
    jgraphics_paint(g);
    jgraphics_surface_destroy(s);
}

void snippet_doughnut(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    // Rule 1 is even-odd: the inner square lies inside both rectangles, an even count, and stays
    // empty. Under rule 0, winding, two rectangles drawn in the same direction would fill it. The
    // rule is put back at the end because it stays on the context.
    jgraphics_set_fill_rule(g, 1);
    jgraphics_rectangle(g, 0.1, 0.1, 0.8, 0.8);
    jgraphics_rectangle(g, 0.3, 0.3, 0.4, 0.4);
    jgraphics_set_source_rgb(g, 0.7, 0.2, 0.2);
    jgraphics_fill(g);
    jgraphics_set_fill_rule(g, 0);
}

void jgraphics_tester_fill_path_with_surface(t_jgraphics *g, double width, double height)
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 32, 32);
    if (!s)
        return;
    t_jgraphics *lines = jgraphics_create(s);
    jgraphics_set_source_rgb(lines, 0.1, 0.3, 0.8);
    jgraphics_diagonal_line_fill(lines, 2, 0, 0, 32, 32);
    jgraphics_destroy(lines);
    normalize(g, width, height);
    jgraphics_rectangle_rounded(g, 0.1, 0.1, 0.8, 0.8, 0.2, 0.2);
    // The path above is already placed in unit coordinates, so this scale affects just the source:
    // the 32 pixels of the surface now span the unit square. Scaling before adding the path would
    // shrink the shape to a thirty-second of its size.
    jgraphics_scale(g, 1.0 / 32, 1.0 / 32);
    jgraphics_set_source_surface(g, s);
    jgraphics_fill(g);
    jgraphics_surface_destroy(s);
}

void jgraphics_tester_antialiased_lines(t_jgraphics *g, double width, double height)
{
    jgraphics_set_line_width(g, 1);
    for (int i = 0; i < 8; i++) {
        // No normalize here: the positions are in the context's own units. At width 128 the step
        // is 15, giving 4.5, 19.5 and so on, and a line of width 1 at 4.5 covers exactly 4 to 5.
        // At width 100 the step is 11.5, so every second line falls on a whole number and spreads
        // over two columns.
        const double x = 4.5 + i * (width > 16 ? (width - 8) / 8 : 1);
        jgraphics_move_to(g, x, 0);
        jgraphics_line_to(g, x, height);
    }
    jgraphics_move_to(g, 0, height / 2 + 0.5);
    jgraphics_line_to(g, width, height / 2 + 0.5);
    jgraphics_stroke(g);
}

void jgraphics_tester_image_surface_draw(t_jgraphics *g, double width, double height)
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 256, 256);
    if (!s)
        return;
    const t_jrgba colour{0.9, 0.5, 0.1, 1};
    for (kro_int y = 0; y < 256; y++)
        for (kro_int x = 0; x < 256; x++)
            jgraphics_image_surface_set_pixel(s, x, y, colour);
    // The destination rectangle does the stretching from 256 by 256 to the box, so the context
    // needs no scale.
    jgraphics_image_surface_draw(g, s, t_rect{0, 0, 256, 256}, t_rect{0, 0, width, height});
    jgraphics_surface_destroy(s);
}

void jgraphics_tester_textlayout(t_jgraphics *g, double width, double height)
{
    static const kro_int flags[9] = {9, 33, 17, 12, 36, 20, 10, 34, 18};
    t_jfont *font = jfont_create("Arial", 0, 0, 16);
    t_jtextlayout *layout = jtextlayout_create();
    const double cw = width / 3, ch = height / 3;
    jgraphics_set_line_width(g, 1);
    for (int i = 0; i < 9; i++) {
        // Quotient and remainder turn i into a cell, filling column by column: i = 5 gives column
        // 1, row 2. The one layout is set anew for each cell and drawn before the next set
        // replaces its contents.
        const double x = cw * (i / 3), y = ch * (i % 3);
        jtextlayout_set(layout, "testing the textlayout stuff", font, x, y, cw, ch, flags[i], 0);
        jtextlayout_draw(layout, g);
        jgraphics_rectangle(g, x, y, cw, ch);
        jgraphics_stroke(g);
    }
    // The layout goes before the font it was given.
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

// The strip chart: an image scrolled one pixel left per paint, with a bar
// whose height moves with the counter.
struct ScrollState {
    t_jsurface *chart = nullptr;  // what is shown; owned until the last tester goes
    t_jsurface *bar = nullptr;    // one column drawn each paint; owned likewise
    bool first = true;            // no paint yet
    long counter = 0;             // paints so far
};

// Two boxes showing the chart move it on together, since a paint of either one scrolls it by a
// column.
ScrollState s_scroll;  // shared by every tester box

void jgraphics_tester_scroll(t_jgraphics *g, double width, double height)
{
    ScrollState &st = s_scroll;
    const kro_int w = 128, h = 128;
    // Creation is tried once: first is cleared even if a surface could not be made, and the check
    // below then skips the drawing until jgraphics_tester_freescroll resets the state.
    if (st.first) {
        st.chart = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h);
        st.bar = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 1, h);
        st.first = false;
    }
    if (!st.chart || !st.bar)
        return;
    // Moving everything one pixel left frees the last column, x = 127, which the new bar is copied
    // into below.
    jgraphics_image_surface_scroll(st.chart, 0, 0, w, h, -1, 0, nullptr);
    // With h = 128 this is 64 + 63 * sin, so top stays from 1 to 127 and the column has both
    // colours. It starts at 64, reaches 126 at counter 8, and repeats about every 31 paints.
    const kro_int top = kro_int(h / 2 + (h / 2 - 1) * std::sin(st.counter++ * 0.2));
    for (kro_int y = 0; y < h; y++)
        jgraphics_image_surface_set_pixel(st.bar, 0, y, y >= top ? t_jrgba{0.2, 0.4, 0.9, 1} : t_jrgba{1, 1, 1, 1});
    t_jgraphics *cg = jgraphics_create(st.chart);
    jgraphics_image_surface_draw(cg, st.bar, t_rect{0, 0, 1, double(h)}, t_rect{double(w - 1), 0, 1, double(h)});
    jgraphics_destroy(cg);
    jgraphics_image_surface_draw(g, st.chart, t_rect{0, 0, double(w), double(h)}, t_rect{0, 0, width, height});
}

void jgraphics_tester_showtext(t_jgraphics *g, double, double)
{
    // The size of the box is not used: the text starts at a fixed point in the context's units.
    jgraphics_select_font_face(g, "Arial", 0, 1);
    jgraphics_set_font_size(g, 12);
    jgraphics_set_source_rgb(g, 0.4, 0.4, 0.4);
    jgraphics_move_to(g, 5, 13);
    jgraphics_show_text(g, "herding cats");
}

void jgraphics_tester_strokeroundedrect(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    jgraphics_rectangle_rounded(g, 0.1, 0.1, 0.8, 0.8, 0.3, 0.3);
    jgraphics_stroke(g);
}

void jgraphics_tester_textlayouttransformed(t_jgraphics *g, double width, double height)
{
    t_jfont *font = jfont_create("Arial", 0, 0, 16);
    t_jtextlayout *layout = jtextlayout_create();
    // The origin moves to the middle of the box before the turn, so the text rotates about that
    // middle. The layout rectangle is centred on the new origin to match, from -width / 2 to width
    // / 2 and from -10 to 10.
    jgraphics_translate(g, width / 2, height / 2);
    jgraphics_rotate(g, kPi / 6);
    jtextlayout_set(layout, "rotated text", font, -width / 2, -10, width, 20, JGRAPHICS_TEXT_JUSTIFICATION_CENTERED, 0);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

// The index is the number sent to the box as an "int" message, so inserting or moving an entry
// changes what existing numbers draw. The image and SVG drawings are not listed, as tester_doread
// selects them when a file has been read. If the count grows without a new entry, the slot is
// null.
const t_jgraphics_tester_snippet s_snippets[JGRAPHICS_TESTER_NUMSNIPPETS] = {
    jgraphics_tester_rectangle,                   // 0
    snippet_arc,                                  // 1
    snippet_arc_negative,                         // 2
    snippet_curve_rectangle,                      // 3
    snippet_curve_to,                             // 4
    snippet_fill_and_stroke2,                     // 5
    snippet_fill_and_stroke,                      // 6
    snippet_gradient,                             // 7
    snippet_nothing,                              // 8: image
    snippet_nothing,                              // 9: image pattern
    snippet_path,                                 // 10
    snippet_set_line_cap,                         // 11
    snippet_set_line_join,                        // 12
    snippet_dash,                                 // 13
    snippet_long_lines,                           // 14
    snippet_multi_segment_caps,                   // 15
    snippet_self_intersect,                       // 16
    snippet_clock,                                // 17
    snippet_group,                                // 18
    snippet_offscreen,                            // 19
    snippet_doughnut,                             // 20
    jgraphics_tester_fill_path_with_surface,      // 21
    jgraphics_tester_antialiased_lines,           // 22
    jgraphics_tester_image_surface_draw,          // 23
    jgraphics_tester_textlayout,                  // 24
    jgraphics_tester_scroll,                      // 25
    jgraphics_tester_showtext,                    // 26
    jgraphics_tester_strokeroundedrect,           // 27
    jgraphics_tester_textlayouttransformed,       // 28
};

}  // namespace

// Null tells tester_int to keep the present drawing. Valid numbers run from 0 to
// JGRAPHICS_TESTER_NUMSNIPPETS - 1.
t_jgraphics_tester_snippet jgraphics_tester_snippet_get(long n)
{
    return n >= 0 && n < JGRAPHICS_TESTER_NUMSNIPPETS ? s_snippets[n] : nullptr;
}

// The square is centred on the origin, so with an identity user matrix just its lower right
// quarter, up to (0.5, 0.5), falls inside the unit square; a translation of 0.5, 0.5 centres it.
// It is both slot 0 and the "rectangle" of the "paintmeth" message.
void jgraphics_tester_rectangle(t_jgraphics *g, double width, double height)
{
    normalize(g, width, height);
    jgraphics_rectangle(g, -0.5, -0.5, 1, 1);
    jgraphics_stroke(g);
}

void jgraphics_tester_setcurrent(t_jgraphics_tester *x) { s_current = x; }

// Called when the last tester box is freed. Resetting the whole state drops the destroyed pointers
// and sets first again, so a box made later starts a new chart.
void jgraphics_tester_freescroll(void)
{
    for (t_jsurface *s : {s_scroll.chart, s_scroll.bar})
        if (s)
            jgraphics_surface_destroy(s);
    s_scroll = ScrollState{};
}

void jgraphics_tester_drawimage(t_jgraphics *g, double width, double height)
{
    t_jsurface *s = s_current ? s_current->image : nullptr;
    if (!s)
        return;
    const double iw = jgraphics_image_surface_get_width(s), ih = jgraphics_image_surface_get_height(s);
    // Both sizes are divisors in the scale below. That scale treats the axes separately, so
    // proportions are not kept: a 64 by 32 image in a 128 by 128 box is stretched 2 times across
    // and 4 times down.
    if (iw <= 0 || ih <= 0)
        return;
    jgraphics_scale(g, width / iw, height / ih);
    jgraphics_set_source_surface(g, s);
    jgraphics_paint(g);
}

void jgraphics_tester_drawsvg(t_jgraphics *g, double width, double height)
{
    t_jsvg *svg = s_current ? s_current->svg : nullptr;
    if (!svg)
        return;
    double sw = 0, sh = 0;
    jsvg_get_size(svg, &sw, &sh);
    if (sw <= 0 || sh <= 0)
        return;
    jgraphics_scale(g, width / sw, height / sh);
    // Three copies side by side, 5 units apart; the first fills the box.
    for (int i = 0; i < 3; i++) {
        // Each copy's shift is measured from the first position; without the restore the shifts
        // would add up. With sw = 100 they are 0, 105 and 210, in SVG units because the scale is
        // already set.
        jgraphics_save(g);
        jgraphics_translate(g, i * (sw + 5), 0);
        jsvg_render(svg, g);
        jgraphics_restore(g);
    }
}
