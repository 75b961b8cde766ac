// jgraphics_internal.h - the records behind the drawing layer's opaque types
// (surfaces, drawing states, contexts, paths, source patterns) and the few
// helpers that the drawing layer's files share.
//
// Ownership, in one place: a context owns its current state and every saved
// state and holds one reference on its target surface; every state holds one
// reference on its surface and one on its source pattern and owns its dash
// lengths; a surface owns its image and, when it made it, its toolkit
// Graphics; an image pattern holds one reference on its surface. Everything
// here is used on the main thread only.
#pragma once

#include "kro/jdraw.h"
#include "kro/jgraphics.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>
#include <vector>

// ==== Surfaces ==============================================================

// A reference-counted image surface, or the target record of a context made
// over a toolkit Graphics that someone else paints with (no image then).
struct _jsurface {
    std::atomic<kro_int> refcount{1};      /* holders; freed at 0 */
    juce::Image image;                     /* the pixels; null image for a Graphics-only target */
    juce::Graphics *graphics = nullptr;    /* draws into image, or the foreign Graphics; made on first need */
    bool owns_graphics = false;            /* graphics was made here and is deleted with the surface */
    double area_width = 0;                 /* drawing area of a Graphics target, device units (groups size from it) */
    double area_height = 0;
    double offset_x = 0;                   /* device offset; moving it moves the Graphics origin */
    double offset_y = 0;
    t_symbol *key = nullptr;               /* key in the file-image table, or null */
    std::vector<std::unique_ptr<juce::Image::BitmapData>> locks; /* pixel locks not yet released */
};

// Makes the surface's Graphics over its image (owned by the surface); null
// without image.
juce::Graphics *jsurface_make_graphics(t_jsurface *s);
// The surface's Graphics, made over its image (and owned by it) when it has an
// image and none yet; null for a surface without image and Graphics.
inline juce::Graphics *jsurface_graphics(t_jsurface *s)
{
    return !s ? nullptr : s->graphics ? s->graphics : jsurface_make_graphics(s);
}
// Forgets the surface's key in the file-image table (jimagefile.cpp).
void jsurface_forget_key(t_jsurface *s);

// ==== Source patterns =======================================================

// A reference-counted source: solid colour, gradient or image. It hands the
// toolkit a brush (a FillType) made anew for each request.
struct _jpattern {
    kro_int refcount = 1;            /* holders; freed at 0 */
    juce::AffineTransform matrix;    /* user space when set as source -> the pattern's own space */
    kro_int extend = 0;              /* stored and reported only */
    juce::FillType brush;            /* the brush handed out last; owned */

    virtual ~_jpattern() = default;
    // 0 solid, 1 image, 2 linear gradient, 3 radial gradient.
    virtual kro_int type() const = 0;
    // The brush painting the pattern through transform (the state's pattern
    // transform followed by its base transform) at opacity; stays owned by
    // the pattern until the next request.
    virtual const juce::FillType &get_brush(const juce::AffineTransform &transform, double opacity) = 0;
};

// A colour as given: components are limited only where a toolkit colour is made.
struct jpattern_solid final : _jpattern {
    double red, green, blue, alpha;
    jpattern_solid(double r, double g, double b, double a) : red(r), green(g), blue(b), alpha(a) {}
    kro_int type() const override { return 0; }
    const juce::FillType &get_brush(const juce::AffineTransform &transform, double opacity) override;
};

// A linear or radial gradient; the radii of a radial one are kept, the brush
// runs from the first centre to the second point.
struct jpattern_gradient final : _jpattern {
    juce::ColourGradient gradient;   /* points, radial flag, colour stops */
    double radius0 = 0, radius1 = 0; /* radial only, through single precision */
    jpattern_gradient(double x0, double y0, double x1, double y1);
    jpattern_gradient(double x0, double y0, double r0, double x1, double y1, double r1);
    kro_int type() const override { return gradient.isRadial ? 3 : 2; }
    const juce::FillType &get_brush(const juce::AffineTransform &transform, double opacity) override;
};

// An image that tiles; a copy redrawn through the brush transform is kept
// and remade only when the transform changes.
struct jpattern_image final : _jpattern {
    t_jsurface *surface;                   /* one reference held, or null */
    juce::Image image;                     /* the surface's image when the pattern was made */
    juce::Image transformed;               /* image redrawn through transformed_for; owned */
    juce::AffineTransform transformed_for; /* the transform transformed was made for */
    double origin_x, origin_y;             /* anchor of the untransformed image, Graphics space */
    double transformed_x = 0, transformed_y = 0; /* anchor of transformed: top-left of its bounds */
    jpattern_image(t_jsurface *s, double x, double y);
    ~jpattern_image() override;
    kro_int type() const override { return 1; }
    const juce::FillType &get_brush(const juce::AffineTransform &transform, double opacity) override;
};

