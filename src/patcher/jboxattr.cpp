// jboxattr.cpp - jbox_initclass and what it gives every box class: the box
// attributes (rectangles, font, colour, flags, names) with their setters and
// getters, and the box methods.
//
// Invariant: every setter either changes the box and announces the change to
// the patcher (a box notification named after it) or returns -1 and leaves the
// box as it was. Values pass from atoms through single precision. Attributes
// are described by one table, their metadata by a compact text per row.
// Main thread only.

#include "patcher/jbox_internal.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jpatcherdoc.h"
#include "kro/dispatch.h"
#include "kro/kutils.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/textfield.h"
#include "kernel/outlet_record.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/textfield_internal.h"
#include "obex/class_internal.h"
#include "patcher/jpatcherdoc_internal.h"

using kro_native::as_method;

#define SYM(name) (_common_symbols->s_##name)

namespace {

using t_getter = kro_int (*)(t_jbox *b, t_object *attr, kro_int *ac, t_atom **av);
using t_setter = kro_int (*)(t_jbox *b, t_object *attr, kro_int ac, t_atom *av);

// Access flags of the attribute table.
enum : kro_int {
    ACC_ALL = 0,          // readable and settable by code and the user
    ACC_READONLY = 0x202, // read-only
    ACC_SETONLY = 0x101,  // settable only
    ACC_CODEONLY = 0x300  // hidden from the user
};

// One box attribute. kind: 'c' char, 'l' long, 'd' float64, 's' symbol,
// 'o' object, '2' / '4' float64 arrays, 'S' symbol array.
struct box_attr {
    const char *name;   // attribute name
    char kind;          // value kind (above)
    kro_int access;     // ACC_...
    kro_int offset;     // byte offset of the value in t_jbox, -1 when the value lives nowhere
    t_getter get;       // getter, or null for the default offset getter
    t_setter set;       // setter, or null for the default offset setter
    kro_int classflags; // added only when the class flags share a bit with this; 0 always
    const char *meta;   // attribute-attributes: "key" (long 1) or "key=value" entries split by '|'
};

} // namespace

//==============================================================================
// Helpers.

// Room for n atoms in the getter convention: the caller's array or a new one.
static kro_int getter_room(kro_int n, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    return atom_alloc_array(n, ac, av, &alloc);
}

static kro_int get_one(kro_int *ac, t_atom **av, void (*fill)(t_atom *, void *), void *value)
{
    kro_int err = getter_room(1, ac, av);
    if (err == KRO_ERR_NONE)
        fill(*av, value);
    return err;
}

static kro_int jboxattr_get_sym(kro_int *ac, t_atom **av, t_symbol *s)
{
    return get_one(ac, av, [](t_atom *a, void *v) { atom_setsym(a, static_cast<t_symbol *>(v)); }, s);
}

static kro_int jboxattr_get_obj(kro_int *ac, t_atom **av, void *o)
{
    return get_one(ac, av, [](t_atom *a, void *v) { atom_setobj(a, v); }, o);
}

static kro_int jboxattr_get_long(kro_int *ac, t_atom **av, kro_int n)
{
    kro_int err = getter_room(1, ac, av);
    if (err == KRO_ERR_NONE)
        atom_setlong(*av, n);
    return err;
}

// Replaces a box-owned text block with a copy of text (null clears it).
static void store_text(char **field, const char *text)
{
    if (*field)
        sysmem_freeptr(*field);
    *field = nullptr;
    if (!text)
        return;
    size_t n = std::strlen(text) + 1;
    *field = static_cast<char *>(sysmem_newptr(kro_int(n)));
    if (*field)
        std::memcpy(*field, text, n);
}

static t_symbol *text_symbol(const char *text) { return gensym(text ? text : ""); }

//==============================================================================
// Rectangles, positions and sizes.

// Replaces the values of a rectangle from index first on with the atoms, at
// most max of them, and sets it through jbox_setrect.
static kro_int set_rect_part(t_jbox *b, t_symbol *which, kro_int first, kro_int max, kro_int ac, t_atom *av)
{
    t_rect r{};
    if (jbox_getrect(b, which, &r) != 0)
        return -1;
    double *v[4] = {&r.x, &r.y, &r.width, &r.height};
    for (kro_int i = 0; i < ac && i < max && first + i < 4; i++)
        *v[first + i] = double(atom_getfloat(&av[i]));
    return jbox_setrect(b, which, r.x, r.y, r.width, r.height);
}

