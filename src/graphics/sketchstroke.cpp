// sketchstroke.cpp - strokes of a sketch: control points with colours, width
// and a texture coordinate, smoothed by a B-spline and drawn when the stroke
// ends. "sketch_stroke_basic2d" draws a 2-D ribbon of varying width with an
// optional outline, "sketch_stroke_line" a 3-D line strip.
//
// A dimension set only before the first point stays constant; a value set
// after points exist makes that dimension follow the spline like the
// position ("varying").
//
// Threads: main thread only, inside the sketch's context.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "graphics/sketch.h"
#include "graphics/sketchstroke.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"

using kro_native::as_method;

// Collects one stroke per sketch between beginstroke and endstroke, then samples its curve and
// sends it to GL in immediate mode. beginstroke puts a stroke object into the sketch's stroke
// field; strokepoint and strokeparam are forwarded to it while that field is set. Parameters land
// in a template point, and each strokepoint adds a curve point made from that template, so a
// parameter has to come before the points it is meant for. The curve's orders decide at drawing
// time which dimensions vary, and so how the ribbon is drawn. sketch_stroke_init must register the
// two classes before the first beginstroke.
#define SKETCHSTROKE_CS _common_symbols

namespace {

t_class *s_basic2d_class = nullptr;  // "sketch_stroke_basic2d"
t_class *s_line_class = nullptr;     // "sketch_stroke_line"
std::once_flag s_stroke_once;

//==============================================================================
// Life cycle

void *stroke_make(t_class *c, bool basic2d)
{
    auto *x = static_cast<t_sketch_stroke *>(object_alloc(c));
    if (!x)
        return nullptr;
    const kro_int count = basic2d ? STROKE2D_COUNT : STROKELINE_COUNT;
    x->basic2d = basic2d;
    x->segments = 20;
    x->flags = basic2d ? STROKE_OUTLINE : 0;
    x->curve = spline_curve_new(count, -1);
    x->current = new (std::nothrow) t_spline_curve_point(spline_curve_point_new(count, nullptr));
    // Tested after both assignments, so that stroke_free finds each pointer either made or null.
    if (!x->curve || !x->current) {
        object_free(x);
        return nullptr;
    }
    const int position = basic2d ? 2 : 3;
    // A positive order marks a dimension as following the spline; the drawing code tests for
    // exactly that. The position needs one from the start, and the other dimensions get theirs in
    // vary.
    for (int i = 0; i < position; ++i)
        x->curve->orders[size_t(i)] = 3;
    const int colour = basic2d ? STROKE2D_FILL : STROKELINE_COLOR;
    // Alpha is the fourth value of a colour: index 5 for the ribbon's fill, 6 for the line. It
    // starts opaque, as does the outline's alpha below.
    x->current->values[size_t(colour + 3)] = 1;
    if (basic2d) {
        x->current->values[STROKE2D_OUT + 3] = 1;
        // The full width of the ribbon; side_offsets puts half of it on each side.
        x->current->values[STROKE2D_SCALE] = 0.001;
    }
    return x;
}

void *basic2d_new(t_symbol *, kro_int, t_atom *) { return stroke_make(s_basic2d_class, true); }
void *line_new(t_symbol *, kro_int, t_atom *) { return stroke_make(s_line_class, false); }

void stroke_free(t_sketch_stroke *x)
{
    spline_curve_free(x->curve);
    delete x->current;
}

//==============================================================================
// Points and parameters

void stroke_point(t_sketch_stroke *x, t_symbol *, kro_int ac, t_atom *av)
{
    const int n = x->basic2d ? 2 : 3;
    // Coordinates that are not given keep the value of the point before, because the template
    // persists: a 3-D point sent with two atoms reuses the last z.
    for (int i = 0; i < n && i < ac && av; ++i)
        x->current->values[size_t(i)] = atom_getfloat(av + i);
    x->curve->points.push_back(spline_curve_point_new(x->curve->count, x->current));
    x->npoints++;
}

// Values into dimensions first ... from the atoms after the word (only those given).
void set_values(t_sketch_stroke *x, int first, int n, kro_int ac, t_atom *av)
{
    // Atom 0 is the word itself, hence the shift by one. "color 1 0" has ac 3 and writes red and
    // green, leaving blue and alpha as they were.
    for (int i = 0; i < n && i + 1 < ac; ++i)
        x->current->values[size_t(first + i)] = atom_getfloat(av + 1 + i);
}

// Makes dimensions first ... first + n - 1 follow the spline once points exist.
void vary(t_sketch_stroke *x, int first, int n, kro_int ac)
{
    // A word without a value changes nothing, and before the first point the dimension stays
    // constant.
    if (ac < 2 || x->npoints <= 0)
        return;
    // Taking the order of x keeps the new dimensions in line with an earlier "order" message. No
    // word sets an order back to 0, so a dimension that varies does so until the stroke ends.
    for (int i = 0; i < n; ++i)
        x->curve->orders[size_t(first + i)] = x->curve->orders[0];
}

void stroke_param(t_sketch_stroke *x, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return;
    const t_symbol *w = atom_getsym(av);
    const int colour = x->basic2d ? STROKE2D_FILL : STROKELINE_COLOR;
    if (w == gensym("segments") || w == gensym("slices")) {
        if (ac > 1)
            x->segments = atom_getlong(av + 1);
        // At least one sample per span: "segments 0" gives 1.
        x->segments = std::max<kro_int>(x->segments, 1);
    } else if (w == gensym("order")) {
        // Without a number the present order is kept. The lower limit of 1 matters: an order of 0
        // would turn the position into a constant dimension.
        const kro_int k = std::clamp<kro_int>(ac > 1 ? atom_getlong(av + 1) : x->curve->orders[0], 1, 64);
        // Constant dimensions are skipped, since a positive order here would make them vary.
        for (kro_int &o : x->curve->orders)
            if (o > 0)
                o = k;
    } else if (w == gensym("color")) {
        set_values(x, colour, 4, ac, av);
        vary(x, colour, 4, ac);
        // Until an outline colour is set, it tracks the fill. A later "outcolor" with fewer than
        // four values thus fills the gaps from the last fill colour.
        if (x->basic2d && !(x->flags & STROKE_OUTCOLOR))
            for (int i = 0; i < 4; ++i)
                x->current->values[size_t(STROKE2D_OUT + i)] = x->current->values[size_t(STROKE2D_FILL + i)];
    } else if (w == gensym("alpha")) {
        set_values(x, colour + 3, 1, ac, av);
        // All four colour dimensions are made to vary although just alpha was set: drawing looks
        // at the order of the first one, red, to decide for the whole colour.
        vary(x, colour, 4, ac);
    } else if (!x->basic2d) {
        return;  // the other words are the ribbon's
    } else if (w == gensym("outcolor")) {
        x->flags |= STROKE_OUTCOLOR;
        set_values(x, STROKE2D_OUT, 4, ac, av);
        vary(x, STROKE2D_OUT, 4, ac);
    } else if (w == gensym("scale")) {
        set_values(x, STROKE2D_SCALE, 1, ac, av);
        vary(x, STROKE2D_SCALE, 1, ac);
    } else if (w == gensym("closed")) {
        // Two flags for two readers: the stroke's own makes draw_per_segment leave out the end
        // lines, the curve's goes to the spline.
        x->flags |= STROKE_CLOSED;
        x->curve->flags |= SPLINE_CURVE_CLOSED;
    } else if (w == gensym("outline")) {
        // "outline" without a number switches it off, just as "outline 0" does.
        x->flags = (ac > 1 && atom_getlong(av + 1)) ? (x->flags | STROKE_OUTLINE) : (x->flags & ~STROKE_OUTLINE);
    } else if (w == gensym("texture")) {
        set_values(x, STROKE2D_TEX, 1, ac, av);
        vary(x, STROKE2D_TEX, 1, ac);
    }
}

//==============================================================================
// Drawing

// The sampled values of one evaluation, read per dimension.
struct Samples {
    // Borrowed from the drawing function, which frees it after the last use.
    const t_spline_curve_eval *e;
    double at(int dim, kro_int i) const
    {
        const std::vector<double> &v = e->values[size_t(dim)];
        // A constant dimension may hold a single value, which then serves every sample. In a
        // longer one the index stops at the last value: with 10 values, i = 12 reads v[9].
        return v.size() == 1 ? v[0] : v[size_t(std::min<kro_int>(i, kro_int(v.size()) - 1))];
    }
    void colour(int dim, kro_int i) const { glColor4d(at(dim, i), at(dim + 1, i), at(dim + 2, i), at(dim + 3, i)); }
};

// The ribbon's geometry: sample positions and side offsets.
struct Ribbon {
    std::vector<double> ox, oy;
    // References into the evaluation, so a Ribbon must not be used once that is freed.
    const std::vector<double> &X, &Y;
    // Serves as a switch; the coordinate itself is read through s, which copes with a constant
    // one. It runs along the stroke, while the second coordinate is 0 on the left side and 1 on
    // the right.
    const std::vector<double> *T;  // texture coordinates when texturing, or null
    const Samples &s;
    void left(kro_int i, double dx, double dy) const
    {
        if (T)
            glTexCoord2d(s.at(STROKE2D_TEX, i), 0);
        glVertex3d(X[size_t(i)] - dx, Y[size_t(i)] + dy, 0);
    }
    void right(kro_int i, double dx, double dy) const
    {
        if (T)
            glTexCoord2d(s.at(STROKE2D_TEX, i), 1);
        glVertex3d(X[size_t(i)] + dx, Y[size_t(i)] - dy, 0);
    }
    // Mean of the offsets of the segments before and after sample i, which softens the corner
    // between them. The first sample has no segment before it and uses its own.
    double avx(kro_int i) const { return i == 0 ? ox[0] : (ox[size_t(i)] + ox[size_t(i - 1)]) / 2; }
    double avy(kro_int i) const { return i == 0 ? oy[0] : (oy[size_t(i)] + oy[size_t(i - 1)]) / 2; }
};

// Fills ox and oy, one offset per segment, for a ribbon of at least two samples; the caller checks
// this, as the last entry is copied from n - 2. For a direction (c, sn) the left normal is (-sn,
// c). With width 0.2 and a step along +x, w is 0.1 and the offset (0, 0.1), so left lies 0.1 above
// the sample and right 0.1 below.
void side_offsets(Ribbon &r, const Samples &s, bool scalevaries)
{
    const kro_int n = kro_int(r.X.size());
    r.ox.assign(size_t(n), 0);
    r.oy.assign(size_t(n), 0);
    double c = 1, sn = 0;
    for (kro_int i = 0; i + 1 < n; ++i) {
        const double w = 0.5 * s.at(STROKE2D_SCALE, scalevaries ? i : 0);
        const double dx = r.X[size_t(i + 1)] - r.X[size_t(i)], dy = r.Y[size_t(i + 1)] - r.Y[size_t(i)];
        const double len = std::sqrt(dx * dx + dy * dy);
        // Coinciding samples have no direction: they reuse the last one, or +x at the start, and
        // the division by zero is avoided.
        if (len != 0)
            c = dx / len, sn = dy / len;
        r.ox[size_t(i)] = sn * w;
        r.oy[size_t(i)] = c * w;
    }
    r.ox[size_t(n - 1)] = r.ox[size_t(n - 2)];
    r.oy[size_t(n - 1)] = r.oy[size_t(n - 2)];
    // The last sample begins no segment, so it borrows the direction of the one before and is
    // rescaled to its own width: from 0.2 to 0.1 the factor is 0.5. If the width before is 0 the
    // borrowed offset is 0 too, and f need not be computed.
    if (scalevaries) {
        const double before = s.at(STROKE2D_SCALE, n - 2);
        const double f = before == 0 ? 0 : s.at(STROKE2D_SCALE, n - 1) / before;
        r.ox[size_t(n - 1)] *= f;
        r.oy[size_t(n - 1)] *= f;
    }
}

// Draws the whole ribbon in one fill colour. The outline sets no colour of its own, so this way is
// open just to strokes whose outline shares the fill colour.
void draw_single_strip(const t_sketch_stroke *x, const Ribbon &r, const Samples &s)
{
    const kro_int n = kro_int(r.X.size());
    s.colour(STROKE2D_FILL, 0);
    glBegin(GL_TRIANGLE_STRIP);
    for (kro_int i = 0; i + 1 < n; ++i) {
        r.left(i, r.avx(i), r.avy(i));
        r.right(i, r.avx(i), r.avy(i));
    }
    r.left(n - 1, r.ox[size_t(n - 1)], r.oy[size_t(n - 1)]);
    r.right(n - 1, r.ox[size_t(n - 1)], r.oy[size_t(n - 1)]);
    glEnd();
    if (!(x->flags & STROKE_OUTLINE))
        return;
    Ribbon plain{r.ox, r.oy, r.X, r.Y, nullptr, s};
    // Down the right side and back up the left; the loop itself joins both ends.
    glBegin(GL_LINE_LOOP);
    for (kro_int i = 0; i < n; ++i)
        plain.right(i, r.avx(i), r.avy(i));
    for (kro_int i = n - 1; i >= 0; --i)
        plain.left(i, r.avx(i), r.avy(i));
    glEnd();
}

// Draws each segment as a strip of its own followed by its outline, so that colours can change
// along the stroke. Neighbouring segments use the same offset at their common sample, which leaves
// no gap between them.
void draw_per_segment(const t_sketch_stroke *x, const Ribbon &r, const Samples &s, bool fillvaries, bool outvaries,
                      int outdim)
{
    const kro_int n = kro_int(r.X.size());
    const bool outline = x->flags & STROKE_OUTLINE, open = !(x->flags & STROKE_CLOSED);
    Ribbon plain{r.ox, r.oy, r.X, r.Y, nullptr, s};
    auto ox = [&](kro_int i) { return r.ox[size_t(i)]; };
    auto oy = [&](kro_int i) { return r.oy[size_t(i)]; };
    for (kro_int j = 0; j + 1 < n; ++j) {
        // Set again for each segment, because the outline of the one before may have left another
        // current colour.
        if (!fillvaries)
            s.colour(STROKE2D_FILL, 0);
        glBegin(GL_TRIANGLE_STRIP);
        for (kro_int i : {j, j + 1}) {
            if (fillvaries)
                s.colour(STROKE2D_FILL, i);
            r.left(i, ox(i), oy(i));
            r.right(i, ox(i), oy(i));
        }
        glEnd();
        if (!outline)
            continue;
        if (!outvaries)
            s.colour(outdim, 0);
        glBegin(GL_LINES);
        // The line across the start. GL_LINES takes vertices in pairs, so this complete pair does
        // not upset the side lines that follow.
        if (j == 0 && open) {
            s.colour(outdim, 0);
            plain.left(0, ox(0), oy(0));
            plain.right(0, ox(0), oy(0));
        }
        for (bool leftside : {true, false}) {
            for (kro_int i : {j, j + 1}) {
                if (outvaries)
                    s.colour(outdim, i);
                leftside ? plain.left(i, ox(i), oy(i)) : plain.right(i, ox(i), oy(i));
            }
        }
        glEnd();
    }
    // The line across the far end; a closed stroke has neither end line.
    if (open && outline) {
        s.colour(outdim, outvaries ? n - 1 : 0);
        glBegin(GL_LINES);
        plain.left(n - 1, ox(n - 1), oy(n - 1));
        plain.right(n - 1, ox(n - 1), oy(n - 1));
        glEnd();
    }
}

void draw_basic2d(t_sketch_stroke *x, t_sketch *sketch)
{
    t_spline_curve_eval *e = spline_curve_evaluate(x->curve, x->segments);
    if (!e)
        return;
    const Samples s{e};
    const std::vector<double> &X = e->values[STROKE2D_X], &Y = e->values[STROKE2D_X + 1];
    // side_offsets needs two samples, and Y is indexed by the positions of X without a limit.
    if (X.size() < 2 || Y.size() < X.size()) {
        spline_curve_eval_free(e);
        return;
    }
    const std::vector<kro_int> &orders = x->curve->orders;
    // The first dimension stands for the whole colour, since vary sets the four orders together.
    const bool fillvaries = orders[STROKE2D_FILL] > 0, scalevaries = orders[STROKE2D_SCALE] > 0;
    const bool explicitout = x->flags & STROKE_OUTCOLOR, outline = x->flags & STROKE_OUTLINE;
    // Without an outline colour the outline reads the fill's dimensions, and so varies exactly
    // when the fill does.
    const int outdim = explicitout ? STROKE2D_OUT : STROKE2D_FILL;
    const bool outvaries = explicitout ? orders[STROKE2D_OUT] > 0 : fillvaries;
    const bool texturing = glIsEnabled(GL_TEXTURE_2D);
    Ribbon r{{}, {}, X, Y, texturing ? &e->values[STROKE2D_TEX] : nullptr, s};
    side_offsets(r, s, scalevaries);
    // One strip needs a constant fill and, if textured, no outline; untextured, an outline is fine
    // as long as it has no colour of its own. Everything else goes segment by segment.
    const bool single = !fillvaries && ((!texturing && !(outline && explicitout)) || (texturing && !outline));
    if (single) {
        draw_single_strip(x, r, s);
    } else {
        draw_per_segment(x, r, s, fillvaries, outvaries, outdim);
        sketch_gl_report_error(sketch, "YOWSER2");
    }
    // X, Y and the ribbon refer into e, so it is freed last.
    spline_curve_eval_free(e);
}

void draw_line(t_sketch_stroke *x)
{
    t_spline_curve_eval *e = spline_curve_evaluate(x->curve, x->segments);
    if (!e)
        return;
    const Samples s{e};
    const bool varies = x->curve->orders[STROKELINE_COLOR] > 0;
    s.colour(STROKELINE_COLOR, 0);
    glBegin(GL_LINE_STRIP);
    // The x samples set the count; the other dimensions are read through at, which also handles
    // constant ones.
    for (kro_int i = 0; i < kro_int(e->values[STROKELINE_X].size()); ++i) {
        if (varies)
            s.colour(STROKELINE_COLOR, i);
        glVertex3d(s.at(STROKELINE_X, i), s.at(STROKELINE_X + 1, i), s.at(STROKELINE_X + 2, i));
    }
    glEnd();
    spline_curve_eval_free(e);
}

// "endstroke": draws into the current context (the sketch passed, not owned,
// labels the error line).
void stroke_end(t_sketch_stroke *x, t_sketch *sketch)
{
    if (x->basic2d)
        draw_basic2d(x, sketch);
    else
        draw_line(x);
}

void register_stroke_class(t_class **slot, const char *name, method mnew)
{
    t_class *c = class_new(name, mnew, as_method(stroke_free), kro_int(sizeof(t_sketch_stroke)), nullptr, A_GIMME, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(stroke_point), "strokepoint", A_GIMME, 0);
    class_addmethod(c, as_method(stroke_param), "strokeparam", A_GIMME, 0);
    // A_CANT because the argument is a raw sketch pointer, which atoms cannot carry;
    // sketch_endstroke calls it through object_method.
    class_addmethod(c, as_method(stroke_end), "endstroke", A_CANT, 0);
    class_register(SKETCHSTROKE_CS->s_nobox, c);
    *slot = c;
}

//==============================================================================
// The sketch's stroke messages

void sketch_endstroke(t_sketch *x)
{
    if (!x->stroke)
        return;
    sketch_glend(x);
    // Without a context the stroke is dropped undrawn, but still freed.
    if (sketch_enforcecontext(x))
        object_method(x->stroke, gensym("endstroke"), x);
    object_free(x->stroke);
    x->stroke = nullptr;
}

void sketch_beginstroke(t_sketch *x, t_symbol *, kro_int ac, t_atom *av)
{
    // A stroke still open is drawn and freed first, so a sketch holds one at a time.
    sketch_endstroke(x);
    t_symbol *kind = ac > 0 && av ? atom_getsym(av) : gensym("line");
    // Any word other than "basic2d", or none, gives a line.
    t_symbol *classname = gensym(kind == gensym("basic2d") ? "sketch_stroke_basic2d" : "sketch_stroke_line");
    x->stroke = static_cast<t_object *>(object_new_typed(SKETCHSTROKE_CS->s_nobox, classname, 0, nullptr));
}

void sketch_strokeforward(t_sketch *x, t_symbol *s, kro_int ac, t_atom *av)
{
    // The message name is passed on unchanged, so one function serves both strokepoint and
    // strokeparam.
    if (x->stroke)
        object_method_typed(x->stroke, s, ac, av, nullptr);
}

void sketch_endstroke_message(t_sketch *x, t_symbol *, kro_int, t_atom *)
{
    sketch_endstroke(x);
}

}  // namespace

