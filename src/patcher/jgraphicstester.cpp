// jgraphicstester.cpp - the drawing test box "jgraphics_tester": messages
// choosing a test drawing, the user matrix, the background pattern (a colour
// or a gradient rebuilt from the stored geometry and colour stops) and the
// image or SVG file; painting and the mouse cursor.
//
// Invariants: `pattern` is a gradient only when at least two stops are held,
// and then it was built from the stored geometry and every stop; `stops`
// holds `nstops` records of five doubles. Main thread.
#include "patcher/jgraphicstester.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "kro/atom.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/filedialog.h"
#include "kro/jdraw.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/locatefile.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/obex.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/viewgraphicshooks.h"

using kro_native::as_method;

// Takes a symbol from the shared table of common symbols by its name, without a gensym lookup.
#define SYM(name) (_common_symbols->s_##name)

static t_class *s_tester_class = nullptr;  // "jgraphics_tester" in "box"; made once
// Raised in tester_new once the object exists and lowered in tester_free. At zero the scroll
// chart's surfaces, which the boxes share, are released.
static long s_testers = 0;                 // live tester boxes

static const double kTesterPi = 3.14159265358979323846;

static t_object *jgraphicstester_as_obj(t_jgraphics_tester *x) { return reinterpret_cast<t_object *>(x); }
// Handlers change the stored state and then call this; the drawing itself happens in tester_paint.
static void redraw(t_jgraphics_tester *x) { jbox_redraw(&x->j_box); }

//==============================================================================
// Patterns.

static void drop_pattern(t_jgraphics_tester *x)
{
    if (x->pattern)
        jgraphics_pattern_destroy(x->pattern);
    // Cleared so that a second call, or a paint before a new pattern is made, finds no pattern.
    x->pattern = nullptr;
}

// The gradient from the stored geometry and every stop; none with fewer
// than two stops.
static void rebuild_gradient(t_jgraphics_tester *x)
{
    // The old pattern goes before the stops are counted, so with fewer than two stops the box has
    // no pattern at all, even if it held a plain colour.
    drop_pattern(x);
    if (x->nstops < 2)
        return;
    x->pattern = x->radial ? jgraphics_pattern_create_radial(x->cx0, x->cy0, x->r0, x->cx1, x->cy1, x->r1)
                           : jgraphics_pattern_create_linear(x->cx0, x->cy0, x->cx1, x->cy1);
    for (int32_t i = 0; x->pattern && i < x->nstops; i++) {
        // A stop is five doubles: offset, red, green, blue, alpha. Stop 2 starts at stops[10]. The
        // loop also ends at once if the pattern could not be created.
        const double *s = x->stops + 5 * i;
        jgraphics_pattern_add_color_stop_rgba(x->pattern, s[0], s[1], s[2], s[3], s[4]);
    }
}

// The number at index i of the list, or fallback past its end.
static double number_at(kro_int ac, t_atom *av, kro_int i, double fallback)
{
    return i < ac ? double(atom_getfloat(av + i)) : fallback;
}

// Accepts a kind symbol followed by numbers, or at least three plain numbers for a colour. A
// message that is refused returns before the redraw and leaves the pattern and geometry as they
// were.
static void tester_setpattern(t_jgraphics_tester *x, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac > 0 && av[0].a_type == A_SYM) {
        t_symbol *kind = av[0].a_w.w_sym;
        // The kind is taken off the list, so the indexes below count from the first number.
        ac--;
        av++;
        if (kind == gensym("image")) {
            drop_pattern(x);
        } else if (kind == gensym("linear") || kind == gensym("radial")) {
            // The geometry is stored even when there are too few stops to show it;
            // tester_addcolorstop builds the gradient once the second stop arrives.
            x->radial = kind == gensym("radial");
            // A radial list is x, y, radius for each circle, so its second centre is at 3 and 4
            // and the last radius at 5. A linear list has no radii, so its second point is at 2
            // and 3. Missing coordinates become 0 and missing radii 1.
            const int r1at = x->radial ? 5 : 3;
            x->cx0 = number_at(ac, av, 0, 0);
            x->cy0 = number_at(ac, av, 1, 0);
            x->r0 = x->radial ? number_at(ac, av, 2, 1) : 0;
            x->cx1 = number_at(ac, av, x->radial ? 3 : 2, 0);
            x->cy1 = number_at(ac, av, x->radial ? 4 : 3, 0);
            x->r1 = x->radial ? number_at(ac, av, r1at, 1) : 0;
            rebuild_gradient(x);
        } else {
            object_error(jgraphicstester_as_obj(x), "setpattern: unknown kind %s", kind->s_name);
            return;
        }
    } else if (ac >= 3) {
        // A plain colour ignores the stops but does not delete them, so a later "linear" or
        // "radial" can use them again. Alpha is 1 when left out.
        drop_pattern(x);
        x->pattern = jgraphics_pattern_create_rgba(number_at(ac, av, 0, 0), number_at(ac, av, 1, 0),
                                                   number_at(ac, av, 2, 0), number_at(ac, av, 3, 1));
    } else {
        object_error(jgraphicstester_as_obj(x), "setpattern: needs red, green and blue");
        return;
    }
    redraw(x);
}