static kro_int set_patching_rect(t_jbox *b, t_object *, kro_int ac, t_atom *av)
{
    return set_rect_part(b, SYM(patching_rect), 0, 4, ac, av);
}
static kro_int set_presentation_rect(t_jbox *b, t_object *, kro_int ac, t_atom *av)
{
    return set_rect_part(b, SYM(presentation_rect), 0, 4, ac, av);
}
static kro_int jboxattr_set_rect(t_jbox *b, t_object *a, kro_int ac, t_atom *av)
{
    set_presentation_rect(b, a, ac, av);
    return set_patching_rect(b, a, ac, av);
}
static kro_int set_patching_position(t_jbox *b, t_object *, kro_int ac, t_atom *av)
{
    return set_rect_part(b, SYM(patching_rect), 0, 2, ac, av);
}
static kro_int set_presentation_position(t_jbox *b, t_object *, kro_int ac, t_atom *av)
{
    return set_rect_part(b, SYM(presentation_rect), 0, 2, ac, av);
}
static kro_int set_position(t_jbox *b, t_object *a, kro_int ac, t_atom *av)
{
    set_presentation_position(b, a, ac, av);
    return set_patching_position(b, a, ac, av);
}
static kro_int set_patching_size(t_jbox *b, t_object *, kro_int ac, t_atom *av)
{
    return ac == 2 ? set_rect_part(b, SYM(patching_rect), 2, 2, ac, av) : -1;
}
static kro_int set_presentation_size(t_jbox *b, t_object *, kro_int ac, t_atom *av)
{
    return ac == 2 ? set_rect_part(b, SYM(presentation_rect), 2, 2, ac, av) : -1;
}
static kro_int jboxattr_set_size(t_jbox *b, t_object *a, kro_int ac, t_atom *av)
{
    kro_int err = set_presentation_size(b, a, ac, av);
    return err == 0 ? set_patching_size(b, a, ac, av) : err;
}

// Setter of the read-only attributes: the attribute kernel calls setters
// whatever the access flags say, so these refuse by themselves.
static kro_int set_readonly(t_jbox *, t_object *, kro_int, t_atom *) { return -1; }

// Getter of the write-only attributes: no values.
static kro_int get_nothing(t_jbox *, t_object *, kro_int *ac, t_atom **)
{
    *ac = 0;
    return 0;
}

// count values of a rectangle from index first on, once the text sizing put
// off has run (the rectangle is then final).
static kro_int get_rect_part(t_jbox *b, t_symbol *which, kro_int first, kro_int count, kro_int *ac, t_atom **av)
{
    t_rect r{};
    if (jbox_getrect(b, which, &r) != 0)
        return -1;
    kro_int err = getter_room(count, ac, av);
    if (err != KRO_ERR_NONE)
        return err;
    const double v[4] = {r.x, r.y, r.width, r.height};
    for (kro_int i = 0; i < count; i++)
        atom_setfloat(&(*av)[i], v[first + i]);
    return KRO_ERR_NONE;
}

template <bool presentation, kro_int first, kro_int count>
static kro_int jboxattr_get_rect(t_jbox *b, t_object *, kro_int *ac, t_atom **av)
{
    return get_rect_part(b, presentation ? SYM(presentation_rect) : SYM(patching_rect), first, count, ac, av);
}

//==============================================================================
// Getters of values that live elsewhere.

static kro_int get_kroclass(t_jbox *b, t_object *, kro_int *ac, t_atom **av)
{
    return jboxattr_get_sym(ac, av, jbox_getclassname(b));
}
static kro_int get_object(t_jbox *b, t_object *, kro_int *ac, t_atom **av) { return jboxattr_get_obj(ac, av, jbox_getobject(b)); }
static kro_int get_krofilename(t_jbox *b, t_object *, kro_int *ac, t_atom **av)
{
    t_symbol *s = b->object ? jbox_getclassfilename(b) : nullptr;
    return jboxattr_get_sym(ac, av, s ? s : SYM(empty));
}
static kro_int get_description(t_jbox *b, t_object *, kro_int *ac, t_atom **av)
{
    return jboxattr_get_sym(ac, av, jbox_getdescription(b));
}
static kro_int get_numinlets(t_jbox *b, t_object *, kro_int *ac, t_atom **av) { return jboxattr_get_long(ac, av, jbox_numinlets(b)); }
static kro_int get_numoutlets(t_jbox *b, t_object *, kro_int *ac, t_atom **av)
{
    return jboxattr_get_long(ac, av, jbox_numoutlets(b));
}

// The box next to b in its patcher's list (toward the front when next).
static t_object *neighbour(t_jbox *b, bool next)
{
    void *o = nullptr;
    t_linklist *list = b->patcher ? b->patcher->boxes : nullptr;
    if (list)  // a box not (or no longer) listed has no neighbour
        next ? linklist_next(list, b, &o) : linklist_prev(list, b, &o);
    return static_cast<t_object *>(o);
}
static kro_int get_nextobject(t_jbox *b, t_object *, kro_int *ac, t_atom **av) { return jboxattr_get_obj(ac, av, neighbour(b, true)); }
static kro_int get_prevobject(t_jbox *b, t_object *, kro_int *ac, t_atom **av) { return jboxattr_get_obj(ac, av, neighbour(b, false)); }

