// accessors.cpp - the accessor families of patchers, boxes, patch cords,
// watchpoints, patcher views and text fields: one plain function per named
// attribute, reading and writing through the attribute kernel.
//
// Invariant: every accessor addresses its attribute by name only (no class
// check, no field access) except the few that the interface defines on box
// fields (hint, annotation, prototype name); so an attribute's own getter,
// setter, filters and "attr_modified" apply exactly as for a message. Null
// objects and missing attributes give 0 or null; multi-value functions give
// -1 for null needed pointers or a wrong value count, else the kernel's
// result. Values travel through 32-bit float atoms. Main thread only.

#include "kro/jpatcher_accessors.h"
#include "patcher/jbox_internal.h"

#include <cstring>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/objmethod.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jpatcher_internal.h"

// An attribute name interned once, on first use.
#define ASYM(text) ([] { static t_symbol *const s_sym = gensym(text); return s_sym; }())

//==============================================================================
// Kinds of value.

// A flag or 8-bit number: the signed 8-bit value widened.
static char get_flag(t_object *o, t_symbol *name) { return o ? char(object_attr_getchar(o, name)) : 0; }
// Only the low 8 bits are handed on, so -1 goes to the kernel as 255 and 256 as 0. Reading back
// through get_flag casts to char again, which turns 255 into -1. The object is not tested here,
// unlike in the getters: the kernel's result for it is the answer.
static kro_int set_flag(t_object *o, t_symbol *name, kro_int v) { return object_attr_setchar(o, name, v & 0xff); }
// A null object is answered with 0 before any kernel call, so a caller cannot tell it from an
// attribute whose value is 0.
static kro_int get_long(t_object *o, t_symbol *name) { return o ? object_attr_getlong(o, name) : 0; }
static kro_int set_long(t_object *o, t_symbol *name, kro_int v) { return object_attr_setlong(o, name, v); }
static t_symbol *get_sym(t_object *o, t_symbol *name) { return o ? object_attr_getsym(o, name) : nullptr; }
static kro_int set_sym(t_object *o, t_symbol *name, t_symbol *v) { return object_attr_setsym(o, name, v); }
static t_object *get_obj(t_object *o, t_symbol *name) { return o ? object_attr_getobj(o, name) : nullptr; }
// The value is read as a float and then widened, so the extra digits of the double are those of
// the float: 0.1 comes back as about 0.1000000015.
static double get_number(t_object *o, t_symbol *name) { return o ? double(object_attr_getfloat(o, name)) : 0.0; }
static kro_int set_number(t_object *o, t_symbol *name, double v)
{
    return object_attr_setfloat(o, name, kro_float(v));
}

// Reads exactly n values of the attribute into vals (n <= 4): the kernel's
// error unchanged, -1 for any other count, else 0. vals is untouched on failure.
static kro_int get_values(t_object *o, t_symbol *name, kro_int n, double *vals)
{
    // Tested before anything is read, so a call with a null pointer has no side effect. The count
    // is not tested: n must fit the four atoms of the local buffer, and the callers here pass 2 or
    // 4.
    if (!o || !name || !vals)
        return -1;
    t_atom local[4];
    // Both go in and come out: the call starts with the local buffer and its capacity, and returns
    // the real count and the address of the values, which may be a block other than local.
    kro_int ac = n;
    t_atom *av = local;
    kro_int err = object_attr_getvalueof(o, name, &ac, &av);
    // The count must match exactly. An attribute that answers 3 values to a request for 4 counts
    // as a failure, so a caller never sees a half-filled colour or rectangle.
    bool ok = err == KRO_ERR_NONE && ac == n && av;
    if (ok)
        for (kro_int i = 0; i < n; i++)
            vals[i] = double(atom_getfloat(&av[i]));
    // A block other than the local buffer belongs to this function once the call returns. It is
    // freed after the copy above, which still reads it, and before both returns below, so that the
    // error path releases it too.
    if (av && av != local)
        sysmem_freeptr(av);
    // The kernel's error goes first, so that -1 from here on means the read itself worked but gave
    // the wrong number of values.
    if (err != KRO_ERR_NONE)
        return err;
    return ok ? 0 : -1;
}

