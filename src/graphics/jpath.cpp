/*
 * jpath.cpp - the current path of a drawing context: lines, curves, arcs and
 * shapes, free-standing path objects, and the hit tests and extents of the
 * path.
 *
 * Invariant: the path is held in device coordinates. Every builder maps its
 * points through the user matrix when it is called (jgraphics_oval alone
 * takes device coordinates), so changing the matrix later does not move
 * what the path already holds.
 * Threads: main thread only.
 */
#include "graphics/jgraphics_internal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Control-point distance of a cubic quarter ellipse, as a share of the radius.
constexpr float kQuarter = 0.5522847498f;

juce::Point<float> to_device(const t_jgraphics *g, double x, double y)
{
    return juce::Point<float>(float(x), float(y)).transformedBy(g->state->user);
}

// Adds a shape built by build in user coordinates, mapped through the user
// matrix (built straight into the path when the matrix is the identity).
template <class Build>
void add_user_shape(t_jgraphics *g, Build build)
{
    if (g->state->user.isIdentity()) {
        build(g->path);
        return;
    }
    juce::Path shape;
    build(shape);
    g->path.addPath(shape, g->state->user);
}

// Whether the path holds anything but moves.
bool has_segments(const juce::Path &p)
{
    juce::Path::Iterator it(p);
    while (it.next())
        if (it.elementType != juce::Path::Iterator::startNewSubPath)
            return true;
    return false;
}

// An arc of the ellipse around (xc, yc) from angle a1 to a2 (radians from the
// x axis, already ordered), built in user coordinates.
void add_arc(t_jgraphics *g, double xc, double yc, double rx, double ry, double a1, double a2)
{
    const bool start_new = !has_segments(g->path);
    const bool identity = g->state->user.isIdentity();
    if (!identity)
        g->path.applyTransform(g->state->inverse);
    // The toolkit measures angles clockwise from 12 o'clock.
    g->path.addArc(float(xc - rx), float(yc - ry), float(2 * rx), float(2 * ry), float(a1 + kPi / 2),
                   float(a2 + kPi / 2), start_new);
    if (!identity)
        g->path.applyTransform(g->state->user);
}

// a2 moved by whole turns to the nearest value at or past a1 in the arc's
// direction (upward when increasing).
double ordered_end(double a1, double a2, bool increasing)
{
    const double turn = 2 * kPi;
    if (increasing && a1 > a2)
        return a2 + turn * std::ceil((a1 - a2) / turn);
    if (!increasing && a1 < a2)
        return a2 - turn * std::ceil((a2 - a1) / turn);
    return a2;
}

// The rounded rectangle's sub-path with corner ovals ow x oh (both above 0).
void rounded_rect(juce::Path &p, float x, float y, float w, float h, float ow, float oh)
{
    const float rx = ow / 2, ry = oh / 2, kx = rx * kQuarter, ky = ry * kQuarter;
    const float right = x + w, bottom = y + h;
    p.startNewSubPath(x, y + ry);
    p.cubicTo(x, y + ry - ky, x + rx - kx, y, x + rx, y);  // 9 to 12 o'clock
    if (w - ow > 0)
        p.lineTo(right - rx, y);
    p.cubicTo(right - rx + kx, y, right, y + ry - ky, right, y + ry);  // 12 to 3
    if (h - oh > 0)
        p.lineTo(right, bottom - ry);
    p.cubicTo(right, bottom - ry + ky, right - rx + kx, bottom, right - rx, bottom);  // 3 to 6
    if (w - ow > 0)
        p.lineTo(x + rx, bottom);
    p.cubicTo(x + rx - kx, bottom, x, bottom - ry + ky, x, bottom - ry);  // 6 to 9
    p.closeSubPath();
}

// A plain rectangle whose sub-path starts on its left side at height y + dy.
void plain_rect(juce::Path &p, float x, float y, float w, float h, float dy)
{
    p.startNewSubPath(x, y + dy);
    p.lineTo(x, y);
    p.lineTo(x + w, y);
    p.lineTo(x + w, y + h);
    p.lineTo(x, y + h);
    p.closeSubPath();
}

}  // namespace

// ==== Lines and curves ======================================================

void jgraphics_new_path(t_jgraphics *g)
{
    if (g)
        g->path.clear();
}

void jgraphics_close_path(t_jgraphics *g)
{
    if (g)
        g->path.closeSubPath();
}

void jgraphics_move_to(t_jgraphics *g, double x, double y)
{
    if (g)
        g->path.startNewSubPath(to_device(g, x, y));
}

void jgraphics_line_to(t_jgraphics *g, double x, double y)
{
    if (g)
        g->path.lineTo(to_device(g, x, y));  // an empty path starts at the device origin
}

void jgraphics_curve_to(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (g)
        g->path.cubicTo(to_device(g, x1, y1), to_device(g, x2, y2), to_device(g, x3, y3));
}

void jgraphics_rel_move_to(t_jgraphics *g, double dx, double dy)
{
    double x = 0, y = 0;
    jgraphics_get_current_point(g, &x, &y);
    jgraphics_move_to(g, x + dx, y + dy);
}