static kro_int get_outlettype(t_jbox *b, t_object *, kro_int *ac, t_atom **av)
{
    kro_int n = jbox_numoutlets(b);
    if (n == 0) {
        *ac = 0;
        return 0;
    }
    kro_int err = getter_room(n, ac, av);
    if (err != KRO_ERR_NONE)
        return err;
    t_outlet *o = b->b_ob.o_outlet;
    for (kro_int i = 0; i < n && o; i++, o = o->o_next)
        atom_setsym(&(*av)[i], o->o_type ? o->o_type : SYM(empty));
    return 0;
}

static kro_int get_hint(t_jbox *b, t_object *, kro_int *ac, t_atom **av) { return jboxattr_get_sym(ac, av, text_symbol(b->hint)); }
static kro_int get_annotation(t_jbox *b, t_object *, kro_int *ac, t_atom **av)
{
    return jboxattr_get_sym(ac, av, text_symbol(b->annotation));
}

static kro_int get_textcolor(t_jbox *b, t_object *, kro_int *ac, t_atom **av)
{
    t_object *field = jbox_textfield(b);
    if (!field) {
        *ac = 0;
        return 0;
    }
    return object_attr_getvalueof(field, SYM(textcolor), ac, av);
}

// "textfield": the field, made now when it was put off (jbox_internal.h).
static kro_int get_textfield(t_jbox *b, t_object *, kro_int *ac, t_atom **av)
{
    return jboxattr_get_obj(ac, av, jbox_textfield(b));
}

//==============================================================================
// Setters of the flags and texts.

// The atom as a value for a flag; false when there is none.
static bool first_long(kro_int ac, t_atom *av, kro_int *v)
{
    if (ac < 1 || !av)
        return false;
    *v = atom_getlong(&av[0]);
    return true;
}

void jbox_sethidden(t_jbox *b, kro_int v)
{
    b->hidden = v ? 1 : 0;
    jbox_boxnotify(b, SYM(hidden));
}

void jbox_setignoreclick(t_jbox *b, kro_int v)
{
    b->ignoreclick = char(v);
    jbox_boxnotify(b, SYM(ignoreclick));
}

void jbox_setopaque(t_jbox *b, kro_int v)
{
    b->opaque = v ? 1 : 0;
    jbox_boxnotify(b, SYM(opaque));
}

void jbox_setuseimagebuffer(t_jbox *b, kro_int v)
{
    b->useimagebuffer = v ? 1 : 0;
    jbox_boxnotify(b, SYM(useimagebuffer));
}

void jbox_setbackground(t_jbox *b, kro_int v)
{
    if ((v != 0) == (b->background != 0))
        return;
    b->background = v ? 1 : 0;
    jbox_sendtoback(b);
    jbox_boxnotify(b, SYM(background));
}

void jbox_setpresentation(t_jbox *b, kro_int v)
{
    char on = v ? 1 : 0;
    if (on == b->presentation) {
        b->presentation = on;
        return;
    }
    jbox_textsize_resolve(b);
    b->presentation = on;
    if (on) {
        t_rect r = b->patching_rect;
        jbox_setrect(b, SYM(presentation_rect), r.x, r.y, r.width, r.height);
    } else {
        b->presentation_rect = t_rect{0, 0, 0, 0};
    }
    jbox_boxnotify(b, SYM(presentation));
}

// The setters that take one integer.
template <void (*store)(t_jbox *, kro_int), bool needs_value>
static kro_int jboxattr_set_flag(t_jbox *b, t_object *, kro_int ac, t_atom *av)
{
    kro_int v = 0;
    if (!first_long(ac, av, &v) && needs_value)
        return -1;
    store(b, v);
    return 0;
}

static kro_int set_hint(t_jbox *b, t_object *, kro_int ac, t_atom *av)
{
    t_symbol *s = ac > 0 ? atom_getsym(&av[0]) : nullptr;
    if (!s)
        return -1;
    store_text(&b->hint, s->s_name);
    return 0;
}

static kro_int set_annotation(t_jbox *b, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 1 || av[0].a_type != A_SYM || !av[0].a_w.w_sym)
        return -1;
    store_text(&b->annotation, av[0].a_w.w_sym->s_name);
    jbox_boxnotify(b, SYM(annotation));
    return 0;
}

static kro_int set_varname(t_jbox *b, t_object *, kro_int ac, t_atom *av)
{
    t_symbol *s = ac > 0 ? atom_getsym(&av[0]) : nullptr;
    return s ? jbox_setname(b, s) : -1;
}

//==============================================================================
// Font and colour.

// A font attribute changed: the font change re-measures a text box
// (jboxtext.cpp), and the box is repainted (its "paint" attribute-attribute
// makes jbox_notify do so).
static kro_int set_fontname(t_jbox *b, t_object *, kro_int ac, t_atom *av)
{
    t_symbol *s = ac > 0 ? atom_getsym(&av[0]) : nullptr;
    if (!s)
        return -1;
    jbox_setfontname(b, s);
    return 0;
}

