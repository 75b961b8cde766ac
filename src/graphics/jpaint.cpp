/*
 * jpaint.cpp - what a drawing context paints with and how: its source and
 * colour transform, the stroke and fill settings, filling, stroking and
 * painting, the shared patterns made at start-up, and the hatching of
 * placeholder boxes.
 *
 * Every painting operation asks the source for a brush through the state's
 * pattern transform followed by its base transform and hands the device path
 * and the base transform to the current surface's toolkit Graphics. Without a
 * source, drawing uses whatever brush the Graphics last had.
 *
 * Invariant: dashed strokes are handed to the toolkit only with a dash
 * pattern that advances along the path; anything else strokes solid.
 * Threads: main thread only; the shared table is made at start-up.
 */
#include "graphics/jgraphics_internal.h"
#include "graphics/jdraw_internal.h"

#include <cmath>

// ==== Sources ===============================================================

void jgraphics_set_source(t_jgraphics *g, t_jpattern *p)
{
    if (!g || g->state->source == p)
        return;
    jgraphics_pattern_destroy(g->state->source);
    g->state->source = jgraphics_pattern_reference(p);
    if (p)
        g->state->pattern = g->state->user;
}

void jgraphics_set_source_rgba(t_jgraphics *g, double red, double green, double blue, double alpha)
{
    if (!g)
        return;
    const jcolortransform &ct = g->state->colortransform;
    double c[4] = {red, green, blue, alpha};
    for (int i = 0; i < 4; ++i)
        c[i] = c[i] * ct.scale[i] + ct.offset[i];
    t_jpattern *&source = g->state->source;
    if (source && source->refcount == 1 && source->type() == JGRAPHICS_PATTERN_TYPE_SOLID) {
        // Held by this state alone: it becomes the new solid source.
        auto *solid = static_cast<jpattern_solid *>(source);
        solid->red = c[0], solid->green = c[1], solid->blue = c[2], solid->alpha = c[3];
        solid->matrix = {};
        solid->extend = 0;
    } else {
        t_jpattern *solid = jgraphics_pattern_create_rgba(c[0], c[1], c[2], c[3]);
        if (!solid)
            return;
        jgraphics_pattern_destroy(source);
        source = solid;
    }
    g->state->colour = juce_color_from_doubles(c[0], c[1], c[2], c[3]);
}

void jgraphics_set_source_rgb(t_jgraphics *g, double red, double green, double blue)
{
    jgraphics_set_source_rgba(g, red, green, blue, 1.0);
}

void jgraphics_set_source_jrgba(t_jgraphics *g, const t_jrgba *c)
{
    if (g && c)
        jgraphics_set_source_rgba(g, c->red, c->green, c->blue, c->alpha);
}

void jgraphics_set_source_surface(t_jgraphics *g, t_jsurface *s)
{
    if (!g)
        return;
    t_jpattern *p = jgraphics_pattern_create_for_surface(s);
    jgraphics_set_source(g, p);
    jgraphics_pattern_destroy(p);
}

void jgraphics_scale_source_rgba(t_jgraphics *g, double red, double green, double blue, double alpha)
{
    if (!g)
        return;
    const double by[4] = {red, green, blue, alpha};
    for (int i = 0; i < 4; ++i)
        g->state->colortransform.scale[i] *= by[i];
}

void jgraphics_translate_source_rgba(t_jgraphics *g, double red, double green, double blue, double alpha)
{
    if (!g)
        return;
    const double by[4] = {red, green, blue, alpha};
    for (int i = 0; i < 4; ++i)
        g->state->colortransform.offset[i] += by[i];
}

// ==== Shared patterns =======================================================

namespace {

// The table of shared patterns: one entry, a one-pixel black and white
// checkerboard. Freed with the toolkit's other singletons at shutdown.
class SharedPatterns : public juce::DeletedAtShutdown {
public:
    SharedPatterns();
    ~SharedPatterns() override;
    t_jpattern *checkerboard = nullptr; /* one reference, or null when memory ran out */
};

SharedPatterns *s_shared = nullptr; /* made by jgraphics_init or on first use */

SharedPatterns::SharedPatterns()
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_RGB24, 8, 8);
    if (!s)
        return;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            s->image.setPixelAt(x, y, (x + y) % 2 ? juce::Colours::white : juce::Colours::black);
    checkerboard = jgraphics_pattern_create_for_surface(s);
    jgraphics_surface_destroy(s);
}

SharedPatterns::~SharedPatterns()
{
    jgraphics_pattern_destroy(checkerboard);
    s_shared = nullptr;
}

}  // namespace