void jgraphics_rel_line_to(t_jgraphics *g, double dx, double dy)
{
    double x = 0, y = 0;
    jgraphics_get_current_point(g, &x, &y);
    jgraphics_line_to(g, x + dx, y + dy);
}

void jgraphics_rel_curve_to(t_jgraphics *g, double dx1, double dy1, double dx2, double dy2, double dx3, double dy3)
{
    double x = 0, y = 0;
    jgraphics_get_current_point(g, &x, &y);
    jgraphics_curve_to(g, x + dx1, y + dy1, x + dx2, y + dy2, x + dx3, y + dy3);
}

// ==== Arcs and shapes =======================================================

void jgraphics_arc(t_jgraphics *g, double xc, double yc, double radius, double angle1, double angle2)
{
    if (g)
        add_arc(g, xc, yc, radius, radius, angle1, ordered_end(angle1, angle2, true));
}

void jgraphics_arc_negative(t_jgraphics *g, double xc, double yc, double radius, double angle1, double angle2)
{
    if (g)
        add_arc(g, xc, yc, radius, radius, angle1, ordered_end(angle1, angle2, false));
}

void jgraphics_ovalarc(t_jgraphics *g, double xc, double yc, double radiusx, double radiusy, double angle1,
                       double angle2)
{
    if (g)
        add_arc(g, xc, yc, radiusx, radiusy, angle1, ordered_end(angle1, angle2, true));
}

void jgraphics_rectangle(t_jgraphics *g, double x, double y, double width, double height)
{
    if (g)
        add_user_shape(g, [&](juce::Path &p) { p.addRectangle(float(x), float(y), float(width), float(height)); });
}

void jgraphics_ellipse(t_jgraphics *g, double x, double y, double width, double height)
{
    if (g)
        add_user_shape(g, [&](juce::Path &p) { p.addEllipse(float(x), float(y), float(width), float(height)); });
}

void jgraphics_oval(t_jgraphics *g, double x, double y, double width, double height)
{
    if (!g)
        return;
    // Device coordinates: a lone start at the top centre, then the ellipse
    // clockwise from 12 o'clock as a closed sub-path of its own.
    g->path.startNewSubPath(float(x + width / 2), float(y));
    g->path.addEllipse(float(x), float(y), float(width), float(height));
}

void jgraphics_rectangle_rounded(t_jgraphics *g, double x, double y, double width, double height, double ovalwidth,
                                 double ovalheight)
{
    if (!g)
        return;
    const double ow = std::max(std::min(ovalwidth, width), 0.0);
    const double oh = std::max(std::min(ovalheight, height), 0.0);
    add_user_shape(g, [&](juce::Path &p) {
        if (ow > 0 && oh > 0)
            rounded_rect(p, float(x), float(y), float(width), float(height), float(ow), float(oh));
        else
            plain_rect(p, float(x), float(y), float(width), float(height), float(oh / 2));
    });
}

void jgraphics_path_roundcorners(t_jgraphics *g, double radius)
{
    if (g)
        g->path = g->path.createPathWithRoundedCorners(float(radius));
}

// ==== Path objects ==========================================================

t_jpath *jgraphics_copy_path(t_jgraphics *g)
{
    if (!g)
        return nullptr;
    try {
        return new _jpath{g->path};
    } catch (...) {
        return nullptr;
    }
}

void jgraphics_append_path(t_jgraphics *g, t_jpath *path)
{
    if (g && path)
        g->path.addPath(path->path, g->state->user);
}

void jgraphics_path_destroy(t_jpath *path) { delete path; }

// ==== The current point, hit tests and extents =============================

void jgraphics_get_current_point(t_jgraphics *g, double *x, double *y)
{
    if (!g)
        return;
    const auto p = g->path.getCurrentPosition().transformedBy(g->state->inverse);
    if (x)
        *x = p.x;
    if (y)
        *y = p.y;
}

kro_int jgraphics_in_fill(t_jgraphics *g, double x, double y)
{
    return g && g->path.contains(to_device(g, x, y)) ? 1 : 0;
}

kro_int jgraphics_path_intersects_line(t_jgraphics *g, double x1, double y1, double x2, double y2)
{
    if (!g)
        return 0;
    return g->path.intersectsLine(juce::Line<float>(to_device(g, x1, y1), to_device(g, x2, y2))) ? 1 : 0;
}

void jgraphics_fill_extents(t_jgraphics *g, double *x1, double *y1, double *x2, double *y2)
{
    if (!g)
        return;
    const juce::Rectangle<float> box = g->path.getBounds();
    const auto a = box.getTopLeft().transformedBy(g->state->inverse);
    const auto b = box.getBottomRight().transformedBy(g->state->inverse);
    const double out[4] = {a.x, a.y, b.x, b.y};
    double *dst[4] = {x1, y1, x2, y2};
    for (int i = 0; i < 4; ++i)
        if (dst[i])
            *dst[i] = out[i];
}