// Writes n values (n <= 4) as float atoms.
static kro_int set_values(t_object *o, t_symbol *name, kro_int n, const double *vals)
{
    // The same rule as in get_values: a null pointer gives -1 and the attribute is not touched.
    // The four atoms below bound n in the same way.
    if (!o || !name || !vals)
        return -1;
    t_atom av[4];
    for (kro_int i = 0; i < n; i++)
        atom_setfloat(&av[i], vals[i]);
    return object_attr_setvalueof(o, name, n, av);
}

// Reads into a local array first, so *c keeps its old colour when the read fails. The braces fill
// the struct in the order its fields are declared, which has to agree with the order set_color
// writes: red, green, blue, alpha.
static kro_int get_color(t_object *o, t_symbol *name, t_jrgba *c)
{
    double v[4];
    kro_int err = c ? get_values(o, name, 4, v) : -1;
    if (err == 0)
        *c = {v[0], v[1], v[2], v[3]};
    return err;
}

static kro_int set_color(t_object *o, t_symbol *name, const t_jrgba *c)
{
    // Has to come before the array below, which reads through c.
    if (!c)
        return -1;
    const double v[4] = {c->red, c->green, c->blue, c->alpha};
    return set_values(o, name, 4, v);
}

// The four values are a corner and a size, not two corners: a box at 10, 20 that is 100 wide and
// 50 high travels as 10 20 100 50. A null r gives -1 without reading the attribute.
static kro_int get_rect(t_object *o, t_symbol *name, t_rect *r)
{
    double v[4];
    kro_int err = r ? get_values(o, name, 4, v) : -1;
    if (err == 0)
        *r = {v[0], v[1], v[2], v[3]};
    return err;
}

static kro_int set_rect(t_object *o, t_symbol *name, const t_rect *r)
{
    if (!r)
        return -1;
    const double v[4] = {r->x, r->y, r->width, r->height};
    return set_values(o, name, 4, v);
}

// A pair: both outputs required unless optional, in which case each may be null.
static kro_int get_pair(t_object *o, t_symbol *name, double *a, double *b, bool optional)
{
    double v[2];
    // Decided before the read, so a required output that is missing costs no kernel call and
    // leaves the other output unchanged.
    if (!optional && (!a || !b))
        return -1;
    kro_int err = get_values(o, name, 2, v);
    if (err == 0) {
        // Reached with a null only for optional pairs. With both outputs null the attribute is
        // still read, and the result then tells only whether that worked.
        if (a)
            *a = v[0];
        if (b)
            *b = v[1];
    }
    return err;
}

static kro_int set_pair(t_object *o, t_symbol *name, double a, double b)
{
    const double v[2] = {a, b};
    return set_values(o, name, 2, v);
}

// The box's pair getters: two doubles through object_attr_getdouble_array.
static kro_int get_box_pair(t_object *box, t_symbol *name, double *a, double *b)
{
    double v[2];
    // The tests run left to right, so the kernel is called only with usable pointers. This call
    // answers a count instead of an error code, so each failure becomes -1; get_pair, in contrast,
    // hands on the kernel's error.
    if (!box || !a || !b || object_attr_getdouble_array(box, name, 2, v) != 2)
        return -1;
    *a = v[0];
    *b = v[1];
    return 0;
}

// Sets the presentation attribute first and, only when that worked, the patching one.
template <typename T>
static kro_int set_both(t_object *box, t_symbol *presentation, t_symbol *patching, const T *value,
                        kro_int (*setter)(t_object *, t_symbol *, const T *))
{
    // Each setter answers -1 for a null value, so nothing is set in that case. When the second set
    // fails, the first is not undone: the presentation attribute keeps the new value and the error
    // returned is that of the patching one.
    kro_int err = setter(box, presentation, value);
    return err != KRO_ERR_NONE ? err : setter(box, patching, value);
}

// The null test comes before the fields are read. Taking a pointer also gives set_pt the signature
// that set_both expects of a setter, as set_size and set_rect have.
static kro_int set_pt(t_object *o, t_symbol *name, const t_pt *p) { return p ? set_pair(o, name, p->x, p->y) : -1; }
static kro_int set_size(t_object *o, t_symbol *name, const t_size *s)
{
    return s ? set_pair(o, name, s->width, s->height) : -1;
}

