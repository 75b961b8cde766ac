// mgraphics.cpp - the "mgraphics" class: drawing messages looked up in one
// table of drawing operations, each with its argument count, its relative
// coordinate converter and whether autofill applies after it; and the five
// queries, which hand the sender a new "atomarray" (or an integer).
// Main thread only.
#include "kro/mgraphics.h"

#include <cstring>
#include <vector>

#include "kro/atomarray.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/jdraw.h"
#include "kro/obex.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "graphics/mgraphicshooks.h"
#include "graphics/mgraphics_internal.h"

using kro_native::as_method;

namespace {

// Turns messages into drawing calls on a jgraphics context. Class setup copies a constant list of
// operations into one shared table and binds their selectors to a single dispatcher. The
// dispatcher finds the row by symbol, checks argument count and context, converts relative
// coordinates, runs the operation and may fill afterwards. Point queries use the same conversion
// formulas and their inverses. Context, size and mode flags live in each object and are exposed as
// attributes; size must be set before relative drawing gives useful pixels.
struct t_jgraphics_method_info {
    t_symbol *name;                  // the message selector
    t_mgraphics_drawfn fn;           // the drawing operation
    t_mgraphics_convertfn converter; // relative coordinates to pixels, or null
    t_mgraphics_handlerfn handler;   // takes the whole message when set (no entry here sets one)
    kro_int argcount;                // numbers the operation needs, 0..6
    kro_int autofill;                // 1: fill after it when autofill is on
};

t_class *s_mgraphics_class = nullptr;                             // made once, never freed
// Null until mgraphics_initclass makes it; until then lookups find nothing and additions are
// dropped.
std::vector<t_jgraphics_method_info> *s_jgraphics_methods = nullptr; // the method table; lives for the process

// Relative coordinates to pixels: H horizontal position, V vertical
// position, S distance, '-' unchanged.
double to_pixels(const t_mgraphics *x, char kind, double v)
{
    // One relative unit is half the height on both axes, with 0, 0 at the centre and y growing
    // upwards. At size 200 by 100, H 1 gives 100 + 50 = 150, V 1 gives 0, V -1 gives 100 and S 0.5
    // gives 25.
    double w = x->m_size[0], h = x->m_size[1];
    switch (kind) {
    case 'H':
        return w / 2 + v * h / 2;
    case 'V':
        return (1 - v) * h / 2;
    case 'S':
        return v * h / 2;
    default:
        return v;
    }
}

// Each pattern of letters makes its own plain function for the table. Arguments beyond the letters
// stay as sent: arc lists H, V and S, so its two angles are not touched.
template <char... K>
void convert(t_mgraphics *x, double *args)
{
    const char kinds[] = {K...};
    for (size_t i = 0; i < sizeof kinds; i++)
        args[i] = to_pixels(x, kinds[i], args[i]);
}

// Inverse of the H case: at size 200 by 100, pixel 150 gives (300 - 200) / 100 = 1. A height of
// zero answers 0 instead of dividing by it.
double h_from_pixels(const t_mgraphics *x, double p) { return x->m_size[1] ? (2 * p - x->m_size[0]) / x->m_size[1] : 0; }
double v_from_pixels(const t_mgraphics *x, double p) { return x->m_size[1] ? 1 - 2 * p / x->m_size[1] : 0; }

struct t_entry {
    const char *name;
    t_mgraphics_drawfn fn;
    t_mgraphics_convertfn converter;
    kro_int argcount;
    kro_int autofill;
};

using G = t_jgraphics *;
using A = const double *;

// In each row argcount has to cover the highest a[] index the lambda reads. Positions convert with
// H and V, lengths and offsets with S, which scales without moving the origin. Scale factors,
// rotation and colours have no converter and arrive as sent.
const t_entry k_entries[] = {
    {"new_path", [](G g, A) { jgraphics_new_path(g); }, nullptr, 0, 0},
    {"close_path", [](G g, A) { jgraphics_close_path(g); }, nullptr, 0, 0},
    {"path_roundcorners", [](G g, A a) { jgraphics_path_roundcorners(g, a[0]); }, convert<'S'>, 1, 0},
    {"arc", [](G g, A a) { jgraphics_arc(g, a[0], a[1], a[2], a[3], a[4]); }, convert<'H', 'V', 'S'>, 5, 0},
    {"ovalarc", [](G g, A a) { jgraphics_ovalarc(g, a[0], a[1], a[2], a[3], a[4], a[5]); },
     convert<'H', 'V', 'S', 'S'>, 6, 0},
    {"arc_negative", [](G g, A a) { jgraphics_arc_negative(g, a[0], a[1], a[2], a[3], a[4]); },
     convert<'H', 'V', 'S'>, 5, 0},
    {"curve_to", [](G g, A a) { jgraphics_curve_to(g, a[0], a[1], a[2], a[3], a[4], a[5]); },
     convert<'H', 'V', 'H', 'V', 'H', 'V'>, 6, 0},
    {"rel_curve_to", [](G g, A a) { jgraphics_rel_curve_to(g, a[0], a[1], a[2], a[3], a[4], a[5]); },
     convert<'S', 'S', 'S', 'S', 'S', 'S'>, 6, 0},
    {"line_to", [](G g, A a) { jgraphics_line_to(g, a[0], a[1]); }, convert<'H', 'V'>, 2, 0},
    {"rel_line_to", [](G g, A a) { jgraphics_rel_line_to(g, a[0], a[1]); }, convert<'S', 'S'>, 2, 0},
    {"move_to", [](G g, A a) { jgraphics_move_to(g, a[0], a[1]); }, convert<'H', 'V'>, 2, 0},
    {"rel_move_to", [](G g, A a) { jgraphics_rel_move_to(g, a[0], a[1]); }, convert<'S', 'S'>, 2, 0},
    {"rectangle", [](G g, A a) { jgraphics_rectangle(g, a[0], a[1], a[2], a[3]); }, convert<'H', 'V', 'S', 'S'>, 4, 1},
    {"oval", [](G g, A a) { jgraphics_oval(g, a[0], a[1], a[2], a[3]); }, convert<'H', 'V', 'S', 'S'>, 4, 1},
    {"rectangle_rounded", [](G g, A a) { jgraphics_rectangle_rounded(g, a[0], a[1], a[2], a[3], a[4], a[5]); },
     convert<'H', 'V', 'S', 'S', 'S', 'S'>, 6, 1},
    {"ellipse", [](G g, A a) { jgraphics_ellipse(g, a[0], a[1], a[2], a[3]); }, convert<'H', 'V', 'S', 'S'>, 4, 1},
    {"translate", [](G g, A a) { jgraphics_translate(g, a[0], a[1]); }, convert<'S', 'S'>, 2, 0},
    {"scale", [](G g, A a) { jgraphics_scale(g, a[0], a[1]); }, nullptr, 2, 0},
    {"rotate", [](G g, A a) { jgraphics_rotate(g, a[0]); }, nullptr, 1, 0},
    {"save", [](G g, A) { jgraphics_save(g); }, nullptr, 0, 0},
    {"restore", [](G g, A) { jgraphics_restore(g); }, nullptr, 0, 0},
    {"push_group", [](G g, A) { jgraphics_push_group(g); }, nullptr, 0, 0},
    {"pop_group_to_source", [](G g, A) { jgraphics_pop_group_to_source(g); }, nullptr, 0, 0},
    {"set_source_rgba", [](G g, A a) { jgraphics_set_source_rgba(g, a[0], a[1], a[2], a[3]); }, nullptr, 4, 0},
    {"set_source_rgb", [](G g, A a) { jgraphics_set_source_rgb(g, a[0], a[1], a[2]); }, nullptr, 3, 0},
    {"scale_source_rgba", [](G g, A a) { jgraphics_scale_source_rgba(g, a[0], a[1], a[2], a[3]); }, nullptr, 4, 0},
    {"translate_source_rgba", [](G g, A a) { jgraphics_translate_source_rgba(g, a[0], a[1], a[2], a[3]); }, nullptr,
     4, 0},
    {"set_line_width", [](G g, A a) { jgraphics_set_line_width(g, a[0]); }, convert<'S'>, 1, 0},
    {"fill", [](G g, A) { jgraphics_fill(g); }, nullptr, 0, 0},
    {"fill_preserve", [](G g, A) { jgraphics_fill_preserve(g); }, nullptr, 0, 0},
    {"paint", [](G g, A) { jgraphics_paint(g); }, nullptr, 0, 0},
    {"paint_with_alpha", [](G g, A a) { jgraphics_paint_with_alpha(g, a[0]); }, nullptr, 1, 0},
    {"stroke", [](G g, A) { jgraphics_stroke(g); }, nullptr, 0, 0},
    {"stroke_preserve", [](G g, A) { jgraphics_stroke_preserve(g); }, nullptr, 0, 0},
};

const t_jgraphics_method_info *find_method(t_symbol *s)
{
    if (!s_jgraphics_methods)
        return nullptr;
    // Comparing pointers is enough because stored names come from gensym, which gives one symbol
    // per spelling. With two rows of one name the earlier wins. The returned pointer holds only
    // until the table grows, since push_back may move the rows.
    for (auto &m : *s_jgraphics_methods)
        if (m.name == s)
            return &m;
    return nullptr;
}

// Hands the sender a new atom array of the values (owned by the sender).
void give_floats(t_atom *rv, const double *values, int count)
{
    t_atom atoms[4];
    for (int i = 0; i < count; i++)
        atom_setfloat(&atoms[i], float(values[i]));
    // Without a return slot no atomarray is made, so none is left without an owner.
    if (rv)
        atom_setobj(rv, atomarray_new(count, atoms));
}

// The point (x, y) as the queries answer it: relative when relative_coords is on.
void point_out(const t_mgraphics *x, double *px, double *py)
{
    if (!x->m_relative_coords)
        return;
    *px = h_from_pixels(x, *px);
    *py = v_from_pixels(x, *py);
}

// Queries read their input point as drawing messages do: relative when relative_coords is on.
void point_in(const t_mgraphics *x, kro_int ac, const t_atom *av, double *px, double *py)
{
    *px = ac > 0 ? atom_getfloat(&av[0]) : 0;
    *py = ac > 1 ? atom_getfloat(&av[1]) : 0;
    // Conversion follows the defaults, so a missing coordinate means 0 in the sender's units: the
    // left or top edge in pixels, the centre in relative mode.
    if (x->m_relative_coords) {
        *px = to_pixels(x, 'H', *px);
        *py = to_pixels(x, 'V', *py);
    }
}

kro_int get_current_point(t_mgraphics *x, t_symbol *, kro_int, t_atom *, t_atom *rv)
{
    // Without a context the query still answers, from pixel 0, 0; in relative mode at size 200 by
    // 100 that reads -2, 1.
    double p[2] = {0, 0};
    if (x->m_jgraphics)
        jgraphics_get_current_point(x->m_jgraphics, &p[0], &p[1]);
    point_out(x, &p[0], &p[1]);
    give_floats(rv, p, 2);
    return 0;
}

// A point given in the patcher's units, mapped by convert on the context and
// answered in the same units.
kro_int convert_point(t_mgraphics *x, kro_int ac, t_atom *av, t_atom *rv,
                      void (*convert)(t_jgraphics *, double *, double *))
{
    double p[2];
    point_in(x, ac, av, &p[0], &p[1]);
    if (x->m_jgraphics)
        convert(x->m_jgraphics, &p[0], &p[1]);
    point_out(x, &p[0], &p[1]);
    give_floats(rv, p, 2);
    return 0;
}

kro_int user_to_device(t_mgraphics *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    return convert_point(x, ac, av, rv, jgraphics_user_to_device);
}

kro_int device_to_user(t_mgraphics *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    return convert_point(x, ac, av, rv, jgraphics_device_to_user);
}

kro_int fill_extents(t_mgraphics *x, t_symbol *, kro_int, t_atom *, t_atom *rv)
{
    double e[4] = {0, 0, 0, 0};
    if (x->m_jgraphics)
        jgraphics_fill_extents(x->m_jgraphics, &e[0], &e[1], &e[2], &e[3]);
    // The corners are converted one by one. Relative y grows upwards, so the smaller pixel y comes
    // back as the larger number: at height 100, 0 and 100 become 1 and -1.
    point_out(x, &e[0], &e[1]);
    point_out(x, &e[2], &e[3]);
    give_floats(rv, e, 4);
    return 0;
}

kro_int in_fill(t_mgraphics *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    if (ac < 2) {
        object_error(&x->m_ob, "mgraphics: in_fill needs x and y args");
        return -1;
    }
    // Only the result -1 tells of this failure; rv is left as it was and nothing is printed.
    if (!x->m_jgraphics)
        return -1;
    double px, py;
    point_in(x, ac, av, &px, &py);
    if (rv)
        atom_setlong(rv, jgraphics_in_fill(x->m_jgraphics, px, py) ? 1 : 0);
    return 0;
}

void mgraphics_init(t_mgraphics *x)
{
    // The reverse of the two values mgraphics_new sets; autofill and relative_coords keep what
    // they had.
    x->m_autosketch = 0;
    x->m_autopaint = 1;
}

mgraphicshooks_table s_hooks = {};  // the boxes', or none

void mgraphics_redraw(t_mgraphics *x)
{
    // Needs both an owner, given at creation, and an installed hook; with either null the message
    // has no effect.
    if (x->m_owner && s_hooks.redraw)
        s_hooks.redraw(x->m_owner);
}

void add_attributes(t_class *c)
{
    // Attributes are tied to byte offsets in t_mgraphics, so the type named here has to match the
    // field. The drawing messages depend on the jgraphics attribute, because creation leaves that
    // field null.
    t_symbol *l = _common_symbols->s_long;
    class_addattr(c, attr_offset_new("autosketch", l, 0, nullptr, nullptr, offsetof(t_mgraphics, m_autosketch)));
    class_addattr(c, attr_offset_new("autopaint", l, 0, nullptr, nullptr, offsetof(t_mgraphics, m_autopaint)));
    class_addattr(c, attr_offset_new("autofill", l, 0, nullptr, nullptr, offsetof(t_mgraphics, m_autofill)));
    class_addattr(c, attr_offset_new("relative_coords", l, 0, nullptr, nullptr,
                                     offsetof(t_mgraphics, m_relative_coords)));
    class_addattr(c, attr_offset_new("jgraphics", _common_symbols->s_object, 0, nullptr, nullptr,
                                     offsetof(t_mgraphics, m_jgraphics)));
    class_addattr(c, attr_offset_array_new("size", l, 2, 0, nullptr, nullptr, 0, offsetof(t_mgraphics, m_size)));
}

} // namespace

