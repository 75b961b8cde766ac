/*
 * jcolor.cpp - the drawing layer's small value helpers: affine matrices,
 * colours and their atoms and attributes, rectangle tests and placement,
 * rounding, and conversions to and from the toolkit's colours, transforms and
 * rectangles.
 *
 * Invariant: nothing here keeps state; colours are limited to 0..1 and
 * rounded only where an 8-bit toolkit colour is made; matrix operations that
 * combine or apply matrices go through the toolkit's single-precision
 * transform, while the init functions store the doubles exactly.
 */
#include "kro/jgraphics.h"

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/sysmem.h"
#include "graphics/jgraphics_internal.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A value that is not a number compares false both ways and comes back unchanged, so callers of
// this must handle it themselves.
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// 0..1 to an 8-bit component: limited, times 255, rounded halves upward
// (truncation rounds down here: the value is never negative). Not a number
// gives 0.
juce::uint8 colour_byte(double v)
{
    const double c = clamp01(v);
    // The comparison is false for not-a-number, which keeps it away from the integer cast, where
    // the result would be undefined. With 0.5 the sum is 127.5 + 0.5 = 128; with 1.0 it is 255.5,
    // cut to 255, so the byte cannot overflow.
    return c >= 0.0 ? static_cast<juce::uint8>(c * 255.0 + 0.5) : 0;
}

// Applies f to m through the toolkit's single-precision transform.
template <class F>
void through_toolkit(t_jmatrix *m, F f)
{
    // The null test here serves every matrix operation that goes through this helper. All six
    // entries are narrowed to float and widened again, even those f leaves alone.
    if (!m)
        return;
    *m = jmatrix_from_juce_transform(f(juce_transform_from_jmatrix(*m)));
}

// Four doubles from up to four atoms: missing colour components are 0, a
// missing alpha is 1.
void doubles_from_atoms(kro_int argc, const t_atom *argv, double out[4])
{
    // A null argv gives opaque black whatever argc says, and atoms after the fourth are ignored.
    for (int i = 0; i < 4; ++i)
        out[i] = (argv && i < argc) ? atom_getfloat(argv + i) : (i == 3 ? 1.0 : 0.0);
}

}  // namespace

// ==== Toolkit conversions ===================================================

juce::Colour juce_color_from_doubles(double red, double green, double blue, double alpha)
{
    return juce::Colour(colour_byte(red), colour_byte(green), colour_byte(blue), colour_byte(alpha));
}

juce::Colour juce_color_from_jrgba(const t_jrgba &c) { return juce_color_from_doubles(c.red, c.green, c.blue, c.alpha); }

t_jrgba jrgba_from_juce_color(const juce::Colour &c)
{
    // Dividing by 255 undoes colour_byte: byte 128 gives 0.50196, which becomes 128 again. A
    // double that did not start as a byte comes back changed, as 0.5 does.
    return {c.getRed() / 255.0, c.getGreen() / 255.0, c.getBlue() / 255.0, c.getAlpha() / 255.0};
}

juce::AffineTransform juce_transform_from_jmatrix(const t_jmatrix &m)
{
    // The toolkit takes the matrix row by row, x row first, while t_jmatrix lists it column by
    // column. Swapping xy and yx here would turn rotations the other way.
    return juce::AffineTransform(float(m.xx), float(m.xy), float(m.x0), float(m.yx), float(m.yy), float(m.y0));
}

t_jmatrix jmatrix_from_juce_transform(const juce::AffineTransform &t)
{
    return {t.mat00, t.mat10, t.mat01, t.mat11, t.mat02, t.mat12};
}

void juce_rect_from_rect(const t_rect *r, juce::Rectangle<int> *out)
{
    // The casts cut toward zero, each field on its own: x 0.9 with width 1.9 becomes 0 and 1, so
    // the right edge moves from 2.8 to 1.
    if (r && out)
        *out = juce::Rectangle<int>(int(r->x), int(r->y), int(r->width), int(r->height));
}

void rect_from_juce_rect(const juce::Rectangle<int> *r, t_rect *out)
{
    if (r && out)
        *out = {double(r->getX()), double(r->getY()), double(r->getWidth()), double(r->getHeight())};
}

// ==== Matrices ==============================================================

void jgraphics_matrix_init(t_jmatrix *m, double xx, double yx, double xy, double yy, double x0, double y0)
{
    if (m)
        *m = {xx, yx, xy, yy, x0, y0};
}

