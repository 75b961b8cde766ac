/*
 * jpattern.cpp - source patterns (solid colours, linear and radial
 * gradients, tiling images) and the toolkit brushes they make.
 *
 * A pattern makes a new brush for every request, for exactly the transform
 * and opacity asked: the transform maps the user space in force when the
 * pattern was set as source to the toolkit Graphics' space, and the brush
 * paints the pattern through the inverse of the pattern's own matrix followed
 * by it. An image pattern keeps its image redrawn through the last transform
 * other than the identity and remakes it only when the transform changes.
 *
 * Invariant: a brush never leads the toolkit to read colours a gradient does
 * not have or an image that does not exist (such brushes are transparent),
 * and a gradient brush always has a colour at its start.
 * Threads: main thread only.
 */
#include "graphics/jgraphics_internal.h"

#include <algorithm>
#include <cmath>

namespace {

// Multiplies the brush's opacity by opacity when it is below 1 (not a
// number, or 1 and above, leave it as made).
void apply_opacity(juce::FillType &brush, double opacity)
{
    if (opacity < 1.0)
        brush.setOpacity(brush.getOpacity() * float(opacity));
}

const juce::FillType &transparent(juce::FillType &brush)
{
    brush = juce::FillType(juce::Colours::transparentBlack);
    return brush;
}

// Adds a colour stop at pos (limited to 0..1) after any stops at the same
// position. (The toolkit's own call replaces the first stop when given 0.)
void add_stop(juce::ColourGradient &gradient, double pos, juce::Colour colour)
{
    pos = pos > 0.0 ? std::min(pos, 1.0) : 0.0;
    if (pos > 0.0 || gradient.getNumColours() == 0 || gradient.getColourPosition(0) <= 0.0) {
        gradient.addColour(pos, colour);
        return;
    }
    const juce::ColourGradient later = gradient;  // every stop lies past 0
    gradient.clearColours();
    gradient.addColour(0.0, colour);
    for (int i = 0; i < later.getNumColours(); ++i)
        gradient.addColour(later.getColourPosition(i), later.getColour(i));
}

// The image as ARGB: itself when it is, else a copy drawn into a new one.
juce::Image as_argb(const juce::Image &image)
{
    return image.getFormat() == juce::Image::ARGB ? image : image.convertedToFormat(juce::Image::ARGB);
}

}  // namespace

// ==== Solid colours =========================================================

const juce::FillType &jpattern_solid::get_brush(const juce::AffineTransform &, double opacity)
{
    brush = juce::FillType(juce_color_from_doubles(red, green, blue, alpha));
    apply_opacity(brush, opacity);
    return brush;
}

// ==== Gradients =============================================================

jpattern_gradient::jpattern_gradient(double x0, double y0, double x1, double y1)
{
    gradient.point1 = {float(x0), float(y0)};
    gradient.point2 = {float(x1), float(y1)};
    gradient.isRadial = false;
}

jpattern_gradient::jpattern_gradient(double x0, double y0, double r0, double x1, double y1, double r1)
    : jpattern_gradient(x0, y0, x1, y1)
{
    gradient.isRadial = true;
    radius0 = float(r0);
    radius1 = float(r1);
}

const juce::FillType &jpattern_gradient::get_brush(const juce::AffineTransform &transform, double opacity)
{
    // The toolkit reads the first colour of every gradient it paints, and
    // starts its colours at the start point: before the first stop the
    // gradient keeps the first stop's colour.
    if (gradient.getNumColours() == 0)
        return transparent(brush);
    brush = juce::FillType(gradient);
    if (gradient.getColourPosition(0) > 0.0)
        add_stop(*brush.gradient, 0.0, gradient.getColour(0));
    brush.transform = matrix.inverted().followedBy(transform);
    apply_opacity(brush, opacity);
    return brush;
}

// ==== Images ================================================================

jpattern_image::jpattern_image(t_jsurface *s, double x, double y)
    : surface(jgraphics_surface_reference(s)), origin_x(x), origin_y(y)
{
    if (s)
        image = s->image;
}

jpattern_image::~jpattern_image() { jgraphics_surface_destroy(surface); }