static kro_int set_fontsize(t_jbox *b, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 1)
        return -1;
    jbox_setfontsize(b, double(atom_getfloat(&av[0])));
    return 0;
}

static kro_int set_fontface(t_jbox *b, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 1)
        return -1;
    kro_int face = b->fontface;
    if (av[0].a_type == A_LONG || av[0].a_type == A_FLOAT) {
        face = char(atom_getlong(&av[0]));
    } else if (av[0].a_type == A_SYM) {
        static const char *const faces[] = {"regular", "bold", "italic", "bold italic"};
        face = 0;
        for (int i = 1; i < 4; i++)
            if (av[0].a_w.w_sym == gensym(faces[i]))
                face = i;
    }
    jbox_setfontface(b, face);
    return 0;
}

static kro_int set_textcolor(t_jbox *b, t_object *, kro_int ac, t_atom *av)
{
    t_object *field = ac < 4 ? nullptr : jbox_textfield(b);
    if (!field)
        return -1;
    return object_attr_setvalueof(field, SYM(textcolor), ac, av);
}

// The sixteen box colours of an integer "color", red, green, blue over 255.
static const unsigned char s_palette[16][3] = {
    {255, 255, 255}, {204, 156, 97},  {255, 189, 156}, {204, 140, 140}, {255, 156, 156}, {255, 227, 23},
    {40, 204, 140},  {74, 156, 97},   {97, 156, 156},  {156, 179, 255}, {194, 181, 207}, {153, 153, 255},
    {102, 102, 204}, {153, 102, 153}, {255, 92, 174},  {255, 138, 215}};

void jbox_setcolor(t_jbox *b, const t_jrgba *c)
{
    if (!b || !c)
        return;
    b->color = *c;
    jbox_boxnotify(b, SYM(color));
}

static kro_int jboxattr_set_color(t_jbox *b, t_object *, kro_int ac, t_atom *av)
{
    t_jrgba c{};
    if (ac == 1) {
        kro_int i = atom_getlong(&av[0]);
        const unsigned char *e = s_palette[(i >= 0 && i < 16) ? i : 0];
        c = t_jrgba{e[0] / 255.0, e[1] / 255.0, e[2] / 255.0, 1.0};
    } else if (ac >= 3) {
        double alpha = ac >= 4 ? double(atom_getfloat(&av[3])) : 1.0;
        c = t_jrgba{double(atom_getfloat(&av[0])), double(atom_getfloat(&av[1])), double(atom_getfloat(&av[2])), alpha};
    } else {
        return -1;
    }
    jbox_setcolor(b, &c);
    return 0;
}

//==============================================================================
// Scripting names.

// The next candidate after last into out (a 512-byte candidate buffer): the
// text of last cut at its last "[" when it ends in "]", then "[n]". A base
// too long for the buffer is shortened so that the suffix always fits.
static void next_candidate(const char *last, kro_int n, char (&out)[512])
{
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "[%d]", int(n));
    size_t len = std::strlen(last);
    const char *open = std::strrchr(last, '[');
    if (len > 0 && last[len - 1] == ']' && open)
        len = size_t(open - last);
    const size_t room = sizeof out - 1 - std::strlen(suffix);
    if (len > room)
        len = room;
    std::snprintf(out, sizeof out, "%.*s%s", int(len), last, suffix);
}

// Where the last search for a free name ended: naming many boxes with one
// name (a script making copies of one box) resumes there instead of trying
// "[1]", "[2]", ... again, which every later box would find taken. It holds
// while no name has left any patcher since (s_names_released). Main thread.
struct NameSearch {
    t_jpatcher *patcher = nullptr;  // not owned
    t_symbol *asked = nullptr;      // the name asked for
    t_symbol *candidate = nullptr;  // the free name the search ended on
    kro_int n = 0;                  // the number of the next candidate after it
    unsigned long released = 0;     // s_names_released when it ended
};
static NameSearch s_last_search;
static unsigned long s_names_released = 0;

void jbox_namesreleased(void) { s_names_released++; }

kro_int jbox_setname(t_jbox *b, t_symbol *s)
{
    if (!b || !s)
        return -1;
    if (s == b->varname)
        return 0;
    t_symbol *candidate = s;
    kro_int n = 1;
    const NameSearch &last = s_last_search;
    if (b->patcher && last.patcher == b->patcher && last.asked == s && last.released == s_names_released)
        candidate = last.candidate, n = last.n;  // every candidate before it is still taken
    for (; b->patcher && s != SYM(empty); n++) {
        t_object *holder = jpatcher_getnamedbox(b->patcher, candidate);
        if (!holder)
            break;
        if (holder == reinterpret_cast<t_object *>(b))
            return 0;
        char text[512];
        next_candidate(candidate->s_name, n, text);
        candidate = gensym(text);
    }
    if (b->patcher && s != SYM(empty))
        s_last_search = {b->patcher, s, candidate, n, s_names_released};
    if (candidate != s)
        jbox_namechange(b, s, candidate);
    if (b->varname && b->varname != SYM(empty))
        jbox_boxnotify(b, SYM(varname_unset));
    b->varname = candidate;
    jbox_boxnotify(b, SYM(varname_set));
    return 0;
}