//==============================================================================
// Families of one-value accessors, one line each.

#define FLAG_GET(fn, attr) \
    char fn(t_object *o) { return get_flag(o, ASYM(attr)); }
#define FLAG_SET(fn, attr) \
    kro_int fn(t_object *o, char c) { return set_flag(o, ASYM(attr), c); }
// The attribute's name is used twice, pasted into the function names and quoted as the text to
// look up: FLAG_RW(jbox, hidden) defines jbox_get_hidden and jbox_set_hidden on "hidden". Renaming
// the argument therefore changes the exported functions as well as the attribute. Where only one
// direction is wanted, or one is written by hand, the GET and SET forms are used alone.
#define FLAG_RW(prefix, attr) FLAG_GET(prefix##_get_##attr, #attr) FLAG_SET(prefix##_set_##attr, #attr)
#define SYM_GET(fn, attr) \
    t_symbol *fn(t_object *o) { return get_sym(o, ASYM(attr)); }
#define SYM_SET(fn, attr) \
    kro_int fn(t_object *o, t_symbol *s) { return set_sym(o, ASYM(attr), s); }
#define SYM_RW(prefix, attr) SYM_GET(prefix##_get_##attr, #attr) SYM_SET(prefix##_set_##attr, #attr)
#define OBJ_GET(fn, attr) \
    t_object *fn(t_object *o) { return get_obj(o, ASYM(attr)); }
#define LONG_GET(fn, attr) \
    kro_int fn(t_object *o) { return get_long(o, ASYM(attr)); }
// Each function has its own ASYM, so getter and setter intern the name separately, but gensym
// gives both the same symbol.
#define COLOR_RW(prefix, attr)                                                                        \
    kro_int prefix##_get_##attr(t_object *o, t_jrgba *c) { return get_color(o, ASYM(#attr), c); }     \
    kro_int prefix##_set_##attr(t_object *o, const t_jrgba *c) { return set_color(o, ASYM(#attr), c); }
#define RECT_RW(prefix, attr)                                                                      \
    kro_int prefix##_get_##attr(t_object *o, t_rect *r) { return get_rect(o, ASYM(#attr), r); }    \
    kro_int prefix##_set_##attr(t_object *o, const t_rect *r) { return set_rect(o, ASYM(#attr), r); }

