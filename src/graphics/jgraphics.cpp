/*
 * jgraphics.cpp - drawing contexts: making and freeing them, drawing states
 * and their saving, groups, the user matrix and its inverse, mapping points
 * between spaces, and the fast calls that draw without a path.
 *
 * A context draws into the current state's surface (its target, or the
 * innermost open group) through that surface's toolkit Graphics. Output
 * coordinates are device coordinates mapped by the state's base transform,
 * which never changes after creation.
 *
 * Invariant: the inverse user matrix is kept in step with the user matrix by
 * every operation here; a context holds one reference on its target and each
 * of its states one on its surface and one on its source.
 * Threads: main thread only.
 */
#include "graphics/jgraphics_internal.h"
#include "graphics/jdraw_internal.h"

#include <algorithm>

// ==== Drawing states ========================================================

_jgraphics_state::_jgraphics_state(t_jsurface *s)
    : surface(jgraphics_surface_reference(s)), colour(juce::Colours::black)
{
    const juce::Font toolkit_default;
    font = jfont_create_from_juce_font(&toolkit_default);
    source = jgraphics_pattern_create_rgba(0, 0, 0, 1);
    jsurface_graphics(surface);  // a surface with an image gets its Graphics now
}

_jgraphics_state::_jgraphics_state(const _jgraphics_state &o)
    : surface(jgraphics_surface_reference(o.surface)), base(o.base), user(o.user), inverse(o.inverse),
      pattern(o.pattern), colortransform(o.colortransform), fill_rule(o.fill_rule), line_cap(o.line_cap),
      line_join(o.line_join), line_width(o.line_width), dash_count(o.dash_count), dash_offset(o.dash_offset),
      font(jfont_reference(o.font)), source(jgraphics_pattern_reference(o.source)), colour(o.colour)
{
    if (dash_count > 0) {
        dashes = std::make_unique<float[]>(size_t(dash_count));
        std::copy(o.dashes.get(), o.dashes.get() + dash_count, dashes.get());
    }
}

_jgraphics_state::~_jgraphics_state()
{
    jgraphics_pattern_destroy(source);
    jgraphics_surface_destroy(surface);
    jfont_destroy(font);
}

// ==== Making and freeing contexts ==========================================