//==============================================================================
// The attribute table.

#define OFF(field) kro_int(offsetof(t_jbox, field))

static const box_attr s_attrs[] = {
    {"rect", '4', ACC_SETONLY, -1, get_nothing, jboxattr_set_rect, 0, ""},
    {"presentation_rect", '4', ACC_ALL, OFF(presentation_rect), jboxattr_get_rect<true, 0, 4>, set_presentation_rect, 0,
     "save|style=rect|label=Presentation Rectangle|category=Appearance|default=0. 0. 0. 0."},
    {"patching_rect", '4', ACC_ALL, OFF(patching_rect), jboxattr_get_rect<false, 0, 4>, set_patching_rect, 0,
     "save|style=rect|label=Patching Rectangle|category=Appearance"},
    {"position", '2', ACC_SETONLY, -1, get_nothing, set_position, 0, ""},
    {"presentation_position", '2', ACC_ALL, OFF(presentation_rect), jboxattr_get_rect<true, 0, 2>, set_presentation_position, 0,
     "alias=presentation_rect"},
    {"patching_position", '2', ACC_ALL, OFF(patching_rect), jboxattr_get_rect<false, 0, 2>, set_patching_position, 0, "alias=patching_rect"},
    {"size", '2', ACC_SETONLY, -1, get_nothing, jboxattr_set_size, 0, ""},
    {"presentation_size", '2', ACC_ALL, OFF(presentation_rect.width), jboxattr_get_rect<true, 2, 2>, set_presentation_size, 0,
     "alias=presentation_rect"},
    {"patching_size", '2', ACC_ALL, OFF(patching_rect.width), jboxattr_get_rect<false, 2, 2>, set_patching_size, 0,
     "alias=patching_rect|min=10. 10."},
    {"kroclass", 's', ACC_READONLY, -1, get_kroclass, nullptr, 0, "invisible"},
    {"object", 'o', ACC_READONLY, -1, get_object, nullptr, 0, "invisible"},
    {"patcher", 'o', ACC_READONLY, OFF(patcher), nullptr, nullptr, 0, "invisible"},
    {"hidden", 'c', ACC_ALL, OFF(hidden), nullptr, jboxattr_set_flag<jbox_sethidden, false>, 0,
     "save|style=onoff|label=Hide on Lock|category=Appearance|default=0"},
    {"fontname", 's', ACC_ALL, OFF(fontname), nullptr, set_fontname, JBOX_CLASS_TEXTFIELD | JBOX_CLASS_FONTATTR,
     "save|paint|style=font|label=Font Name|category=Font"},
    {"fontface", 'c', ACC_ALL, OFF(fontface), nullptr, set_fontface, JBOX_CLASS_TEXTFIELD | JBOX_CLASS_FONTATTR,
     "save|paint|style=enumindex|enumvals=regular bold italic \"bold italic\"|label=Font Style|category=Font|default=0"},
    {"fontsize", 'd', ACC_ALL, OFF(fontsize), nullptr, set_fontsize, JBOX_CLASS_TEXTFIELD | JBOX_CLASS_FONTATTR,
     "save|paint|style=enum|enumvals=8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72|label=Font Size|category=Font"},
    {"textcolor", '4', ACC_ALL, -1, get_textcolor, set_textcolor, JBOX_CLASS_TEXTFIELD | JBOX_CLASS_FONTATTR,
     "style=rgba|label=Text Color|category=Color|paint|save"},
    {"hint", 's', ACC_ALL, -1, get_hint, set_hint, 0, "style=text_onesymbol|label=Hint|category=Hint"},
    {"hinttrack", 'c', ACC_ALL, OFF(hinttrack), nullptr, nullptr, 0, "invisible"},
    {"color", '4', ACC_ALL, OFF(color), nullptr, jboxattr_set_color, JBOX_CLASS_COLOR, "save|style=rgba|label=Color|category=Color"},
    {"nextobject", 'o', ACC_READONLY, -1, get_nextobject, nullptr, 0, "invisible"},
    {"prevobject", 'o', ACC_READONLY, -1, get_prevobject, nullptr, 0, "invisible"},
    {"varname", 's', ACC_ALL, OFF(varname), nullptr, set_varname, 0,
     "style=text|label=Scripting Name|category=Hint|unique"},
    {"id", 's', ACC_READONLY, OFF(id), nullptr, nullptr, 0, "invisible|save|style=text|label=Object ID"},
    {"canhilite", 'c', ACC_READONLY, OFF(canhilite), nullptr, nullptr, 0, "invisible"},
    {"background", 'c', ACC_ALL, OFF(background), nullptr, jboxattr_set_flag<jbox_setbackground, false>, 0,
     "save|style=onoff|label=Include in Background|category=Appearance|default=0"},
    {"ignoreclick", 'c', ACC_ALL, OFF(ignoreclick), nullptr, jboxattr_set_flag<jbox_setignoreclick, false>, 0,
     "save|style=onoff|label=Ignore Click|category=Behavior|default=0"},
    {"krofilename", 's', ACC_READONLY, -1, get_krofilename, nullptr, 0, "invisible"},
    {"description", 's', ACC_READONLY, -1, get_description, nullptr, 0, "invisible"},
    {"drawfirstin", 'c', ACC_READONLY, OFF(drawfirstin), nullptr, nullptr, 0, "invisible"},
    {"growy", 'c', ACC_READONLY, OFF(growy), nullptr, nullptr, 0, "invisible"},
    {"growboth", 'c', ACC_READONLY, OFF(growboth), nullptr, nullptr, 0, "invisible"},
    {"nogrow", 'c', ACC_READONLY, OFF(nogrow), nullptr, nullptr, 0, "invisible"},
    {"drawinlast", 'c', ACC_READONLY, OFF(drawinlast), nullptr, nullptr, 0, "invisible"},
    {"mousedragdelta", 'c', ACC_CODEONLY, OFF(mousedragdelta), nullptr, nullptr, 0, "invisible"},
    {"textfield", 'o', ACC_READONLY, -1, get_textfield, nullptr, 0, "invisible"},
    {"opaque", 'c', ACC_ALL, OFF(opaque), nullptr, jboxattr_set_flag<jbox_setopaque, true>, 0, "invisible"},
    {"editactive", 'c', ACC_ALL, OFF(editactive), nullptr, nullptr, 0, "invisible|paint"},
    {"useimagebuffer", 'c', ACC_ALL, OFF(useimagebuffer), nullptr, jboxattr_set_flag<jbox_setuseimagebuffer, true>, 0,
     "invisible"},
    {"prototypename", 's', ACC_ALL, OFF(prototypename), nullptr, nullptr, 0, "invisible"},
    {"presentation", 'c', ACC_ALL, OFF(presentation), nullptr, jboxattr_set_flag<jbox_setpresentation, true>, 0,
     "save|style=onoff|label=Include in Presentation|category=Appearance|default=0"},
    {"annotation", 's', ACC_ALL, -1, get_annotation, set_annotation, 0,
     "style=text_onesymbol|label=Annotation|category=Hint"},
    {"numinlets", 'l', ACC_READONLY, -1, get_numinlets, nullptr, 0, "save|invisible"},
    {"numoutlets", 'l', ACC_READONLY, -1, get_numoutlets, nullptr, 0, "save|invisible"},
    {"outlettype", 'S', ACC_READONLY, -1, get_outlettype, nullptr, 0, "save|invisible"},
};