void jgraphics_matrix_init_identity(t_jmatrix *m) { jgraphics_matrix_init(m, 1, 0, 0, 1, 0, 0); }

void jgraphics_matrix_init_translate(t_jmatrix *m, double tx, double ty) { jgraphics_matrix_init(m, 1, 0, 0, 1, tx, ty); }

void jgraphics_matrix_init_scale(t_jmatrix *m, double sx, double sy) { jgraphics_matrix_init(m, sx, 0, 0, sy, 0, 0); }

void jgraphics_matrix_init_rotate(t_jmatrix *m, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    // The point (1, 0) goes to (cos, sin), so with y growing downward a positive angle, in
    // radians, turns clockwise on screen.
    jgraphics_matrix_init(m, c, s, -s, c, 0, 0);
}

void jgraphics_matrix_translate(t_jmatrix *m, double tx, double ty)
{
    // The move is applied after what m already does: if m doubles, a shift of 10 takes x = 1 to
    // 12, not 22.
    through_toolkit(m, [&](const juce::AffineTransform &t) { return t.translated(float(tx), float(ty)); });
}

void jgraphics_matrix_scale(t_jmatrix *m, double sx, double sy)
{
    // Scaling also comes last and so multiplies the offsets too: x0 = 10 scaled by 2 becomes 20.
    through_toolkit(m, [&](const juce::AffineTransform &t) { return t.scaled(float(sx), float(sy)); });
}

void jgraphics_matrix_rotate(t_jmatrix *m, double angle)
{
    // The turn is about the origin and comes after m, so the existing offset is carried round with
    // it.
    through_toolkit(m, [&](const juce::AffineTransform &t) { return t.rotated(float(angle)); });
}

void jgraphics_matrix_invert(t_jmatrix *m)
{
    // A matrix with no inverse, such as one scaled by 0, is handed back unchanged by the toolkit,
    // with no sign to the caller.
    through_toolkit(m, [](const juce::AffineTransform &t) { return t.inverted(); });
}

void jgraphics_matrix_multiply(t_jmatrix *result, const t_jmatrix *a, const t_jmatrix *b)
{
    // Points go through a first and then b, so the order of the arguments matters. Both are
    // converted before the result is stored, so result may be the same matrix as a or b.
    if (!result || !a || !b)
        return;
    *result = jmatrix_from_juce_transform(juce_transform_from_jmatrix(*a).followedBy(juce_transform_from_jmatrix(*b)));
}

void jgraphics_matrix_transform_point(const t_jmatrix *m, double *x, double *y)
{
    if (!m || !x || !y)
        return;
    // The toolkit works on floats in place, hence the copies; whole coordinates above 16777216 may
    // lose their last units.
    float fx = float(*x), fy = float(*y);
    juce_transform_from_jmatrix(*m).transformPoint(fx, fy);
    *x = fx;
    *y = fy;
}

// ==== Colours ===============================================================

void jrgba_set(t_jrgba *c, double red, double green, double blue, double alpha)
{
    if (c)
        *c = {red, green, blue, alpha};
}

void jrgba_copy(t_jrgba *dst, const t_jrgba *src)
{
    if (dst && src)
        *dst = *src;
}

kro_int jrgba_compare(const t_jrgba *a, const t_jrgba *b)
{
    if (!a || !b)
        return 0;
    // Gives 1 for equal colours, unlike strcmp. The match is exact, so a colour that went through
    // 8-bit components may differ from its source.
    return a->red == b->red && a->green == b->green && a->blue == b->blue && a->alpha == b->alpha;
}

void jgraphics_clip_rgba(t_jrgba *c)
{
    if (c)
        *c = {clamp01(c->red), clamp01(c->green), clamp01(c->blue), clamp01(c->alpha)};
}

void jrgba_to_atoms(const t_jrgba *c, t_atom *atoms)
{
    if (!c || !atoms)
        return;
    const double v[4] = {c->red, c->green, c->blue, c->alpha};
    for (int i = 0; i < 4; ++i)
        atom_setfloat(atoms + i, v[i]);
}

kro_int atoms_to_jrgba(kro_int argc, const t_atom *argv, t_jrgba *c)
{
    // Three atoms are enough, as a missing alpha becomes 1; with fewer, c keeps its old value.
    if (argc < 3 || !argv || !c)
        return -1;
    double v[4];
    doubles_from_atoms(argc, argv, v);
    jrgba_set(c, v[0], v[1], v[2], v[3]);
    return 0;
}