extern "C" {

//==============================================================================
// Patcher.

kro_int jpatcher_is_patcher(void *p)
{
    // Comparing pointers is enough because gensym gives one symbol per text. The match is on the
    // exact class name, and the null test keeps object_classname from being asked about a null
    // pointer.
    return p && object_classname(p) == ASYM("jpatcher") ? 1 : 0;
}

OBJ_GET(jpatcher_get_box, "box")
FLAG_GET(jpatcher_get_noedit, "noedit")
OBJ_GET(jpatcher_get_collective, "collective")
FLAG_GET(jpatcher_get_cansave, "cansave")
LONG_GET(jpatcher_get_count, "count")
FLAG_RW(jpatcher, locked)
FLAG_RW(jpatcher, presentation)
OBJ_GET(jpatcher_get_firstobject, "firstobject")
OBJ_GET(jpatcher_get_lastobject, "lastobject")
OBJ_GET(jpatcher_get_firstline, "firstline")
OBJ_GET(jpatcher_get_firstview, "firstview")
SYM_RW(jpatcher, title)
SYM_RW(jpatcher, name)
SYM_GET(jpatcher_get_filepath, "filepath")
SYM_GET(jpatcher_get_filename, "filename")
FLAG_RW(jpatcher, dirty)
FLAG_RW(jpatcher, bglocked)
FLAG_RW(jpatcher, bghidden)
FLAG_RW(jpatcher, fghidden)
COLOR_RW(jpatcher, bgcolor)
OBJ_GET(jpatcher_get_controller, "controller")
OBJ_GET(jpatcher_get_toppatcher, "toppatcher")
RECT_RW(jpatcher, rect)
RECT_RW(jpatcher, defrect)
SYM_GET(jpatcher_get_default_fontname, "default_fontname")
LONG_GET(jpatcher_get_default_fontface, "default_fontface")
FLAG_RW(jpatcher, imprint)

kro_int jpatcher_get_editing_bgcolor(t_object *p, t_jrgba *c) { return get_color(p, ASYM("editing_bgcolor"), c); }

// Either output may be null for a caller that wants one direction only, which the patch cord's end
// points below do not allow.
kro_int jpatcher_get_gridsize(t_object *p, double *x, double *y)
{
    return p ? get_pair(p, ASYM("gridsize"), x, y, true) : -1;
}

kro_int jpatcher_set_gridsize(t_object *p, double x, double y)
{
    return p ? set_pair(p, ASYM("gridsize"), x, y) : -1;
}

// Goes straight to the patcher function instead of through an attribute, and passes a null p on to
// it.
t_object *jpatcher_get_parentpatcher(t_object *p)
{
    return reinterpret_cast<t_object *>(jpatcher_getparentpatcher(reinterpret_cast<t_jpatcher *>(p)));
}

// "kroclass" and "parentclass" are object attributes that answer a symbol.
t_symbol *jpatcher_get_kroclass(t_object *p) { return reinterpret_cast<t_symbol *>(get_obj(p, ASYM("kroclass"))); }
t_symbol *jpatcher_get_parentclass(t_object *p)
{
    return reinterpret_cast<t_symbol *>(get_obj(p, ASYM("parentclass")));
}

// The default font size as read (double precision of the field).
double jpatcher_get_default_fontsize(t_object *p)
{
    double v = 0.0;
    // Fewer than one value read puts v back to 0, whatever the call may have left in it. A null p
    // skips the read and keeps the initial 0.
    if (p && object_attr_getdouble_array(p, ASYM("default_fontsize"), 1, &v) < 1)
        v = 0.0;
    return v;
}

// Read as an 8-bit number although the result is wider, so the answer lies between -128 and 127.
kro_int jpatcher_get_fileversion(t_object *p) { return get_flag(p, ASYM("fileversion")); }
kro_int jpatcher_get_currentfileversion(void) { return 1; }

//==============================================================================
// Box.

kro_int jbox_get_rect_for_sym(t_object *box, t_symbol *which, t_rect *r) { return get_rect(box, which, r); }
// The caller's symbol is used as it is. It may name any attribute that takes four numbers, and
// nothing here limits it to the two box rectangles.
kro_int jbox_set_rect_for_sym(t_object *box, t_symbol *which, const t_rect *r) { return set_rect(box, which, r); }

// The view's presentation flag chooses the rectangle. A null view reads as flag 0 and so selects
// the patching rectangle.
static t_symbol *rect_for_view(t_object *view)
{
    return patcherview_get_presentation(view) ? _common_symbols->s_presentation_rect
                                              : _common_symbols->s_patching_rect;
}

// The view is asked again on each call, so a get and a later set address different rectangles when
// its presentation flag changes between them.
kro_int jbox_get_rect_for_view(t_object *box, t_object *view, t_rect *r) { return get_rect(box, rect_for_view(view), r); }
kro_int jbox_set_rect_for_view(t_object *box, t_object *view, const t_rect *r)
{
    return set_rect(box, rect_for_view(view), r);
}

// After success both rectangles hold the same values. To move the box in one mode only, use one of
// the two pairs that follow.
kro_int jbox_set_rect(t_object *box, const t_rect *r)
{
    return set_both(box, _common_symbols->s_presentation_rect, _common_symbols->s_patching_rect, r, set_rect);
}

RECT_RW(jbox, patching_rect)
RECT_RW(jbox, presentation_rect)

kro_int jbox_set_position(t_object *box, const t_pt *pos)
{
    return set_both(box, ASYM("presentation_position"), ASYM("patching_position"), pos, set_pt);
}
kro_int jbox_get_patching_position(t_object *box, t_pt *pos)
{
    // The test on pos is needed here: with a null pos, the address of its second field would not
    // be null, and the checks in get_box_pair would miss it. The other box getters for points and
    // sizes test for the same reason.
    return pos ? get_box_pair(box, ASYM("patching_position"), &pos->x, &pos->y) : -1;
}
kro_int jbox_set_patching_position(t_object *box, const t_pt *pos) { return set_pt(box, ASYM("patching_position"), pos); }
kro_int jbox_get_presentation_position(t_object *box, t_pt *pos)
{
    return pos ? get_box_pair(box, ASYM("presentation_position"), &pos->x, &pos->y) : -1;
}
kro_int jbox_set_presentation_position(t_object *box, const t_pt *pos)
{
    return set_pt(box, ASYM("presentation_position"), pos);
}

// Leaves the position attributes alone, where jbox_set_rect writes position and size together.
kro_int jbox_set_size(t_object *box, const t_size *size)
{
    return set_both(box, ASYM("presentation_size"), ASYM("patching_size"), size, set_size);
}
kro_int jbox_get_patching_size(t_object *box, t_size *size)
{
    return size ? get_box_pair(box, ASYM("patching_size"), &size->width, &size->height) : -1;
}
kro_int jbox_set_patching_size(t_object *box, const t_size *size) { return set_size(box, ASYM("patching_size"), size); }
kro_int jbox_get_presentation_size(t_object *box, t_size *size)
{
    return size ? get_box_pair(box, ASYM("presentation_size"), &size->width, &size->height) : -1;
}
kro_int jbox_set_presentation_size(t_object *box, const t_size *size)
{
    return set_size(box, ASYM("presentation_size"), size);
}

// Read as a symbol attribute here, while the patcher's attribute of the same name is read as an
// object and cast.
SYM_GET(jbox_get_kroclass, "kroclass")
OBJ_GET(jbox_get_object, "object")
OBJ_GET(jbox_get_patcher, "patcher")
FLAG_RW(jbox, hidden)
SYM_RW(jbox, fontname)
double jbox_get_fontsize(t_object *box) { return get_number(box, ASYM("fontsize")); }
// The size is narrowed to a float before it is stored, so a size such as 12.1 is rounded, while
// 12.5 is kept exactly.
kro_int jbox_set_fontsize(t_object *box, double size) { return set_number(box, ASYM("fontsize"), size); }
COLOR_RW(jbox, color)
SYM_RW(jbox, hint)
FLAG_RW(jbox, hinttrack)
OBJ_GET(jbox_get_nextobject, "nextobject")
OBJ_GET(jbox_get_prevobject, "prevobject")
// The scripting name; an object without one answers the empty symbol, which
// the kernel's box-name query hands on (null only for a null object).
t_symbol *jbox_get_varname(t_object *b)
{
    t_symbol *name = get_sym(b, ASYM("varname"));
    return b && !name ? _common_symbols->s_empty : name;
}
// Only the setter comes from the macro, because the getter above replaces a missing name by the
// empty symbol.
SYM_SET(jbox_set_varname, "varname")
SYM_GET(jbox_get_id, "id")
FLAG_GET(jbox_get_canhilite, "canhilite")
FLAG_RW(jbox, background)
FLAG_RW(jbox, ignoreclick)
FLAG_GET(jbox_get_drawfirstin, "drawfirstin")
FLAG_RW(jbox, outline)
FLAG_GET(jbox_get_growy, "growy")
FLAG_GET(jbox_get_growboth, "growboth")
FLAG_GET(jbox_get_nogrow, "nogrow")
FLAG_GET(jbox_get_drawinlast, "drawinlast")
FLAG_RW(jbox, mousedragdelta)
OBJ_GET(jbox_get_textfield, "textfield")
FLAG_RW(jbox, presentation)

// Texts kept by the box itself (sysmem blocks it owns).
static const char *box_text(const char *text) { return text ? text : ""; }

// The new block is filled before the old one is freed, so text may point into the text being
// replaced, as when a box is given its own hint back. A null text frees the old block and leaves
// the field null; an empty text is stored as a block of one byte. The getters answer "" for both.
static void store_box_text(char **field, const char *text)
{
    char *copy = nullptr;
    if (text) {
        // One more than the length, for the closing zero: "abc" takes 4 bytes, and the copy below
        // includes the zero.
        size_t n = std::strlen(text) + 1;
        copy = static_cast<char *>(sysmem_newptr(kro_int(n)));
        if (!copy)
            return;  // out of memory: the old text stays
        std::memcpy(copy, text, n);
    }
    if (*field)
        sysmem_freeptr(*field);
    *field = copy;
}

// The pointer is the box's own block, or a constant "" when there is none. The caller must not
// free it, and it is good only until the hint is next set.
const char *jbox_get_hintstring(t_object *box)
{
    return box_text(box ? reinterpret_cast<t_jbox *>(box)->hint : nullptr);
}
// Writes the field directly, so no attribute setter runs from here, unlike with jbox_set_hint. A
// null s removes the text.
void jbox_set_hintstring(t_object *box, const char *s)
{
    if (box)
        store_box_text(&reinterpret_cast<t_jbox *>(box)->hint, s);
}
// The same terms as for the hint: the box keeps ownership, and the next jbox_set_annotation ends
// the pointer's life.
const char *jbox_get_annotation(t_object *box)
{
    return box_text(box ? reinterpret_cast<t_jbox *>(box)->annotation : nullptr);
}
void jbox_set_annotation(t_object *box, const char *s)
{
    if (box)
        store_box_text(&reinterpret_cast<t_jbox *>(box)->annotation, s);
}

t_symbol *jbox_get_prototypename(t_object *b) { return b ? reinterpret_cast<t_jbox *>(b)->prototypename : nullptr; }
// The symbol is stored as a bare pointer with nothing freed, as symbols are shared and not owned
// by the box. A null name clears the field.
void jbox_set_prototypename(t_object *b, t_symbol *name)
{
    if (b)
        reinterpret_cast<t_jbox *>(b)->prototypename = name;
}

kro_int jbox_get_understanding(t_object *b, t_symbol *selector)
{
    if (!b || !selector)
        return 0;
    t_atom arg, rv;
    atom_setsym(&arg, selector);
    // Set beforehand so that the answer is 0 when the call leaves rv unwritten, for example
    // because the box has no such method.
    atom_setlong(&rv, 0);
    object_method_typed(b, _common_symbols->s_understands, 1, &arg, &rv);
    return atom_getlong(&rv);
}

kro_int jbox_get_autocompletion(t_object *b)
{
    // The preference is asked first: while it is off, each box answers 0 and its method is not
    // called.
    if (!b || !preferences_getchar(ASYM("autocompletion")))
        return 0;
    // Looked up before the call below, so that the message goes only to a box that has a method
    // for it.
    if (!jbox_findmethod(b, ASYM("autocompletion")))
        return 0;
    // The method fills a pointer to the provider (the box is the receiver:
    // passing the box as well made it write into the box), which a 32-bit
    // long cannot carry: the answer says whether there is one.
    t_object *provider = nullptr;
    object_method(b, ASYM("autocompletion"), &provider);
    return provider ? 1 : 0;
}

//==============================================================================
// Patch cord and watchpoint.

kro_int jpatchline_get_startpoint(t_object *l, double *x, double *y)
{
    // Both coordinates are required: a null x or y gives -1 and neither is written.
    return l ? get_pair(l, ASYM("startpoint"), x, y, false) : -1;
}
kro_int jpatchline_get_endpoint(t_object *l, double *x, double *y)
{
    return l ? get_pair(l, ASYM("endpoint"), x, y, false) : -1;
}
LONG_GET(jpatchline_get_nummidpoints, "nummidpoints")
FLAG_GET(jpatchline_get_pending, "pending")
FLAG_RW(jpatchline, hidden)
COLOR_RW(jpatchline, color)
kro_int jpatchline_get_straightthresh(t_object *l) { return get_flag(l, ASYM("straightthresh")); }
// The threshold passes through set_flag, so only its low 8 bits count: 300 is handed on as 44, and
// 200 reads back as -56.
kro_int jpatchline_set_straightthresh(t_object *l, kro_int v) { return set_flag(l, ASYM("straightthresh"), v); }
FLAG_RW(jpatchline, straightstart)
FLAG_RW(jpatchline, straightend)
OBJ_GET(jpatchline_get_nextline, "nextline")
OBJ_GET(jpatchline_get_wiretap, "wiretap")
LONG_GET(wiretap_get_id, "id")
LONG_GET(wiretap_get_flags, "flags")
kro_int wiretap_set_flags(t_object *w, kro_int flags) { return set_long(w, ASYM("flags"), flags); }

//==============================================================================
// Patcher view.

FLAG_RW(patcherview, presentation)
FLAG_SET(patcherview_set_visible, "visible")
kro_int patcherview_get_visible(t_object *view)
{
    // Read as a long and reduced to 0 or 1, so any value other than zero counts as visible. The
    // getters made by FLAG_GET hand the 8-bit value on as it is.
    return view ? object_attr_getlong(view, ASYM("visible")) != 0 : 0;
}
RECT_RW(patcherview, rect)
FLAG_RW(patcherview, locked)
double patcherview_get_zoomfactor(t_object *pv) { return get_number(pv, ASYM("zoomfactor")); }
// The factor is stored as a float: 1.1 becomes about 1.10000002, so compare what is read back with
// a tolerance.
kro_int patcherview_set_zoomfactor(t_object *pv, double z) { return set_number(pv, ASYM("zoomfactor"), z); }
OBJ_GET(patcherview_get_nextview, "nextview")
OBJ_GET(patcherview_get_patcher, "patcher")

//==============================================================================
// Text field.

OBJ_GET(textfield_get_owner, "owner")
COLOR_RW(textfield, textcolor)
COLOR_RW(textfield, bgcolor)

kro_int textfield_get_textmargins(t_object *tf, double *left, double *top, double *right, double *bottom)
{
    double v[4];
    kro_int err = get_values(tf, ASYM("textmargins"), 4, v);
    // The same order as in textfield_set_textmargins; the two must stay in step. Each pointer may
    // be null for a margin the caller does not need.
    double *out[4] = {left, top, right, bottom};
    // The error is part of the loop's condition because v is filled only on success. On failure no
    // output is written.
    for (int i = 0; err == 0 && i < 4; i++)
        if (out[i])
            *out[i] = v[i];
    return err;
}

kro_int textfield_set_textmargins(t_object *tf, double left, double top, double right, double bottom)
{
    const double v[4] = {left, top, right, bottom};
    return set_values(tf, ASYM("textmargins"), 4, v);
}

// The character is passed on without being reduced to 0 or 1, so a setter given 2 hands on 2.
FLAG_RW(textfield, editonclick)
FLAG_RW(textfield, selectallonedit)
FLAG_RW(textfield, noactivate)
FLAG_RW(textfield, readonly)
FLAG_RW(textfield, wordwrap)
FLAG_RW(textfield, useellipsis)
FLAG_RW(textfield, autoscroll)
FLAG_RW(textfield, wantsreturn)
FLAG_RW(textfield, wantstab)
FLAG_RW(textfield, underline)
FLAG_RW(textfield, autofixwidth)
SYM_RW(textfield, emptytext)

//==============================================================================
// Generic.

kro_int object_attr_getcolor(t_object *b, t_symbol *attrname, t_jrgba *c) { return get_color(b, attrname, c); }
// These generic forms share the helpers of the named accessors, so null pointers and wrong counts
// give the same answers; only the attribute's name comes from the caller.
kro_int object_attr_setcolor(t_object *b, t_symbol *attrname, const t_jrgba *c) { return set_color(b, attrname, c); }
kro_int object_attr_get_rect(t_object *o, t_symbol *name, t_rect *r) { return get_rect(o, name, r); }
kro_int object_attr_set_rect(t_object *o, t_symbol *name, const t_rect *r) { return set_rect(o, name, r); }
kro_int object_attr_getpt(t_object *o, t_symbol *name, t_pt *pt)
{
    // Reads through atoms, so the kernel's own error can come back, where the box's position
    // getters answer -1 for each failure. As there, pt is tested before the addresses of its
    // fields are taken.
    return pt ? get_pair(o, name, &pt->x, &pt->y, false) : -1;
}
kro_int object_attr_setpt(t_object *o, t_symbol *name, const t_pt *pt) { return set_pt(o, name, pt); }
kro_int object_attr_getsize(t_object *o, t_symbol *name, t_size *size)
{
    return size ? get_pair(o, name, &size->width, &size->height, false) : -1;
}
// Width goes first, then height, the order in which object_attr_getsize reads them back.
kro_int object_attr_setsize(t_object *o, t_symbol *name, const t_size *size) { return set_size(o, name, size); }

} // extern "C"