// The attributes the dictionary step of the attribute kernel must apply
// itself (jbox_new applies the others in its own order).
static bool kernel_applies(const char *name)
{
    static const char *const own[] = {"opaque", "editactive", "useimagebuffer", "prototypename"};
    for (const char *n : own)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

static t_symbol *kind_type(char kind)
{
    switch (kind) {
    case 'c': return SYM(char);
    case 'l': return SYM(long);
    case 'd':
    case '2':
    case '4': return SYM(float64);
    case 's':
    case 'S': return SYM(symbol);
    default: return SYM(object);
    }
}

// The attribute object of one row.
static t_object *make_attr(const box_attr &a)
{
    kro_int flags = a.access | (kernel_applies(a.name) ? 0 : ATTR_FLAG_BOXATTR);
    method get = a.get ? as_method(a.get) : nullptr;
    method set = a.set ? as_method(a.set) : a.access == ACC_READONLY ? as_method(set_readonly) : nullptr;
    kro_int offset = a.offset < 0 ? 0 : a.offset;
    kro_int count = a.kind == '2' ? 2 : a.kind == '4' ? 4 : a.kind == 'S' ? 256 : 1;
    if (count > 1)
        return attr_offset_array_new(a.name, kind_type(a.kind), count, flags, get, set, 0, offset);
    return attr_offset_new(a.name, kind_type(a.kind), flags, get, set, offset);
}

// The first length characters of text into out, cut to its size.
static void copy_cut(char *out, size_t size, const char *text, size_t length)
{
    if (length >= size)
        length = size - 1;
    std::memcpy(out, text, length);
    out[length] = 0;
}

// One attribute-attribute of a metadata text, read: its name, type and atoms.
struct meta_entry {
    t_symbol *key;
    t_symbol *type;
    std::vector<t_atom> atoms;
};

// The entry of one "key" (long 1) or "key=value" text; the entry "@FONTSIZES"
// stands for fontsizes when one is given. "label", "category", "style" and
// "alias" hold their value as one symbol; other values are parsed.
static meta_entry read_meta(const char *entry, size_t length, const char *fontsizes)
{
    if (fontsizes && length == 10 && std::strncmp(entry, "@FONTSIZES", 10) == 0) {
        entry = fontsizes;
        length = std::strlen(fontsizes);
    }
    char key[32], value[160];
    const char *eq = static_cast<const char *>(std::memchr(entry, '=', length));
    size_t keylen = eq ? size_t(eq - entry) : length;
    copy_cut(key, sizeof key, entry, keylen);
    meta_entry out{gensym(key), SYM(long), {}};
    t_atom a;
    if (!eq) {
        atom_setlong(&a, 1);
        out.atoms.push_back(a);
        return out;
    }
    copy_cut(value, sizeof value, eq + 1, length - keylen - 1);
    static const char *const symbolic[] = {"label", "category", "style", "alias"};
    for (const char *k : symbolic) {
        if (std::strcmp(k, key) == 0) {
            atom_setsym(&a, gensym(value));
            out.type = SYM(symbol);
            out.atoms.push_back(a);
            return out;
        }
    }
    out.type = SYM(atom);
    kro_int ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, value);
    if (av) {
        out.atoms.assign(av, av + ac);
        sysmem_freeptr(av);
    }
    return out;
}