extern "C" {

void mgraphics_initclass(void)
{
    if (s_mgraphics_class)
        return;
    t_class *c = class_new("mgraphics", as_method(mgraphics_new), as_method(mgraphics_free),
                           kro_int(sizeof(t_mgraphics)), nullptr, A_GIMME, 0);
    if (!c)
        return;
    class_obexoffset_set(c, kro_int(offsetof(t_mgraphics, m_obex)));
    add_attributes(c);
    class_addmethod(c, as_method(mgraphics_init), "init", 0);
    // Has to exist before the loop, because mgraphics_add_jgraphics_method returns without adding
    // anything while the table is null.
    s_jgraphics_methods = new std::vector<t_jgraphics_method_info>;
    for (const t_entry &e : k_entries)
        mgraphics_add_jgraphics_method(c, e.fn, e.converter, nullptr, e.name, e.argcount, e.autofill);
    // The queries have their own functions and bypass the dispatcher's checks, so each one handles
    // a missing context itself.
    class_addmethod(c, as_method(get_current_point), "get_current_point", A_GIMMEBACK, 0);
    class_addmethod(c, as_method(user_to_device), "user_to_device", A_GIMMEBACK, 0);
    class_addmethod(c, as_method(device_to_user), "device_to_user", A_GIMMEBACK, 0);
    class_addmethod(c, as_method(in_fill), "in_fill", A_GIMMEBACK, 0);
    class_addmethod(c, as_method(fill_extents), "fill_extents", A_GIMMEBACK, 0);
    class_addmethod(c, as_method(mgraphics_redraw), "redraw", 0);
    class_register(_common_symbols->s_nobox, c);
    gensym("atomarray");
    s_mgraphics_class = c;
}

void *mgraphics_new(t_symbol *, kro_int ac, t_atom *av)
{
    mgraphics_initclass();
    auto *x = s_mgraphics_class ? static_cast<t_mgraphics *>(object_alloc(s_mgraphics_class)) : nullptr;
    if (!x)
        return nullptr;
    x->m_autosketch = 1;
    x->m_autopaint = 0;
    x->m_autofill = 0;
    x->m_relative_coords = 0;
    x->m_jgraphics = nullptr;
    // The tests run left to right, so av[0] is read only when an atom exists. An argument of
    // another type leaves the object without an owner.
    x->m_owner = ac > 0 && av && av[0].a_type == A_OBJ ? static_cast<t_object *>(atom_getobj(&av[0])) : nullptr;
    // Until a size is set, relative positions and distances all come out as pixel 0.
    x->m_size[0] = x->m_size[1] = 0;
    return x;
}

// Releases neither the owner nor the context; the object merely points to them.
void mgraphics_free(t_mgraphics *) {}

void mgraphics_add_jgraphics_method(t_class *c, t_mgraphics_drawfn fn, t_mgraphics_convertfn converter,
                                    t_mgraphics_handlerfn handler, const char *name, kro_int argcount,
                                    kro_int autofill)
{
    if (!c || !name || !s_jgraphics_methods)
        return;
    s_jgraphics_methods->push_back({gensym(name), fn, converter, handler, argcount, autofill});
    // Drawing messages share this one function and are told apart by selector, so the row and the
    // message must be added together.
    class_addmethod(c, as_method(mgraphics_call_jgraphics_method), name, A_GIMME, 0);
}

void mgraphics_call_jgraphics_method(t_mgraphics *x, t_symbol *s, kro_int ac, t_atom *av)
{
    const t_jgraphics_method_info *m = x ? find_method(s) : nullptr;
    if (!m)
        return;
    // Checked before av is read. Extra arguments are accepted, and table operations ignore them.
    if (ac < m->argcount) {
        object_error(&x->m_ob, "mgraphics: not enough arguments for %s", s->s_name);
        return;
    }
    if (!x->m_jgraphics) {
        object_error(&x->m_ob, "mgraphics: no jgraphics context");
        return;
    }
    if (m->handler) {
        m->handler(x, s, ac, av);
    } else {
        double args[6] = {0, 0, 0, 0, 0, 0};
        // The second bound keeps a row with a larger argcount from writing past the buffer. Values
        // pass through float, so operations see single precision numbers.
        for (kro_int i = 0; i < m->argcount && i < 6; i++)
            args[i] = double(float(atom_getfloat(&av[i])));
        // Converts in place, so it must precede the drawing call; rows without a converter get raw
        // numbers even in relative mode.
        if (x->m_relative_coords && m->converter)
            m->converter(x, args);
        if (m->fn)
            m->fn(x->m_jgraphics, args);
    }
    // Both the row and the object must ask for the fill: with autofill on, rectangle is filled at
    // once, while line_to leaves its path open to more segments.
    if (m->autofill && x->m_autofill)
        jgraphics_fill(x->m_jgraphics);
}

} // extern "C"

// Replaces the whole table, so an installed redraw does not survive a later table that leaves that
// member null.
void mgraphicshooks_install(const mgraphicshooks_table *table) { s_hooks = table ? *table : mgraphicshooks_table{}; }