// A stop needs its offset and three colour components; with fewer the
// message is refused rather than stored half-filled.
static void tester_addcolorstop(t_jgraphics_tester *x, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 4) {
        object_error(jgraphicstester_as_obj(x), "addcolorstop: needs offset, red, green and blue");
        return;
    }
    // Room for one more record: the third stop asks for 8 * 5 * 3 = 120 bytes. The result is held
    // apart until it is known to be non-null, so a failure does not overwrite the stored pointer
    // or change the count.
    auto *grown = static_cast<double *>(sysmem_resizeptr(x->stops, kro_int(sizeof(double)) * 5 * (x->nstops + 1)));
    if (!grown)
        return;
    x->stops = grown;
    // The new record starts at the old count, which goes up in the same step.
    double *s = x->stops + 5 * x->nstops++;
    // The check above guarantees the first four values, so the fallback of 1 can apply just to
    // alpha.
    for (kro_int i = 0; i < 5; i++)
        s[i] = number_at(ac, av, i, 1);
    // The whole gradient is made again from the stored records, which keeps the pattern in step
    // with them.
    rebuild_gradient(x);
    redraw(x);
}

static void tester_clearcolorstops(t_jgraphics_tester *x)
{
    sysmem_freeptr(x->stops);
    x->stops = nullptr;
    x->nstops = 0;
    // A gradient depends on the stops that were just freed and has to go; a plain colour does not
    // and stays. The stored geometry is kept too, so two new stops bring the gradient back.
    const kro_int type = jgraphics_pattern_get_type(x->pattern);
    if (type == JGRAPHICS_PATTERN_TYPE_LINEAR || type == JGRAPHICS_PATTERN_TYPE_RADIAL)
        drop_pattern(x);
    redraw(x);
}

//==============================================================================
// Matrices.

static void tester_identity(t_jgraphics_tester *x)
{
    jgraphics_matrix_init_identity(&x->usermatrix);
    redraw(x);
}

// Works on the matrix as earlier messages left it, as scale and rotate do, so their effects add up
// and their order matters. The "identity" message starts over.
static void tester_translate(t_jgraphics_tester *x, double tx, double ty)
{
    jgraphics_matrix_translate(&x->usermatrix, tx, ty);
    redraw(x);
}

static void tester_scale(t_jgraphics_tester *x, double sx, double sy)
{
    jgraphics_matrix_scale(&x->usermatrix, sx, sy);
    redraw(x);
}

// The matrix turned by degrees about (cx, cy).
static void rotate_about(t_jmatrix *m, double degrees, double cx, double cy)
{
    jgraphics_matrix_translate(m, -cx, -cy);
    // The matrix call takes radians: 90 degrees becomes about 1.5708. With a centre of (0, 0) both
    // translations do nothing, which is how tester_patternrotate uses this.
    jgraphics_matrix_rotate(m, degrees * kTesterPi / 180);
    jgraphics_matrix_translate(m, cx, cy);
}

// Takes a list so that the centre can be left out: "rotate 45" turns about (0, 0), while "rotate
// 45 0.5 0.5" gives the centre.
static void tester_rotate(t_jgraphics_tester *x, t_symbol *, kro_int ac, t_atom *av)
{
    rotate_about(&x->usermatrix, number_at(ac, av, 0, 0), number_at(ac, av, 1, 0), number_at(ac, av, 2, 0));
    redraw(x);
}

static void tester_patternidentity(t_jgraphics_tester *x)
{
    jgraphics_matrix_init_identity(&x->patternmatrix);
    redraw(x);
}