// Every entry of a metadata text split by '|', in order.
static std::vector<meta_entry> read_metadata(const char *meta, const char *fontsizes)
{
    std::vector<meta_entry> out;
    for (const char *start = meta; *start;) {
        const char *bar = std::strchr(start, '|');
        size_t length = bar ? size_t(bar - start) : std::strlen(start);
        if (length > 0)
            out.push_back(read_meta(start, length, fontsizes));
        start += length + (bar ? 1 : 0);
    }
    return out;
}

static void add_entries(t_class *c, const char *name, const std::vector<meta_entry> &entries)
{
    for (const meta_entry &e : entries)
        class_attr_addattr_atoms(c, name, e.key->s_name, e.type, 0, kro_int(e.atoms.size()),
                                 const_cast<t_atom *>(e.atoms.data()));
}

void jbox_attr_addmetadata(t_class *c, const char *name, const char *meta, const char *fontsizes)
{
    add_entries(c, name, read_metadata(meta, fontsizes));
}

// The entries of every row's metadata text, then "jboxattr" 1: read once,
// as every box class adds the same.
static const std::vector<std::vector<meta_entry>> &row_metadata()
{
    static const std::vector<std::vector<meta_entry>> s_rows = [] {
        std::vector<std::vector<meta_entry>> rows;
        for (const box_attr &a : s_attrs) {
            rows.push_back(read_metadata(a.meta, nullptr));
            rows.back().push_back(read_meta("jboxattr", 8, nullptr));
        }
        return rows;
    }();
    return s_rows;
}

// Class flag 0x80: "ignoreclick" is read-only, 1 by default and not shown.
static void make_ignoreclick_fixed(t_class *c)
{
    auto *a = reinterpret_cast<t_attr *>(class_attr_get(c, SYM(ignoreclick)));
    if (a)
        a->flags = (a->flags & ~kro_int(ACC_SETONLY | ACC_READONLY | ACC_CODEONLY)) | ACC_READONLY;
    class_attr_addattr_parse(c, "ignoreclick", "default", SYM(atom), 0, "1");
    class_attr_addattr_parse(c, "ignoreclick", "invisible", SYM(long), 0, "1");
}

void jbox_addattributes(t_class *c, kro_int flags)
{
    const std::vector<std::vector<meta_entry>> &metadata = row_metadata();
    for (size_t row = 0; row < std::size(s_attrs); ++row) {
        const box_attr &a = s_attrs[row];
        if (a.classflags && !(a.classflags & flags))
            continue;
        t_object *attr = make_attr(a);
        if (!attr || class_addattr(c, attr) != KRO_ERR_NONE)
            continue;
        add_entries(c, a.name, metadata[row]);
        if (std::strcmp(a.name, "fontsize") == 0)
            attr_addfilterset_clip(attr, 4, 0, 1, 0);
    }
    if (flags & JBOX_CLASS_IGNORECLICK)
        make_ignoreclick_fixed(c);
}

//==============================================================================
// Box methods.

// "message": the first atom names a message for the presented object.
static kro_word box_message(t_jbox *b, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 1 || av[0].a_type != A_SYM)
        return -1;
    typedmess(jbox_getobject(b), av[0].a_w.w_sym, ac - 1, av + 1);
    return 0;
}

static void box_help(t_jbox *b, t_symbol *, kro_int, t_atom *) { object_openhelp(jbox_getobject(b)); }
static void box_reference(t_jbox *b, t_symbol *, kro_int, t_atom *) { object_openrefpage(jbox_getobject(b)); }
static void box_openquery(t_jbox *b, t_symbol *, kro_int, t_atom *) { object_openquery(jbox_getobject(b)); }