void jgraphics_init(void)
{
    if (s_shared)
        return;
    try {
        s_shared = new SharedPatterns;
    } catch (...) {
    }
}

void jgraphics_set_source_shared(t_jgraphics *g, kro_int index)
{
    if (!g || index != 0)
        return;  // the table has one entry
    jgraphics_init();
    if (s_shared && s_shared->checkerboard)
        jgraphics_set_source(g, s_shared->checkerboard);
}

// ==== Stroke and fill settings ==============================================

namespace {

template <class T>
void set_state(t_jgraphics *g, T _jgraphics_state::*field, T value)
{
    if (g)
        g->state->*field = value;
}

template <class T>
T get_state(t_jgraphics *g, T _jgraphics_state::*field)
{
    return g ? g->state->*field : T();
}

}  // namespace

void jgraphics_set_line_width(t_jgraphics *g, double width) { set_state(g, &_jgraphics_state::line_width, width); }
double jgraphics_get_line_width(t_jgraphics *g) { return get_state(g, &_jgraphics_state::line_width); }
void jgraphics_set_line_cap(t_jgraphics *g, kro_int cap) { set_state(g, &_jgraphics_state::line_cap, cap); }
kro_int jgraphics_get_line_cap(t_jgraphics *g) { return get_state(g, &_jgraphics_state::line_cap); }
void jgraphics_set_line_join(t_jgraphics *g, kro_int join) { set_state(g, &_jgraphics_state::line_join, join); }
kro_int jgraphics_get_line_join(t_jgraphics *g) { return get_state(g, &_jgraphics_state::line_join); }
void jgraphics_set_fill_rule(t_jgraphics *g, kro_int rule) { set_state(g, &_jgraphics_state::fill_rule, rule); }
kro_int jgraphics_get_fill_rule(t_jgraphics *g) { return get_state(g, &_jgraphics_state::fill_rule); }

void jgraphics_set_dash(t_jgraphics *g, const double *dashes, kro_int count, double offset)
{
    if (!g)
        return;
    std::unique_ptr<float[]> copy;
    if (count > 0 && dashes) {
        try {
            copy = std::make_unique<float[]>(size_t(count));
        } catch (...) {
            return;
        }
        for (kro_int i = 0; i < count; ++i)
            copy[i] = float(dashes[i]);
    }
    g->state->dashes = std::move(copy);
    g->state->dash_count = g->state->dashes ? count : 0;  // a negative count strokes solid lines
    g->state->dash_offset = offset;
}

// ==== Filling, stroking, painting ==========================================

void jgraphics_set_brush(t_jgraphics *g, juce::Graphics &out, double opacity)
{
    const _jgraphics_state &st = *g->state;
    if (st.source)
        out.setFillType(st.source->get_brush(st.pattern.followedBy(st.base), opacity));
}