static void tester_patterntranslate(t_jgraphics_tester *x, double tx, double ty)
{
    jgraphics_matrix_translate(&x->patternmatrix, tx, ty);
    redraw(x);
}

static void tester_patternscale(t_jgraphics_tester *x, double sx, double sy)
{
    jgraphics_matrix_scale(&x->patternmatrix, sx, sy);
    redraw(x);
}

static void tester_patternrotate(t_jgraphics_tester *x, double degrees)
{
    rotate_about(&x->patternmatrix, degrees, 0, 0);
    redraw(x);
}

//==============================================================================
// Choices.

static void tester_int(t_jgraphics_tester *x, kro_int n)
{
    // A number outside the table keeps the present drawing; the redraw takes place either way.
    if (t_jgraphics_tester_snippet s = jgraphics_tester_snippet_get(long(n)))
        x->paintmeth = s;
    redraw(x);
}

static void tester_paintmeth(t_jgraphics_tester *x, t_symbol *s)
{
    // A symbol other than "rectangle" clears the drawing, and tester_paint then shows just the
    // background pattern.
    x->paintmeth = s == gensym("rectangle") ? jgraphics_tester_rectangle : nullptr;
    redraw(x);
}

// The index is not checked here. The four callers pass 0 to 3, one less than the number in their
// message.
static void tester_param(t_jgraphics_tester *x, int index, double v)
{
    x->param[index] = v;
    redraw(x);
}
static void tester_param1(t_jgraphics_tester *x, double v) { tester_param(x, 0, v); }
static void tester_param2(t_jgraphics_tester *x, double v) { tester_param(x, 1, v); }
static void tester_param3(t_jgraphics_tester *x, double v) { tester_param(x, 2, v); }
static void tester_param4(t_jgraphics_tester *x, double v) { tester_param(x, 3, v); }

static void tester_autoscale(t_jgraphics_tester *x, kro_int on)
{
    x->autoscale = int32_t(on);
    redraw(x);
}

static void tester_size(t_jgraphics_tester *x, kro_int w, kro_int h)
{
    const t_size size{double(w), double(h)};
    jbox_set_size(jgraphicstester_as_obj(x), &size);
    redraw(x);
}

// tester_mouseenter reads the value when the mouse next enters the box, so there is nothing to
// redraw. Zero and up are cursor numbers, -2 selects the drawn cursor, and other negative values
// leave the cursor alone.
static void tester_setmouse(t_jgraphics_tester *x, kro_int cursor) { x->cursor = int32_t(cursor); }

//==============================================================================
// Files.

static void free_file(t_jgraphics_tester *x)
{
    // Both pointers are cleared below because the image and SVG drawings test them for null, and
    // tester_doread sets just one of them afterwards.
    if (x->image)
        jgraphics_surface_destroy(x->image);
    if (x->svg)
        jsvg_destroy(x->svg);
    x->image = nullptr;
    x->svg = nullptr;
}

static bool is_svg_name(const char *name)
{
    const size_t n = std::strlen(name);
    // Needs at least one character before the extension: "a.svg" and "A.SVG" count, a bare ".svg"
    // does not.
    return n >= 5 && strncasecmp(name + n - 4, ".svg", 4) == 0;
}

// The deferred body of "read": find the file (dialog without a name), read
// it as SVG or image and select its drawing. A file that cannot be found or
// read changes nothing.
static void tester_doread(t_jgraphics_tester *x, t_symbol *s, kro_int, t_atom *)
{
    char name[KRO_FILENAME_MAX] = "";
    int16_t path = 0;
    t_fourcc type = 0;
    // A "read" without an argument arrives with an empty symbol and goes to the dialog. Either
    // branch leaves the file in name and path, so the code below need not know where it came from.
    if (s && *s->s_name) {
        strncpy_zero(name, s->s_name, KRO_FILENAME_MAX);
        if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) {
            object_error(jgraphicstester_as_obj(x), "read: can't find %s", s->s_name);
            return;
        }
    } else if (open_dialog(name, &path, &type, nullptr, 0) != 0) {
        return;
    }
    if (is_svg_name(name)) {
        t_jsvg *svg = jsvg_create_from_file(name, path);
        if (!svg)
            return;
        // The old file is freed after the new one has loaded, so a failed load keeps the old one
        // on show. It must also come before the assignment, since free_file clears both pointers.
        free_file(x);
        x->svg = svg;
        x->paintmeth = jgraphics_tester_drawsvg;
    } else {
        t_jsurface *image = jgraphics_image_surface_create_from_file(name, path);
        if (!image)
            return;
        free_file(x);
        x->image = image;
        // Choosing the drawing along with the file means that one without its data is not selected
        // here.
        x->paintmeth = jgraphics_tester_drawimage;
    }
    redraw(x);
}