namespace {

// The image drawn through m into a new image as large as the bounds of its
// mapped rectangle, with the neighbouring tiles that fall inside; *x, *y
// receive the bounds' top-left corner.
juce::Image redraw(const juce::Image &image, const juce::AffineTransform &m, double *x, double *y)
{
    const juce::Image source = as_argb(image);
    const float w = float(image.getWidth()), h = float(image.getHeight());
    const juce::Rectangle<float> bounds = juce::Rectangle<float>(0, 0, w, h).transformedBy(m);
    *x = bounds.getX();
    *y = bounds.getY();
    const juce::AffineTransform into = m.translated(-bounds.getX(), -bounds.getY());
    juce::Image out(juce::Image::ARGB, int(std::max(bounds.getWidth(), 1.0f)), int(std::max(bounds.getHeight(), 1.0f)),
                    true, juce::SoftwareImageType());
    juce::Graphics g(out);
    const float shifts[5][2] = {{0, 0}, {w, 0}, {-w, 0}, {0, h}, {0, -h}};
    for (const auto &shift : shifts)
        g.drawImageTransformed(source, juce::AffineTransform::translation(shift[0], shift[1]).followedBy(into));
    return out;
}

}  // namespace

const juce::FillType &jpattern_image::get_brush(const juce::AffineTransform &transform, double opacity)
{
    if (!image.isValid())
        return transparent(brush);
    const juce::AffineTransform m = matrix.inverted().followedBy(transform);
    if (m.isIdentity()) {
        brush = juce::FillType(image, juce::AffineTransform::translation(float(int(origin_x)), float(int(origin_y))));
    } else {
        if (!transformed.isValid() || transformed_for != m) {
            transformed_for = m;
            transformed = redraw(image, m, &transformed_x, &transformed_y);
        }
        brush = juce::FillType(transformed, juce::AffineTransform::translation(float(int(transformed_x)),
                                                                              float(int(transformed_y))));
    }
    apply_opacity(brush, opacity);
    return brush;
}

// ==== Making patterns =======================================================

namespace {

template <class Pattern, class... Args>
t_jpattern *make(kro_int extend, Args... args)
{
    try {
        t_jpattern *p = new Pattern(args...);
        p->extend = extend;
        return p;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

t_jpattern *jgraphics_pattern_create_rgba(double red, double green, double blue, double alpha)
{
    return make<jpattern_solid>(0, red, green, blue, alpha);
}

t_jpattern *jgraphics_pattern_create_for_surface(t_jsurface *s) { return make<jpattern_image>(0, s, 0.0, 0.0); }

t_jpattern *jgraphics_pattern_create_linear(double x0, double y0, double x1, double y1)
{
    return make<jpattern_gradient>(3, x0, y0, x1, y1);
}

t_jpattern *jgraphics_pattern_create_radial(double x0, double y0, double r0, double x1, double y1, double r1)
{
    return make<jpattern_gradient>(3, x0, y0, r0, x1, y1, r1);
}

void jgraphics_pattern_add_color_stop_rgba(t_jpattern *p, double offset, double red, double green, double blue,
                                           double alpha)
{
    auto *gradient = dynamic_cast<jpattern_gradient *>(p);
    if (!gradient)
        return;  // solid and image patterns have no stops
    add_stop(gradient->gradient, offset, juce_color_from_doubles(red, green, blue, alpha));
    gradient->brush = juce::FillType();
}

// ==== Counting and fields ===================================================

t_jpattern *jgraphics_pattern_reference(t_jpattern *p)
{
    if (p)
        ++p->refcount;
    return p;
}

kro_int jgraphics_pattern_destroy(t_jpattern *p)
{
    if (!p)
        return 0;
    if (--p->refcount > 0)
        return p->refcount;
    delete p;
    return 0;
}

kro_int jgraphics_pattern_get_type(t_jpattern *p) { return p ? p->type() : -1; }

void jgraphics_pattern_set_extend(t_jpattern *p, kro_int extend)
{
    if (p)
        p->extend = extend;
}

kro_int jgraphics_pattern_get_extend(t_jpattern *p) { return p ? p->extend : 0; }

void jgraphics_pattern_set_matrix(t_jpattern *p, const t_jmatrix *m)
{
    if (p && m)
        p->matrix = juce_transform_from_jmatrix(*m);
}

void jgraphics_pattern_get_matrix(t_jpattern *p, t_jmatrix *m)
{
    if (p && m)
        *m = jmatrix_from_juce_transform(p->matrix);
}
