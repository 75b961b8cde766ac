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
// Calls of kro/jgraphics.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* jfont_create with the box's "fontname", slant, weight and "fontsize"
 * attributes; null for a null box. Caller owns. */
t_jfont *jbox_createfont(t_object *box);

void jgraphics_setfontscale(double scale);

/* The family of fonts made with an empty name (the preference
 * "system_fontname"), and the family that characters missing from a font
 * come from ("fallback_fontname"). Names the toolkit does not list are
 * resolved to installed families first; the empty name restores the
 * toolkit's own choice. */
void jfont_set_juce_default_fontname(const char *name);
void jfont_set_juce_fallback_fontname(const char *name);
/* Copy those families' names into buf as UTF-8: at most len - 1 bytes, never
 * part of a character, and a terminating zero. Nothing for a null buf or a
 * len below 1. */
void jfont_copy_juce_default_fontname(char *buf, kro_int len);
void jfont_copy_juce_fallback_fontname(char *buf, kro_int len);
/* With a null buf, records the current default family (128 bytes kept);
 * otherwise copies the recorded name into buf as above. */
void jfont_copy_juce_platform_fontname(char *buf, kro_int len);

/* Native text rendering: text laid out as whole lines by the text backend
 * (nonzero on; off at start); the same into images with an alpha channel (on
 * at start); the largest character height drawn with font smoothing (16 at
 * start). Layouts choose when they are made. */
kro_int jgraphics_getnativetextrendering(void);
void jgraphics_setnativetextrendering(kro_int on);
kro_int jgraphics_getnativetextrenderingtotransparentimages(void);
void jgraphics_setnativetextrenderingtotransparentimages(kro_int on);
float jgraphics_getmaxcharheightforsubpixelantialiasing(void);
void jgraphics_setmaxcharheightforsubpixelantialiasing(float height);

/* Whether text in the family shows characters beyond ASCII: the native-text
 * switch when it is on, else 1 for exactly "Arial" and 0 otherwise. */
kro_int jgraphics_fontname_hasglyph(const char *family);

/* The hover listener's callback and argument, for every menu (the last call
 * wins; a null fn turns the calls off). The system's own. */
void jpopupmenu_setitemcallback(t_jpopupmenu_itemcallback fn, void *arg);

/* The same for the section header colour. The system's own. */
void jpopupmenu_setheadercolor(t_jpopupmenu *menu, t_jrgba color);

/* A section header. The system's own. */
void jpopupmenu_addheader(t_jpopupmenu *menu, const char *utf8);

/* Shows the menu above the box, its left edge moved by xoffset. The system's own. */
/* A menu of the texts (not owned) at the pointer, in the program's small
 * font, run to its end: the chosen item's number from 1, or 0 when none was
 * chosen. The rooms without a display reach it through their window hooks. */
kro_int jpopupmenu_popuptexts(kro_int count, const char *const *texts);
kro_int jpopupmenu_popup_abovebox(t_jpopupmenu *menu, t_object *box, t_object *view, kro_int xoffset,
                                  kro_int defitemid);

/* As jgraphics_image_surface_create_for_data; for format 0 the memory is
 * first premultiplied in place: with a the fourth byte of each pixel, each of
 * the first three bytes c becomes (c x a + 127) / 256 (unchanged for a 255,
 * 0 for a 0). */
t_jsurface *jgraphics_image_surface_create_for_data_premult(unsigned char *data,
                                                             t_jgraphics_format format,
                                                             kro_int width, kro_int height,
                                                             kro_int stride,
                                                             t_jsurface_freefunc freefunc,
                                                             void *freearg);

/* Draws the whole image unscaled at the output position of the user origin
 * (system only). */
void jgraphics_image_surface_draw_fast(t_jgraphics *g, t_jsurface *s);

/* Writes the image as the PNG file name in folder path, replacing a file of
 * that name only once the new one is complete. 0, or -1 when the surface has
 * no image or the file cannot be written (an old file is then kept). */
kro_int jgraphics_image_surface_writepng(t_jsurface *s, const char *name, int16_t path);

void jrgba_set(t_jrgba *c, double red, double green, double blue, double alpha);
/* Nothing when either is null. */
void jrgba_copy(t_jrgba *dst, const t_jrgba *src);
/* 1 when all four components are equal, else 0 (0 when either is null). */
kro_int jrgba_compare(const t_jrgba *a, const t_jrgba *b);

/* Four float atoms red, green, blue, alpha into atoms[0..3]. */
void jrgba_to_atoms(const t_jrgba *c, t_atom *atoms);
/* -1 when argc < 3 (c unchanged); else red, green, blue from the first three
 * atoms as floats, alpha from the fourth when there is one, else 1; 0. */