static void tester_read(t_jgraphics_tester *x, t_symbol *s)
{
    // The work is queued and runs after this message has returned, so neither the dialog nor the
    // file reading holds up the sender.
    defer_low(x, as_method(tester_doread), s, 0, nullptr);
}

//==============================================================================
// Painting and the mouse.

static void tester_paint(t_jgraphics_tester *x, t_object *view)
{
    t_jgraphics *g = kro_upcall(kro_viewgraphicshooks.patcherview_get_jgraphics, view);
    t_rect r;
    if (!g || jbox_get_rect_for_view(jgraphicstester_as_obj(x), view, &r) != 0)
        return;
    // A copy, so that the box size is not multiplied into the stored user matrix again at every
    // paint.
    t_jmatrix m = x->usermatrix;
    if (x->autoscale) {
        t_jmatrix scale;
        jgraphics_matrix_init_scale(&scale, r.width, r.height);
        // The user matrix applies first and the box size second, so user units are fractions of
        // the box: a translation of 0.5 moves the drawing by 100 pixels in a box 200 wide.
        jgraphics_matrix_multiply(&m, &x->usermatrix, &scale);
    }
    jgraphics_set_matrix(g, &m);
    if (x->pattern) {
        // Set at each paint, so the pattern matrix handlers need just a redraw, and a rebuilt
        // pattern picks up the matrix as well.
        jgraphics_pattern_set_matrix(x->pattern, &x->patternmatrix);
        jgraphics_set_source(g, x->pattern);
        jgraphics_paint(g);
    }
    if (x->paintmeth) {
        // Drawings that set no colour of their own come out in opaque black; without this they
        // would use the background pattern as their source.
        jgraphics_set_source_rgba(g, 0, 0, 0, 1);
        jgraphics_tester_setcurrent(x);
        // With autoscale on, the matrix already holds the box size, so the drawing is told it has
        // a 1 by 1 area; passing the real size would scale it twice.
        x->paintmeth(g, x->autoscale ? 1 : r.width, x->autoscale ? 1 : r.height);
        jgraphics_tester_setcurrent(nullptr);
    }
}

// The drawn cursor: a half-transparent red circle outlined in black.
static t_jsurface *drawn_cursor(void)
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 32, 32);
    if (!s)
        return nullptr;
    t_jgraphics *g = jgraphics_create(s);
    // A radius of 15 about (16, 16) spans 1 to 31, leaving a pixel free on each side of the 32 by
    // 32 surface.
    jgraphics_arc(g, 16, 16, 15, 0, 2 * kTesterPi);
    jgraphics_set_source_rgba(g, 0.8, 0.1, 0.1, 0.5);
    jgraphics_fill_preserve(g);
    jgraphics_set_source_rgba(g, 0, 0, 0, 1);
    jgraphics_set_line_width(g, 0);
    jgraphics_stroke(g);
    jgraphics_destroy(g);
    // The caller takes over the surface and has to destroy it.
    return s;
}

static void tester_mouseenter(t_jgraphics_tester *x, t_object *view, t_pt, kro_int)
{
    if (x->cursor >= 0) {
        jmouse_setcursor(view, jgraphicstester_as_obj(x), x->cursor);
    } else if (x->cursor == -2) {
        if (t_jsurface *s = drawn_cursor()) {
            // The point (16, 16) is the middle of the circle, so the cursor acts at its centre.
            // The surface is made afresh each time the mouse enters and released once it has been
            // handed over.
            jmouse_setcursor_surface(view, jgraphicstester_as_obj(x), s, 16, 16);
            jgraphics_surface_destroy(s);
        }
    }
}

//==============================================================================
// Life cycle.