namespace {

// The length a unit diagonal vector gets through t (1 for the identity).
float scale_factor(const juce::AffineTransform &t)
{
    if (t.isIdentity())
        return 1.0f;
    const auto a = juce::Point<float>(0, 0).transformedBy(t);
    return a.getDistanceFrom(juce::Point<float>(0.70710677f, 0.70710677f).transformedBy(t));
}

juce::PathStrokeType stroke_type(const _jgraphics_state &st, float width)
{
    const auto join = st.line_join == 0   ? juce::PathStrokeType::mitered
                      : st.line_join == 1 ? juce::PathStrokeType::curved
                                          : juce::PathStrokeType::beveled;
    const auto cap = st.line_cap == 0   ? juce::PathStrokeType::butt
                     : st.line_cap == 1 ? juce::PathStrokeType::rounded
                                        : juce::PathStrokeType::square;
    return juce::PathStrokeType(width, join, cap);
}

// The dash lengths scaled by factor, when they make a pattern that moves
// along the path: some length above 0, and at most about a million dashes
// over the whole path (finer patterns would keep the toolkit busy forever
// and look solid anyway). Empty otherwise.
std::vector<float> usable_dashes(const t_jgraphics *g, float factor)
{
    const _jgraphics_state &st = *g->state;
    std::vector<float> scaled;
    double period = 0;
    for (kro_int i = 0; i < st.dash_count; ++i) {
        scaled.push_back(std::max(st.dashes[i] * factor, 0.0f));  // a negative length counts as 0
        period += scaled.back();
    }
    if (!(period > 0) || period * 1048576.0 < g->path.getLength())
        scaled.clear();
    return scaled;
}

void stroke_solid(t_jgraphics *g, juce::Graphics &out)
{
    const _jgraphics_state &st = *g->state;
    const float width = float(st.line_width) * scale_factor(st.user.followedBy(st.base));
    g->path.setUsingNonZeroWinding(st.fill_rule == 0);
    jgraphics_set_brush(g, out, 1.0);
    out.strokePath(g->path, stroke_type(st, width), st.base);
}

// The path's sub-paths, each a path of its own. A segment that follows a
// closed sub-path starts a new one at that sub-path's start.
std::vector<juce::Path> sub_paths(const juce::Path &path)
{
    using It = juce::Path::Iterator;
    std::vector<juce::Path> out;
    juce::Point<float> start;
    bool closed = true;
    It it(path);
    while (it.next()) {
        if (it.elementType == It::startNewSubPath) {
            start = {it.x1, it.y1};
            out.emplace_back().startNewSubPath(start);
            closed = false;
            continue;
        }
        if (closed) {  // the toolkit continues from the closed sub-path's start
            out.emplace_back().startNewSubPath(start);
            closed = false;
        }
        juce::Path &p = out.back();
        switch (it.elementType) {
        case It::lineTo:
            p.lineTo(it.x1, it.y1);
            break;
        case It::quadraticTo:
            p.quadraticTo(it.x1, it.y1, it.x2, it.y2);
            break;
        case It::cubicTo:
            p.cubicTo(it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
            break;
        default:  // closePath
            p.closeSubPath();
            closed = true;
            break;
        }
    }
    return out;
}

// Dashes begin with "on" at the start of each sub-path, in device units.
void stroke_dashed(t_jgraphics *g, juce::Graphics &out, const std::vector<float> &dashes, float factor)
{
    const _jgraphics_state &st = *g->state;
    const juce::PathStrokeType type = stroke_type(st, float(st.line_width) * factor);
    juce::Path outline, piece;
    for (const juce::Path &sub : sub_paths(g->path)) {
        type.createDashedStroke(piece, sub, dashes.data(), int(dashes.size()), {}, 1.0f);
        outline.addPath(piece);
    }
    jgraphics_set_brush(g, out, 1.0);
    out.fillPath(outline, st.base);
}

}  // namespace

void jgraphics_fill_preserve(t_jgraphics *g)
{
    juce::Graphics *out = g ? jgraphics_juce_graphics(g) : nullptr;
    if (!out)
        return;
    try {
        g->path.setUsingNonZeroWinding(g->state->fill_rule == 0);
        jgraphics_set_brush(g, *out, 1.0);
        out->fillPath(g->path, g->state->base);
    } catch (...) {  // no memory for the brush or the edges: nothing drawn
    }
}

void jgraphics_fill(t_jgraphics *g)
{
    jgraphics_fill_preserve(g);
    jgraphics_new_path(g);
}

void jgraphics_stroke_preserve(t_jgraphics *g)
{
    juce::Graphics *out = g ? jgraphics_juce_graphics(g) : nullptr;
    if (!out)
        return;
    try {
        const float factor = scale_factor(g->state->user);
        const std::vector<float> dashes = usable_dashes(g, factor);
        if (dashes.empty())
            stroke_solid(g, *out);
        else
            stroke_dashed(g, *out, dashes, factor);
    } catch (...) {  // no memory for the outline: nothing drawn
    }
}

void jgraphics_stroke(t_jgraphics *g)
{
    jgraphics_stroke_preserve(g);
    jgraphics_new_path(g);
}

void jgraphics_paint_with_alpha(t_jgraphics *g, double alpha)
{
    juce::Graphics *out = g ? jgraphics_juce_graphics(g) : nullptr;
    if (!out)
        return;
    try {
        jgraphics_set_brush(g, *out, alpha);
        out->fillAll();
    } catch (...) {
    }
}

void jgraphics_paint(t_jgraphics *g) { jgraphics_paint_with_alpha(g, 1.0); }

// ==== Hatching ==============================================================

void jgraphics_diagonal_line_fill(t_jgraphics *g, double linewidth, double x, double y, double width, double height)
{
    // An empty box or a line of no width has nothing to hatch (and would
    // never reach the end of the box).
    if (!g || !(width > 0) || !(height > 0) || !(linewidth > 0))
        return;
    jgraphics_save(g);
    jgraphics_scale(g, width, width);
    jgraphics_set_line_width(g, linewidth / width);
    const double h = height / width;
    const double limit = std::max(2 * width / height, 2 * h);
    const double step = 2.5 * linewidth / width;
    for (double s = 0; s < limit; s += step) {
        jgraphics_move_to(g, s, 0);
        jgraphics_rel_line_to(g, -h, h);
        jgraphics_stroke(g);
    }
    jgraphics_restore(g);
}