kro_int object_attr_getjrgba(t_object *o, t_symbol *attrname, t_jrgba *c)
{
    double v[4] = {0, 0, 0, 1};
    kro_int n = o && attrname && c ? object_attr_getdouble_array(o, attrname, 4, v) : 0;
    // Failure is 1 here, not -1, and c is left untouched so that a caller's preset colour
    // survives.
    if (n <= 0)
        return 1;
    // An attribute of three values has no alpha, so the colour is made opaque.
    if (n == 3)
        v[3] = 1.0;
    jrgba_set(c, v[0], v[1], v[2], v[3]);
    return 0;
}

kro_int object_attr_setjrgba(t_object *o, t_symbol *attrname, const t_jrgba *c)
{
    if (!c)
        return -1;
    const double v[4] = {c->red, c->green, c->blue, c->alpha};
    return object_attr_setdouble_array(o, attrname, 4, v);
}

kro_int jgraphics_attr_setrgba(t_object *o, t_object *attr, kro_int argc, t_atom *argv)
{
    // "getoffset" answers a 32-bit value: only the low half of the word counts.
    const kro_int offset =
        attr ? static_cast<kro_int>(reinterpret_cast<kro_word>(object_method(attr, _common_symbols->s_getoffset))) : 0;
    // An offset of 0 or less names no usable field, and the call then reports success without
    // writing.
    if (!o || offset <= 0)
        return 0;
    double v[4];
    doubles_from_atoms(argc, argv, v);
    // The field in the object must be four doubles in a row, in the order red, green, blue, alpha;
    // the values are stored unclipped.
    std::memcpy(reinterpret_cast<char *>(o) + offset, v, sizeof v);
    return 0;
}

kro_int jgraphics_attr_setrgb_alias(t_object *o, t_object *attr, kro_int argc, t_atom *argv)
{
    t_atom av[4];
    // Components arrive as whole numbers 0..255: 128 becomes 0.50196, 300 is held to 1, and a
    // missing one is 0.
    for (int i = 0; i < 3; ++i)
        atom_setfloat(av + i, (argv && i < argc) ? clamp01(atom_getlong(argv + i) / 255.0) : 0.0);
    atom_setfloat(av + 3, 1.0);
    t_symbol *target = attr ? object_attr_getsym(attr, _common_symbols->s_alias) : nullptr;
    // When the attribute names another as its alias, the value is set through that one on the
    // object; otherwise it goes straight into this attribute's own field.
    if (target && target != _common_symbols->s_attrname && target != _common_symbols->s_empty)
        return object_attr_setvalueof(o, target, 4, av);
    return jgraphics_attr_setrgba(o, attr, 4, av);
}

kro_int jrgba_attr_get(const t_jrgba *c, kro_int *argc, t_atom **argv)
{
    if (!c || !argc || !argv)
        return -1;
    char alloc = 0;
    kro_int err = atom_alloc_array(4, argc, argv, &alloc);
    if (err != 0)
        return err;
    jrgba_to_atoms(c, *argv);
    return 0;
}

kro_int jrgba_attr_set(t_jrgba *c, kro_int argc, const t_atom *argv)
{
    // All four atoms are required here, whereas atoms_to_jrgba accepts three.
    if (!c || !argv || argc < 4)
        return -1;
    jrgba_set(c, atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2), atom_getfloat(argv + 3));
    return 0;
}

// ==== Rectangles and numbers ================================================

kro_int jgraphics_rectintersectsrect(const t_rect *a, const t_rect *b)
{
    if (!a || !b || a->width <= 0 || a->height <= 0)
        return 0;
    // Strict comparisons mean that rectangles which merely touch do not overlap: with a ending at
    // 10 and b starting at 10, the test 10 < 10 fails.
    const bool overlap = b->x < a->x + a->width && b->y < a->y + a->height && a->x < b->x + b->width &&
                         a->y < b->y + b->height;
    // True is -1, so callers should test for nonzero, not for 1.
    return overlap ? -1 : 0;
}

kro_int jgraphics_rectcontainsrect(const t_rect *outer, const t_rect *inner)
{
    if (!outer || !inner)
        return 0;
    // Shared edges count as inside, so a rectangle contains itself.
    const bool inside = outer->x <= inner->x && inner->x + inner->width <= outer->x + outer->width &&
                        outer->y <= inner->y && inner->y + inner->height <= outer->y + outer->height;
    return inside ? -1 : 0;
}