// ==== Contexts ==============================================================

// Colour transform: each source colour component c becomes c * scale + offset.
struct jcolortransform {
    double scale[4] = {1, 1, 1, 1};  /* red, green, blue, alpha */
    double offset[4] = {0, 0, 0, 0};
};

// One drawing state; saving pushes a copy.
struct _jgraphics_state {
    t_jsurface *surface;                 /* where drawing goes (a group while one is open); one reference */
    juce::AffineTransform base;          /* device -> Graphics space; fixed at creation */
    juce::AffineTransform user;          /* user -> device */
    juce::AffineTransform inverse;       /* device -> user; kept in step with user */
    juce::AffineTransform pattern;       /* user matrix in force when the source was set */
    jcolortransform colortransform;      /* applied to colours set as sources */
    kro_int fill_rule = 0;               /* 0 non-zero winding, else even-odd */
    kro_int line_cap = 0;                /* 0 butt, 1 round, else square */
    kro_int line_join = 0;               /* 0 miter, 1 round, else bevel */
    double line_width = 1.0;             /* user units */
    kro_int dash_count = 0;              /* 0: solid lines */
    std::unique_ptr<float[]> dashes;     /* dash_count lengths in user units; owned */
    double dash_offset = 0;              /* stored with the dashes only */
    t_jfont *font;                       /* one reference; replaced, never changed in place */
    t_jpattern *source;                  /* one reference, or null (no source) */
    juce::Colour colour;                 /* last solid source after the colour transform: fast calls draw with it */

    explicit _jgraphics_state(t_jsurface *s);
    _jgraphics_state(const _jgraphics_state &other);
    ~_jgraphics_state();
    _jgraphics_state &operator=(const _jgraphics_state &) = delete;
};

// A drawing context.
struct _jgraphics {
    _jgraphics_state *state;             /* current state; owned */
    juce::Path path;                     /* current path in device space; not part of the state */
    std::vector<_jgraphics_state *> saved; /* saved states, newest last; owned */
    t_jsurface *target;                  /* one reference */
    kro_int refcount = 1;                /* holders; freed at 0 */
};

// A path handed to callers (jgraphics_copy_path, image scrolling).
struct _jpath {
    juce::Path path; /* device coordinates of the context it came from */
};

// The Graphics that the context's current surface draws with, or null.
inline juce::Graphics *jgraphics_juce_graphics(t_jgraphics *g) { return jsurface_graphics(g->state->surface); }
// User space to the Graphics' space: the user matrix followed by the base.
inline juce::AffineTransform jgraphics_user_to_output(const t_jgraphics *g)
{
    return g->state->user.followedBy(g->state->base);
}
// A point mapped through t in single precision.
inline juce::Point<float> jgraphics_map(const juce::AffineTransform &t, float x, float y)
{
    return {t.mat00 * x + t.mat01 * y + t.mat02, t.mat10 * x + t.mat11 * y + t.mat12};
}
// A user point mapped to the Graphics' space.
inline juce::Point<float> jgraphics_to_output(const t_jgraphics *g, double x, double y)
{
    const juce::Point<float> device = jgraphics_map(g->state->user, float(x), float(y));
    return jgraphics_map(g->state->base, device.x, device.y);
}

// ==== Fonts =================================================================

struct t_textface;

// A reference-counted toolkit font.
struct _jfont {
    std::atomic<kro_int> refcount{1}; /* holders; freed at 0 */
    juce::Font font;                  /* the toolkit font (copy, owned) */
    const t_textface *face = nullptr; /* its family and style's face; not owned, lives forever */
};

// A new font (count 1, caller owns) with font's toolkit font and face; null
// for null or when memory runs out.
t_jfont *jfont_copy(const t_jfont *font);

// Sets the state's source on out as the brush of a fill at opacity; nothing
// without a source (jpaint.cpp).
void jgraphics_set_brush(t_jgraphics *g, juce::Graphics &out, double opacity);

// ==== Module resources ======================================================

// The bytes of the module's resource name: the file "<name><suffix>" for
// the first suffix found, else "<name>", in the folder "<module file>.resources"
// beside the shared object that holds the address module. False when nothing
// is found, the file is empty or name is not a plain file name.
bool jgraphics_read_resource(const void *module, const char *name, const char *const *suffixes,
                             juce::MemoryBlock &out);