// Unlike sketch_endstroke, frees an open stroke without drawing it, so no context is needed.
void sketch_stroke_discard(t_sketch *x)
{
    if (x->stroke)
        object_free(x->stroke);
    x->stroke = nullptr;
}

void sketch_stroke_addmethods(t_class *c)
{
    class_addmethod(c, as_method(sketch_beginstroke), "beginstroke", A_GIMME, 0);
    class_addmethod(c, as_method(sketch_endstroke_message), "endstroke", A_GIMME, 0);
    class_addmethod(c, as_method(sketch_strokeforward), "strokepoint", A_GIMME, 0);
    class_addmethod(c, as_method(sketch_strokeforward), "strokeparam", A_GIMME, 0);
}

void sketch_stroke_init(void)
{
    // Repeated calls register the classes once.
    std::call_once(s_stroke_once, [] {
        register_stroke_class(&s_basic2d_class, "sketch_stroke_basic2d", as_method(basic2d_new));
        register_stroke_class(&s_line_class, "sketch_stroke_line", as_method(line_new));
    });
}

t_sketch_stroke *sketch_stroke_cast(t_object *x)
{
    if (!x)
        return nullptr;
    t_symbol *name = object_classname(x);
    // Symbols are unique per name, so comparing pointers compares names. The cast holds because
    // the object header is the first member of t_sketch_stroke.
    return name == gensym("sketch_stroke_basic2d") || name == gensym("sketch_stroke_line")
               ? reinterpret_cast<t_sketch_stroke *>(x)
               : nullptr;
}