namespace {

// Keeps [pos, pos + size) inside [lo, hi) by moving pos: to lo when before
// it, else back from hi when past it.
double keep_inside(double pos, double size, double lo, double hi)
{
    if (pos < lo)
        return lo;
    // A size larger than the range ends flush with hi and sticks out before lo: 5 with size 30 in
    // 0..20 gives -10.
    if (pos + size > hi)
        return hi - size;
    return pos;
}

}  // namespace

void jgraphics_position_one_rect_near_another_rect_but_keep_inside_a_third_rect(t_rect *r, const t_rect *near,
                                                                                 const t_rect *within)
{
    if (!r || !near || !within)
        return;
    const double w = r->width, h = r->height;
    const double near_right = near->x + near->width, near_bottom = near->y + near->height;
    const double within_right = within->x + within->width, within_bottom = within->y + within->height;
    // The sides are tried in the order below, above, right, left, and the room must exceed the
    // size: 20 free for a height of 20 moves on to the next side. Only the direction of the move
    // is checked here; the other axis is left to keep_inside.
    if (within_bottom - near_bottom > h)
        r->x = near->x, r->y = near_bottom;
    else if (near->y - within->y > h)
        r->x = near->x, r->y = near->y - h;
    else if (within_right - near_right > w)
        r->x = near_right, r->y = near->y;
    else if (near->x - within->x > w)
        r->x = near->x - w, r->y = near->y;
    // Fitting on no side leaves r where it was; the clamp below still holds.
    r->x = keep_inside(r->x, w, within->x, within_right);
    r->y = keep_inside(r->y, h, within->y, within_bottom);
}

kro_int jgraphics_ptinrect(t_pt pt, t_rect r)
{
    // The left and top edges belong to the rectangle, the right and bottom do not, so a point on
    // the border of two neighbours hits just one, and an empty rectangle holds none.
    return r.x <= pt.x && pt.x < r.x + r.width && r.y <= pt.y && pt.y < r.y + r.height;
}

kro_int jgraphics_ptinroundedrect(t_pt pt, t_rect r, double ovalwidth, double ovalheight)
{
    if (!jgraphics_ptinrect(pt, r))
        return 0;
    // The full-height band between the left and right corners needs no curve test; the next test
    // does the same for the full-width band.
    if (2 * ovalwidth <= r.width && jgraphics_ptinrect(pt, {r.x + ovalwidth, r.y, r.width - 2 * ovalwidth, r.height}))
        return 1;
    if (2 * ovalheight <= r.height &&
        jgraphics_ptinrect(pt, {r.x, r.y + ovalheight, r.width, r.height - 2 * ovalheight}))
        return 1;
    // Corners: inside the ellipse quarter around the nearest corner centre,
    // radii in from the corner (a point between the centres has distance 0).
    const double rx = std::min(ovalwidth, r.width / 2), ry = std::min(ovalheight, r.height / 2);
    // Radii were held to half the sides so that the clamps below get ordered bounds. A zero radius
    // means square corners, and returning here also avoids dividing by it.
    if (rx <= 0 || ry <= 0)
        return 1;
    // Clamping finds the nearest corner centre, and the distance is counted in radii. In a 100 x
    // 100 rectangle at the origin with radii 10, (2, 2) gives 0.64 + 0.64 = 1.28, outside; (4, 4)
    // gives 0.72, inside.
    const double dx = (pt.x - std::clamp(pt.x, r.x + rx, r.x + r.width - rx)) / rx;
    const double dy = (pt.y - std::clamp(pt.y, r.y + ry, r.y + r.height - ry)) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// Halves go upward, also below zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
kro_int jgraphics_round(double d) { return static_cast<kro_int>(std::floor(d + 0.5)); }

void convert_utf8(char **handle)
{
    if (!handle || !*handle)
        return;
    // Read no further than the handle's own bytes, whether or not it holds a zero.
    const size_t held = static_cast<size_t>(std::max<kro_int>(sysmem_handlesize(handle), 0));
    const juce::String text = juce::String::fromUTF8(*handle, static_cast<int>(strnlen(*handle, held)));
    // This points into text's own storage, so text must live until the copy below.
    const char *utf8 = text.toRawUTF8();
    const kro_int size = static_cast<kro_int>(std::strlen(utf8) + 1);
    if (sysmem_resizehandle(handle, size) != 0)
        return;
    // The resize may have moved the block, so the handle is read again here; size includes the
    // terminating zero.
    std::memcpy(*handle, utf8, static_cast<size_t>(size));
}