namespace {

// A context on target (which the context and its state each reference).
t_jgraphics *make_context(t_jsurface *target, const juce::AffineTransform &base)
{
    try {
        auto g = std::make_unique<_jgraphics>();
        g->state = new _jgraphics_state(target);
        g->state->base = base;
        g->target = jgraphics_surface_reference(target);
        return g.release();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

t_jgraphics *jgraphics_create(t_jsurface *target)
{
    if (target)
        return make_context(target, {});
    // A surface of its own that only the context holds.
    t_jsurface *own = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 1, 1);
    if (!own)
        return nullptr;
    t_jgraphics *g = make_context(own, {});
    jgraphics_surface_destroy(own);
    return g;
}

t_jgraphics *jgraphics_create_zoomed(t_jsurface *target, double zoom)
{
    t_jgraphics *g = jgraphics_create(target);
    if (g)
        g->state->base = juce::AffineTransform::scale(float(zoom));
    return g;
}

t_jgraphics *jgraphics_create_internal(juce::Graphics *graphics, const juce::AffineTransform *base, double width,
                                       double height)
{
    if (!graphics)
        return nullptr;
    t_jsurface *wrapper = nullptr;
    try {
        wrapper = new _jsurface;
    } catch (...) {
        return nullptr;
    }
    wrapper->graphics = graphics;  // not owned: the painter keeps it
    wrapper->area_width = width;
    wrapper->area_height = height;
    t_jgraphics *g = make_context(wrapper, base ? *base : juce::AffineTransform());
    jgraphics_surface_destroy(wrapper);  // the context and its state hold it now
    return g;
}

t_jgraphics *jgraphics_reference(t_jgraphics *g)
{
    if (g)
        ++g->refcount;
    return g;
}

kro_int jgraphics_destroy(t_jgraphics *g)
{
    if (!g)
        return 0;
    if (--g->refcount > 0)
        return g->refcount;
    delete g->state;
    while (!g->saved.empty()) {  // newest first
        delete g->saved.back();
        g->saved.pop_back();
    }
    jgraphics_surface_destroy(g->target);
    delete g;
    return 0;
}

t_jsurface *jgraphics_get_target(t_jgraphics *g) { return g ? g->target : nullptr; }

t_jsurface *jgraphics_get_group_target(t_jgraphics *g) { return g ? g->state->surface : nullptr; }

// ==== Saving, restoring and groups =========================================

void jgraphics_save(t_jgraphics *g)
{
    if (!g)
        return;
    try {
        g->saved.push_back(new _jgraphics_state(*g->state));
    } catch (...) {
        return;
    }
    if (juce::Graphics *out = jgraphics_juce_graphics(g))
        out->saveState();
}

void jgraphics_restore(t_jgraphics *g)
{
    if (!g || g->saved.empty())
        return;
    delete g->state;
    g->state = g->saved.back();
    g->saved.pop_back();
    if (juce::Graphics *out = jgraphics_juce_graphics(g))
        out->restoreState();
}

namespace {

// The group surface's size: the target's drawing area mapped as a point
// through the base transform, each side at least 1, truncated.
juce::Point<int> group_size(const t_jgraphics *g)
{
    auto corner = juce::Point<float>(float(g->target->area_width), float(g->target->area_height))
                      .transformedBy(g->state->base);
    auto side = [](float v) { return int(std::min(std::max(v, 1.0f), 32767.0f)); };
    return {side(corner.x), side(corner.y)};
}

}  // namespace

void jgraphics_push_group(t_jgraphics *g)
{
    if (!g)
        return;
    jgraphics_save(g);
    const juce::Point<int> size = group_size(g);
    t_jsurface *group = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, size.x, size.y);
    juce::Graphics *inner = group ? jsurface_graphics(group) : nullptr;
    if (!inner) {
        jgraphics_surface_destroy(group);
        return;  // no memory: drawing stays where it was
    }
    if (juce::Graphics *outer = jgraphics_juce_graphics(g))
        inner->setFont(outer->getCurrentFont());
    jgraphics_surface_destroy(g->state->surface);  // the saved copy keeps its own reference
    g->state->surface = group;
}

t_jpattern *jgraphics_pop_group(t_jgraphics *g)
{
    if (!g)
        return nullptr;
    t_jpattern *p = jgraphics_pattern_create_for_surface(g->state->surface);
    jgraphics_restore(g);
    if (p)
        p->matrix = g->state->user;
    return p;
}

void jgraphics_pop_group_to_source(t_jgraphics *g)
{
    t_jpattern *p = jgraphics_pop_group(g);
    if (!p)
        return;
    jgraphics_set_source(g, p);
    jgraphics_pattern_destroy(p);
}

t_jsurface *jgraphics_pop_group_surface(t_jgraphics *g)
{
    if (!g)
        return nullptr;
    t_jsurface *s = jgraphics_surface_reference(g->state->surface);
    jgraphics_restore(g);
    return s;
}

// ==== The user matrix =======================================================

namespace {

// Puts t in front of the user matrix; inverse_step is t's inverse, put after
// the inverse.
void jgraphics_premultiply(t_jgraphics *g, const juce::AffineTransform &t, const juce::AffineTransform &inverse_step)
{
    g->state->user = t.followedBy(g->state->user);
    g->state->inverse = g->state->inverse.followedBy(inverse_step);
}

void set_user(t_jgraphics *g, const juce::AffineTransform &m)
{
    g->state->user = m;
    g->state->inverse = m.inverted();
}

}  // namespace

void jgraphics_translate(t_jgraphics *g, double tx, double ty)
{
    if (g)
        jgraphics_premultiply(g, juce::AffineTransform::translation(float(tx), float(ty)),
                    juce::AffineTransform::translation(float(-tx), float(-ty)));
}

void jgraphics_scale(t_jgraphics *g, double sx, double sy)
{
    if (g)
        jgraphics_premultiply(g, juce::AffineTransform::scale(float(sx), float(sy)),
                    juce::AffineTransform::scale(float(1.0 / sx), float(1.0 / sy)));
}

void jgraphics_rotate(t_jgraphics *g, double angle)
{
    if (g)
        jgraphics_premultiply(g, juce::AffineTransform::rotation(float(angle)), juce::AffineTransform::rotation(float(-angle)));
}

void jgraphics_transform(t_jgraphics *g, const t_jmatrix *m)
{
    if (g && m)
        set_user(g, juce_transform_from_jmatrix(*m).followedBy(g->state->user));
}

void jgraphics_set_matrix(t_jgraphics *g, const t_jmatrix *m)
{
    if (g && m)
        set_user(g, juce_transform_from_jmatrix(*m));
}

void jgraphics_identity_matrix(t_jgraphics *g)
{
    if (g)
        set_user(g, {});
}

void jgraphics_get_matrix(t_jgraphics *g, t_jmatrix *m)
{
    if (g && m)
        *m = jmatrix_from_juce_transform(g->state->user);
}

// ==== Points between spaces ================================================

namespace {

void map_point(const juce::AffineTransform &t, double *x, double *y)
{
    if (!x || !y)
        return;
    float fx = float(*x), fy = float(*y);
    t.transformPoint(fx, fy);
    *x = fx;
    *y = fy;
}

}  // namespace

void jgraphics_user_to_device(t_jgraphics *g, double *x, double *y)
{
    if (g)
        map_point(g->state->user, x, y);
}

void jgraphics_device_to_user(t_jgraphics *g, double *x, double *y)
{
    if (g)
        map_point(g->state->inverse, x, y);
}

void jgraphics_user_to_screen(t_jgraphics *g, double *x, double *y)
{
    if (g)
        map_point(jgraphics_user_to_output(g), x, y);
}

void jgraphics_screen_to_user(t_jgraphics *g, double *x, double *y)
{
    if (g)
        map_point(jgraphics_user_to_output(g).inverted(), x, y);
}

// ==== Fast calls ============================================================

namespace {

// The nearest whole pixel, halves upward; values past the range of int are
// held at its ends.
int rounded(float v)
{
    v += 0.5f;
    if (!(v > -2.0e9f))
        return v < 0.0f ? -2000000000 : 0;
    if (v > 2.0e9f)
        return 2000000000;
    const int i = static_cast<int>(v);
    return i - (v < static_cast<float>(i));  // floor
}

// The Graphics to draw on with the state's solid colour set, or null.
juce::Graphics *fast_graphics(t_jgraphics *g)
{
    juce::Graphics *out = g ? jgraphics_juce_graphics(g) : nullptr;
    if (out)
        out->setColour(g->state->colour);
    return out;
}

// The whole-pixel rectangle between the mapped corners (x, y), (x + w, y + h).
juce::Rectangle<int> output_rect(const t_jgraphics *g, double x, double y, double w, double h)
{
    const auto a = jgraphics_to_output(g, x, y), b = jgraphics_to_output(g, x + w, y + h);
    return {rounded(a.x), rounded(a.y), rounded(b.x - a.x), rounded(b.y - a.y)};
}

}  // namespace

void jgraphics_rectangle_fill_fast(t_jgraphics *g, double x, double y, double width, double height)
{
    if (juce::Graphics *out = fast_graphics(g))
        out->fillRect(output_rect(g, x, y, width, height));
}

void jgraphics_rectangle_draw_fast(t_jgraphics *g, double x, double y, double width, double height, double border)
{
    juce::Graphics *out = fast_graphics(g);
    if (!out)
        return;
    const float thickness = jgraphics_to_output(g, x + border, y + border).x - jgraphics_to_output(g, x, y).x;
    const juce::Rectangle<int> r = output_rect(g, x, y, width, height);
    if (r.getWidth() >= 0 && r.getHeight() >= 0)  // an inside-out rectangle has no outline
        out->drawRect(r, rounded(thickness));
}

void jgraphics_line_draw_fast(t_jgraphics *g, double x1, double y1, double x2, double y2, double width)
{
    juce::Graphics *out = fast_graphics(g);
    if (!out)
        return;
    const auto a = jgraphics_to_output(g, x1, y1), b = jgraphics_to_output(g, x2, y2);
    out->drawLine(a.x, a.y, b.x, b.y, jgraphics_to_output(g, x1 + width, y1 + width).x - a.x);
}