kro_int atoms_to_jrgba(kro_int argc, const t_atom *argv, t_jrgba *c);
/* Reads up to four doubles of the attribute; alpha 1 when exactly three came
 * back. 0 when values came back, 1 when none did (c unchanged). */
kro_int object_attr_getjrgba(t_object *o, t_symbol *attrname, t_jrgba *c);
/* Sets the attribute to the four components. */
kro_int object_attr_setjrgba(t_object *o, t_symbol *attrname, const t_jrgba *c);

/* Getter and setter of an attribute stored as a t_jrgba: the getter gives a
 * new 4-atom array (atom_alloc_array; caller frees) and returns 0; the setter
 * returns -1 with fewer than 4 atoms, else stores them (through 32-bit
 * floats) and returns 0. */
kro_int jrgba_attr_get(const t_jrgba *c, kro_int *argc, t_atom **argv);
kro_int jrgba_attr_set(t_jrgba *c, kro_int argc, const t_atom *argv);

/* -1 when the two overlap (touching edges do not count) and a has width and
 * height above 0; else 0. */
kro_int jgraphics_rectintersectsrect(const t_rect *a, const t_rect *b);
/* -1 when inner lies within outer, edges included; else 0. */
kro_int jgraphics_rectcontainsrect(const t_rect *outer, const t_rect *inner);
/* Moves r (size unchanged) next to near - below, else above, else right,
 * else left, where it fits - then inside within. */
void jgraphics_position_one_rect_near_another_rect_but_keep_inside_a_third_rect(
    t_rect *r, const t_rect *near, const t_rect *within);

/* Re-encodes the NUL-terminated UTF-8 text held in a relocatable handle
 * (sysmem_newhandle) through the toolkit's string, in place; the handle
 * holds the new text afterwards. Null is ignored. */
void convert_utf8(char **handle);

KRO_EXTERN_C_END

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

// Calls of kro/jgraphics.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* The same read from the keyboard and mouse now. The system's own. */
kro_int jkeyboard_getcurrentmodifiers_realtime(void);

KRO_EXTERN_C_END

#ifdef __cplusplus
/* ==== Toolkit conversions (the system's own C++ code) ===================== */
namespace juce {
class Colour;
class ModifierKeys;
class KeyPress;
class Font;
class Image;
class AffineTransform;
template <typename T> class Rectangle;
}

/* Colour limited to 0..1 per component, times 255, rounded halves upward. */
juce::Colour juce_color_from_doubles(double red, double green, double blue, double alpha);
juce::Colour juce_color_from_jrgba(const t_jrgba &c);
/* Each 8-bit component divided by 255. */
t_jrgba jrgba_from_juce_color(const juce::Colour &c);
/* Field for field: (xx, xy, x0) first row, (yx, yy, y0) second. */
juce::AffineTransform juce_transform_from_jmatrix(const t_jmatrix &m);
t_jmatrix jmatrix_from_juce_transform(const juce::AffineTransform &t);
/* Field for field; doubles are truncated. Null arguments are ignored. */
void juce_rect_from_rect(const t_rect *r, juce::Rectangle<int> *out);
void rect_from_juce_rect(const juce::Rectangle<int> *r, t_rect *out);

/* Toolkit modifiers to the system's bits (Ctrl sets command and control, a
 * right button also the popup click) and back (caps lock dropped). */
kro_int kro_modifiers_from_juce_modifier_keys(const juce::ModifierKeys &mods);
juce::ModifierKeys juce_modifiers_from_kro_modifiers(kro_int mods);
/* A key press as the system's key character; the text character of one (0
 * for the named keys). */
kro_int kro_character_from_juce_keypress(const juce::KeyPress &key);
kro_int juce_textcharacter_from_kro_character(kro_int c);
/* The toolkit's standard cursor (MouseCursor::StandardCursorType) for a
 * cursor type 0..18; any other type gives the normal arrow. */
int jmouse_cursortype(kro_int type);

/* Wraps a copy of the toolkit font (count 1, caller owns). */
extern "C" t_jfont *jfont_create_from_juce_font(const juce::Font *font);
/* The toolkit font inside (not owned); null for null. */
extern "C" const juce::Font *jfont_get_juce_font(t_jfont *font);
/* Wraps a toolkit image; the surface owns the copy (images share pixels). */
extern "C" t_jsurface *jgraphics_image_surface_create_from_juce_image(const juce::Image *image);
/* The surface's toolkit image (not owned), null for null or no image. */
juce::Image *jgraphics_surface_get_juce_image(t_jsurface *s);
/* Writes the image to the file named by a full native path (UTF-8) as PNG
 * or JPEG, replacing it only once complete. 0, or -1 on failure. */
extern "C" kro_int jgraphics_write_image_to_png(const juce::Image *image, const char *fullpath);
extern "C" kro_int jgraphics_write_image_to_jpeg(const juce::Image *image, const char *fullpath);
#endif