// "subpatcher": the inner patcher of index av[0] (default 0) of the object.
static kro_int box_subpatcher(t_jbox *b, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    t_object *obj = b->object;
    void *sub = nullptr;
    if (obj && obj != reinterpret_cast<t_object *>(b)) {
        kro_int index = ac > 0 ? atom_getlong(&av[0]) : 0;
        sub = object_subpatcher(obj, &index, nullptr);
    }
    if (rv)
        atom_setobj(rv, sub);
    return 0;
}

// "understands": 1 when the presented object has the method named by av[0].
static kro_int box_understands(t_jbox *b, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    t_object *obj = b->object;
    kro_int yes = (obj && ac > 0 && av[0].a_type == A_SYM && jbox_findmethod(obj, av[0].a_w.w_sym)) ? 1 : 0;
    if (rv)
        atom_setlong(rv, yes);
    return 0;
}

static void box_bpupdate(t_jbox *b, void *arg)
{
    method m = b->object ? jbox_findmethod(b->object, SYM(pupdate)) : nullptr;
    if (m)
        kro_native::fn_cast<void *(*)(t_object *, void *)>(m)(b->object, arg);
}

// "fontfixwidth" rectangle lines ratio: the ratio is a double, which a
// native call cannot carry, so the message takes atoms.
static void box_fontfixwidth(t_jbox *b, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac >= 3 && av[0].a_type == A_SYM)
        jbox_fontfixwidth(b, av[0].a_w.w_sym, atom_getlong(&av[1]), double(atom_getfloat(&av[2])));
}

void jbox_addmethods(t_class *c, kro_int flags)
{
    const struct {
        const char *name;
        method fn;
        int type;
        kro_int classflags;
    } methods[] = {
        {"message", as_method(box_message), A_GIMME, 0},
        {"help", as_method(box_help), A_GIMME, 0},
        {"reference", as_method(box_reference), A_GIMME, 0},
        {"openquery", as_method(box_openquery), A_GIMME, 0},
        {"subpatcher", as_method(box_subpatcher), A_GIMMEBACK, 0},
        {"understands", as_method(box_understands), A_GIMMEBACK, 0},
        {"bpupdate", as_method(box_bpupdate), A_CANT, 0},
        {"orderafter", as_method(jbox_orderafter), A_CANT, 0},
        {"orderbefore", as_method(jbox_orderbefore), A_CANT, 0},
        {"orderincrement", as_method(jbox_orderincrement), A_CANT, 0},
        {"orderdecrement", as_method(jbox_orderdecrement), A_CANT, 0},
        {"bringtofront", as_method(jbox_bringtofront), A_CANT, 0},
        {"bringforward", as_method(jbox_bringforward), A_CANT, 0},
        {"sendtoback", as_method(jbox_sendtoback), A_CANT, 0},
        {"sendbackward", as_method(jbox_sendbackward), A_CANT, 0},
        {"canmoveforward", as_method(jbox_canmoveforward), A_CANT, 0},
        {"canmovebackward", as_method(jbox_canmovebackward), A_CANT, 0},
        {"boxdump", as_method(jbox_dump), A_CANT, 0},
        {"iosetup", as_method(jbox_iosetup), A_CANT, 0},
        {"appendtodictionary", as_method(jbox_appendtodictionary), A_CANT, 0},
        {"settext", as_method(jbox_settext), A_CANT, JBOX_CLASS_TEXTFIELD},
        {"reline", as_method(jbox_reline), A_CANT, JBOX_CLASS_TEXTFIELD},
        {"bfont", as_method(jbox_bfont), A_CANT, JBOX_CLASS_TEXTFIELD},
        {"fontchanged", as_method(jbox_fontchanged), A_CANT, JBOX_CLASS_TEXTFIELD},
        {"measuretext", as_method(jbox_measuretext), A_CANT, JBOX_CLASS_TEXTFIELD},
        {"fontfixwidth", as_method(box_fontfixwidth), A_GIMME, JBOX_CLASS_TEXTFIELD},
    };
    for (const auto &m : methods)
        if (!m.classflags || (m.classflags & flags))
            class_addmethod(c, m.fn, m.name, m.type, 0);
    jbox_adddragmethods(c);
    // "bfixwidth": fits a text box to its text, resets any other box to its default size.
    if (flags & JBOX_CLASS_FIXWIDTH)
        class_addmethod(c, (flags & JBOX_CLASS_TEXTFIELD) ? as_method(jbox_bfixwidth) : as_method(jbox_set_to_defaultsize),
                        "bfixwidth", A_GIMME, 0);
}

kro_int jbox_initclass(t_class *c, kro_int flags)
{
    if (!c)
        return -1;
    class_set_ui(c);
    class_obexoffset_set(c, kro_int(offsetof(t_jbox, obex)));
    jbox_addattributes(c, flags);
    jbox_addmethods(c, flags);
    return 0;
}