static void *tester_new(t_symbol *, kro_int argc, t_atom *argv)
{
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d)
        return nullptr;
    auto *x = static_cast<t_jgraphics_tester *>(object_alloc(s_tester_class));
    if (!x)
        return nullptr;
    // An error is remembered, not returned: the object is still set up and handed back, but
    // jbox_ready is skipped.
    const kro_int err = jbox_new(&x->j_box, JBOX_NEW_DRAWFIRSTIN | JBOX_NEW_GROWBOTH, argc, argv);
    x->j_box.object = jgraphicstester_as_obj(x);
    // Means no cursor of its own: tester_mouseenter does nothing for -1.
    x->cursor = -1;
    // Comes after the returns above, so a box that was not allocated is not counted.
    s_testers++;
    jgraphics_matrix_init_identity(&x->usermatrix);
    jgraphics_matrix_init_identity(&x->patternmatrix);
    // The saved attributes are applied after the defaults, so that they win, and before the box is
    // declared ready.
    attr_dictionary_process(x, d);
    if (err == 0)
        jbox_ready(&x->j_box);
    return x;
}

static void tester_free(t_jgraphics_tester *x)
{
    drop_pattern(x);
    free_file(x);
    sysmem_freeptr(x->stops);
    x->stops = nullptr;
    // After the last box nothing can draw the shared chart, so its surfaces go too.
    if (--s_testers == 0)
        jgraphics_tester_freescroll();
    // The box's own data is released first and the box part last.
    jbox_free(&x->j_box);
}

// Messages of the class: name, handler, argument types.
struct msg_row {
    const char *name;
    method fn;
    // Room for two argument types. A row that gives one leaves the other zero, so {A_LONG} is
    // registered as A_LONG, 0, 0. A message with three typed arguments would need a longer array
    // and a change to the registering loop.
    kro_int types[2];
};

void jgraphics_tester_initclass(void)
{
    // A repeated call does nothing, so the class is registered once.
    if (s_tester_class)
        return;
    t_class *c = class_new("jgraphics_tester", as_method(tester_new), as_method(tester_free),
                           kro_int(sizeof(t_jgraphics_tester)), nullptr, A_GIMME, 0);
    // Makes the constructor receive its arguments as a dictionary, which tester_new requires:
    // without one it returns null.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    // The A_CANT rows are called by the program itself and cannot be sent as ordinary messages.
    // A_GIMME handlers get the raw list and check its length themselves.
    const msg_row rows[] = {
        {"paint", as_method(tester_paint), {A_CANT}},
        {"mouseenter", as_method(tester_mouseenter), {A_CANT}},
        {"setmouse", as_method(tester_setmouse), {A_LONG}},
        {"read", as_method(tester_read), {A_DEFSYM}},
        {"identity", as_method(tester_identity), {A_NOTHING}},
        {"translate", as_method(tester_translate), {A_FLOAT, A_FLOAT}},
        {"scale", as_method(tester_scale), {A_FLOAT, A_FLOAT}},
        {"rotate", as_method(tester_rotate), {A_GIMME}},
        {"patternidentity", as_method(tester_patternidentity), {A_NOTHING}},
        {"patterntranslate", as_method(tester_patterntranslate), {A_FLOAT, A_FLOAT}},
        {"patternscale", as_method(tester_patternscale), {A_FLOAT, A_FLOAT}},
        {"patternrotate", as_method(tester_patternrotate), {A_FLOAT}},
        {"setpattern", as_method(tester_setpattern), {A_GIMME}},
        {"addcolorstop", as_method(tester_addcolorstop), {A_GIMME}},
        {"clearcolorstops", as_method(tester_clearcolorstops), {A_NOTHING}},
        {"autoscale", as_method(tester_autoscale), {A_LONG}},
        {"size", as_method(tester_size), {A_LONG, A_LONG}},
        {"param1", as_method(tester_param1), {A_FLOAT}},
        {"param2", as_method(tester_param2), {A_FLOAT}},
        {"param3", as_method(tester_param3), {A_FLOAT}},
        {"param4", as_method(tester_param4), {A_FLOAT}},
        {"int", as_method(tester_int), {A_LONG}},
        {"paintmeth", as_method(tester_paintmeth), {A_SYM}},
    };
    for (const msg_row &r : rows)
        class_addmethod(c, r.fn, r.name, r.types[0], r.types[1], 0);
    // A new box is 128 by 128 unless its dictionary says otherwise.
    class_attr_addattr_parse(c, "patching_rect", "default", SYM(atom), 0, "0. 0. 128. 128.");
    class_register(SYM(box), c);
    // tester_new allocates from this pointer, and the check at the top relies on it.
    s_tester_class = c;
}
