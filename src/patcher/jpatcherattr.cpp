// jpatcherattr.cpp - the attributes of the class "jpatcher" (what each getter
// computes and each setter does), the small patcher helpers that go with them
// (parent and top patcher, counts, file name and path, grid snapping, the
// placeholder colour) and the messages "patcher", "p", "brgba", "brgb",
// "snaptogrid_notify", "getname" and "setbglock".
//
// Invariant: a setter either stores its value and announces the change to the
// views (jpatcher_patchernotify) or returns -1 and leaves the patcher as it
// was; "locked" and "dirty" keep their creation values (the player neither
// edits nor saves a patcher). Attributes are one table in registration order; metadata is a
// compact text per row. Main thread only.

#include "kro/jpatcher_accessors.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/defaults.h"
#include "kro/hashtab.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcherview.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "graphics/jgraphics_internal.h"
#include "kernel/atomtext_internal.h"
#include "settings/defaults_internal.h"

using kro_native::as_method;

// A name interned once, on first use.
#define PSYM(text) ([] { static t_symbol *const s_sym = gensym(text); return s_sym; }())

// Longest title or name text made from atoms, in bytes with the terminator.
static constexpr kro_int TEXT_SIZE = 512;

// The placeholder colour shared by every patcher (class value). Main thread.
static t_jrgba s_boguscolor = {0.73, 0.62, 0.52, 0.35};

namespace {

using t_patcher_getter = kro_int (*)(t_jpatcher *p, t_object *attr, kro_int *ac, t_atom **av);
using t_patcher_setter = kro_int (*)(t_jpatcher *p, t_object *attr, kro_int ac, t_atom *av);

// Access classes of the table (attribute flags).
enum : kro_int {
    // The values are bit masks handed unchanged to the attribute constructors. PACC_HIDDEN is
    // PACC_READONLY with bit 0x100 added, so a hidden row is read-only as well.
    PACC_SETTABLE = 0,     // no flag
    PACC_READONLY = 0x202, // neither code nor the user may set it
    PACC_HIDDEN = 0x302    // read-only and not gettable by message
};

// One patcher attribute. kind: 'c' char, 'l' long, 'd' float64, 's' symbol,
// 'o' object, '2' / '4' float64 arrays.
struct patcher_attr {
    // Also the key that find_row compares, so a font alias breaks if its target row is renamed
    // here alone.
    const char *name;   // attribute name
    // Must agree with the C type of the field at offset, because a row without its own accessors
    // is read and written there directly. The letter also fixes the element count: '2' gives two
    // doubles, '4' gives four.
    char kind;          // value kind (above)
    kro_int access;     // ACC_...
    // A row with -1 is registered at offset 0 (see jpatcherattr_make_attr), so it needs both get
    // and set; a null one would fall back to whatever lies at the start of t_jpatcher.
    kro_int offset;     // byte offset of the field in t_jpatcher; -1 when computed
    // May be given together with a real offset: "filename" reads through jpatcher_getfilename,
    // which can answer the title, while its writes go to the field.
    t_patcher_getter get;       // getter, or null for the field's
    t_patcher_setter set;       // setter, or null for the field's
    // The entry "@FONTSIZES" is replaced by the shared size list when the row is registered.
    const char *meta;   // "key" (long 1) or "key=value" entries split by '|'
};

} // namespace

//==============================================================================
// Small helpers.

static void announce(t_jpatcher *p, const char *name) { jpatcher_patchernotify(p, gensym(name)); }

// Room for n atoms in the getter convention: the caller's array or a new one.
static kro_int patcher_getter_room(kro_int n, kro_int *ac, t_atom **av)
{
    // The allocation answer stays local, so a getter reports just the error code; *ac and *av
    // carry the array itself back to the caller.
    char alloc = 0;
    return atom_alloc_array(n, ac, av, &alloc);
}

// Makes room for one atom, then fills it. If the room cannot be had, the error goes back and no
// atom is written, since *av may not be usable. The three helpers below follow the same order. It
// also serves the 'c' rows that have a computed getter, such as "presentation".
static kro_int jpatcherattr_get_long(kro_int *ac, t_atom **av, kro_int v)
{
    kro_int err = patcher_getter_room(1, ac, av);
    if (err == KRO_ERR_NONE)
        atom_setlong(*av, v);
    return err;
}

// A null symbol is answered as the empty symbol, so a patcher whose title and name are both unset
// still gives a caller of "fulltitle" a valid symbol.
static kro_int jpatcherattr_get_sym(kro_int *ac, t_atom **av, t_symbol *s)
{
    kro_int err = patcher_getter_room(1, ac, av);
    if (err == KRO_ERR_NONE)
        atom_setsym(*av, s ? s : _common_symbols->s_empty);
    return err;
}

// Null passes through unchanged, which is how "firstobject" or "parentpatcher" say that there is
// none.
static kro_int patcher_get_obj(kro_int *ac, t_atom **av, void *o)
{
    kro_int err = patcher_getter_room(1, ac, av);
    if (err == KRO_ERR_NONE)
        atom_setobj(*av, o);
    return err;
}

// Writes n atoms from v, which must hold at least n doubles. Asking for the room comes first
// because it may set *av, which the loop then indexes.
static kro_int get_doubles(kro_int *ac, t_atom **av, kro_int n, const double *v)
{
    kro_int err = patcher_getter_room(n, ac, av);
    if (err == KRO_ERR_NONE)
        for (kro_int i = 0; i < n; i++)
            atom_setfloat(*av + i, v[i]);
    return err;
}

// Copies the components to an array first, which fixes the atom order as red, green, blue, alpha
// without relying on the layout of t_jrgba.
static kro_int jpatcherattr_get_color(kro_int *ac, t_atom **av, const t_jrgba &c)
{
    const double v[4] = {c.red, c.green, c.blue, c.alpha};
    return get_doubles(ac, av, 4, v);
}

// A getter answering the one value that read(p) computes: a symbol, an object
// or a long, by the type read returns.
template <auto read>
static kro_int get_value(t_jpatcher *p, t_object *, kro_int *ac, t_atom **av)
{
    // The symbol test has to come before the pointer test: a t_symbol * is a pointer too and would
    // otherwise be answered as an object atom. What is left, including char results, is answered
    // as a long.
    auto v = read(p);
    if constexpr (std::is_same_v<decltype(v), t_symbol *>)
        return jpatcherattr_get_sym(ac, av, v);
    else if constexpr (std::is_pointer_v<decltype(v)>)
        return patcher_get_obj(ac, av, v);
    else
        return jpatcherattr_get_long(ac, av, v);
}

// Null and the interned empty symbol count alike. Comparing pointers is enough because equal texts
// are interned to one symbol.
static bool is_empty(t_symbol *s) { return !s || s == _common_symbols->s_empty; }

// The atoms as one text (at most TEXT_SIZE - 1 bytes), interned.
static t_symbol *atoms_symbol(kro_int ac, t_atom *av)
{
    // Starts as an empty string because the conversion is skipped when there are no atoms; the
    // result is then the empty symbol, so "title" without arguments clears the title.
    char text[TEXT_SIZE];
    text[0] = '\0';
    if (ac > 0 && av)
        atomtext_totext(text, TEXT_SIZE, ac, av);
    return gensym(text);
}

//==============================================================================
// Getters and setters of the table.

static kro_int set_refuse(t_jpatcher *, t_object *, kro_int, t_atom *) { return -1; }
// Unlike set_refuse it answers success, so code that sets "locked" or "dirty" sees no error
// although nothing is stored.
static kro_int set_ignore(t_jpatcher *, t_object *, kro_int, t_atom *) { return 0; }

// An empty argument list counts as 0 and turns presentation off. The work is left to
// jpatcher_setpresentation, which decides between the views and the patcher's own field.
static kro_int set_presentation(t_jpatcher *p, t_object *, kro_int ac, t_atom *av)
{
    jpatcher_setpresentation(p, ac > 0 && av ? atom_getlong(av) : 0);
    return 0;
}

// With no atoms the title becomes the empty symbol, and fulltitle then falls back to the name.
static kro_int set_title(t_jpatcher *p, t_object *, kro_int ac, t_atom *av)
{
    p->title = atoms_symbol(ac, av);
    announce(p, "title");
    return 0;
}

// The owner's "titleassoc" text, else the title, else the name.
static t_symbol *fulltitle(t_jpatcher *p)
{
    // The method is looked up before it is called, since an owner need not have one. It writes a
    // text pointer through its last argument; a null or empty text counts as no answer and the
    // title is tried next.
    if (p->owner && jbox_findmethod(p->owner, PSYM("titleassoc"))) {
        char *text = nullptr;
        object_method(p->owner, PSYM("titleassoc"), p, &text);
        if (text && *text)
            return gensym(text);
    }
    return is_empty(p->title) ? p->name : p->title;
}

// The file path of p, else of the nearest patcher above it that has one.
static t_symbol *savefilepath(t_jpatcher *p)
{
    t_symbol *path = jpatcher_getfilepath(p);
    // Climbs while the path is still empty and the current patcher sits in a box. A patcher
    // without a box ends the climb even if its owner could name a parent. If no parent is found,
    // the empty path is kept and the loop ends on the null q.
    for (t_jpatcher *q = p; is_empty(path) && q && q->box;) {
        q = jpatcher_getparentpatcher(q);
        path = q ? jpatcher_getfilepath(q) : path;
    }
    return path;
}

// Goes through jpatcher_setbglocked, the same function that the "setbglock" message calls, so both
// ways of locking the background behave alike.
static kro_int set_bglocked(t_jpatcher *p, t_object *, kro_int ac, t_atom *av)
{
    jpatcher_setbglocked(p, ac > 0 && av ? atom_getlong(av) : 0);
    return 0;
}

static kro_int jpatcherattr_get_rect(t_jpatcher *p, t_object *, kro_int *ac, t_atom **av)
{
    // Zeroed so that a failed jpatcher_getrect, which leaves r alone, yields four zeros and not
    // stack contents.
    t_rect r{};
    jpatcher_getrect(p, &r);
    const double v[4] = {r.x, r.y, r.width, r.height};
    return get_doubles(ac, av, 4, v);
}
static kro_int jpatcherattr_set_rect(t_jpatcher *p, t_object *, kro_int ac, t_atom *av)
{
    // Demands a full rectangle: with three atoms nothing changes and -1 is returned. Atoms after
    // the fourth are ignored.
    if (ac < 4 || !av)
        return -1;
    return jpatcher_setrect(p, atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3));
}

// "kroclass" and "parentclass" answer a symbol in an object atom.
static kro_int jpatcherattr_get_kroclass(t_jpatcher *p, t_object *, kro_int *ac, t_atom **av)
{
    return patcher_get_obj(ac, av, object_classname(p));
}
static kro_int get_parentclass(t_jpatcher *p, t_object *, kro_int *ac, t_atom **av)
{
    // A patcher with no parent answers a null object atom, which must be tested before use.
    t_jpatcher *parent = jpatcher_getparentpatcher(p);
    return patcher_get_obj(ac, av, parent ? object_classname(parent) : nullptr);
}

// Colour setters: bgcolor takes up to four atoms (missing components 0,
// alpha 1); the others go through atoms_to_jrgba (fewer than three atoms leave
// the colour). Then the announcement of the row.
static kro_int set_bgcolor(t_jpatcher *p, t_object *attr, kro_int ac, t_atom *av)
{
    // The attribute object is passed along here, whereas the other colour setters hand over a
    // pointer to the field.
    jgraphics_attr_setrgba(&p->p_ob, attr, ac, av);
    announce(p, "bgcolor");
    return 0;
}
// Gives back the conversion's result, but the setters below ignore it: they announce and return 0
// even when too few atoms left the colour as it was.
static kro_int set_color_field(t_jrgba *field, kro_int ac, t_atom *av) { return atoms_to_jrgba(ac, av, field); }
static kro_int set_editing_bgcolor(t_jpatcher *p, t_object *, kro_int ac, t_atom *av)
{
    // The change is announced as "bgcolor", not under this attribute's own name, so a view hears
    // the same name for both background colours.
    set_color_field(&p->editing_bgcolor, ac, av);
    announce(p, "bgcolor");
    return 0;
}
// The attribute system calls a setter with no spare argument that could say which field is meant,
// so the field is a template parameter and each colour row gets a function of its own.
template <t_jrgba t_jpatcher::*field>
static kro_int set_redraw_color(t_jpatcher *p, t_object *, kro_int ac, t_atom *av)
{
    set_color_field(&(p->*field), ac, av);
    announce(p, "redraw");
    return 0;
}
// Cord colours are not announced to the views by name; jpatcher_updatelines sends a redraw to each
// cord of p instead.
template <t_jrgba t_jpatcher::*field>
static kro_int set_line_color(t_jpatcher *p, t_object *, kro_int ac, t_atom *av)
{
    set_color_field(&(p->*field), ac, av);
    jpatcher_updatelines(p);
    return 0;
}
// The patcher argument is unused: the value belongs to the class, so all patchers give the same
// answer.
static kro_int get_boguscolor(t_jpatcher *, t_object *, kro_int *ac, t_atom **av) { return jpatcherattr_get_color(ac, av, s_boguscolor); }
// Setting it through one patcher changes what all of them answer, while the redraw is announced to
// the views of p alone.
static kro_int set_boguscolor(t_jpatcher *p, t_object *, kro_int ac, t_atom *av)
{
    set_color_field(&s_boguscolor, ac, av);
    announce(p, "redraw");
    return 0;
}

// One atom sets both spacings, two set x and y; each truncated toward zero.
static kro_int set_gridsize(t_jpatcher *p, t_object *attr, kro_int ac, t_atom *av)
{
    if (!p || !attr || ac < 1 || !av)
        return -1;
    // Truncation comes before the range check in jpatcher_setgridsize. For example 12.9 becomes
    // 12, while 1.8 becomes 1, which is not above 1, so the old spacing stays. A single atom of 20
    // gives 20 by 20.
    double x = std::trunc(double(atom_getfloat(av)));
    double y = ac > 1 ? std::trunc(double(atom_getfloat(av + 1))) : x;
    jpatcher_setgridsize(p, x, y);
    return 0;
}

// Stores the value forced into lo..hi without announcing it. For "boxanimatetime" (0 to 10000),
// 20000 is stored as 10000 and -5 as 0. No atoms count as 0, which is then clipped like any other
// value.
template <kro_int t_jpatcher::*field, kro_int lo, kro_int hi>
static kro_int set_clipped(t_jpatcher *p, t_object *, kro_int ac, t_atom *av)
{
    kro_int v = ac > 0 && av ? atom_getlong(av) : 0;
    p->*field = v < lo ? lo : v > hi ? hi : v;
    return 0;
}

static kro_int set_toolbarvisible(t_jpatcher *p, t_object *, kro_int ac, t_atom *av)
{
    // Without an atom the setting is refused and kept, unlike the setters that take a missing
    // value as 0.
    if (ac < 1 || !av)
        return -1;
    p->toolbarvisible = char(atom_getlong(av));
    return 0;
}

static kro_int set_globalpatchername(t_jpatcher *p, t_object *, kro_int ac, t_atom *av)
{
    // An atom that is not a symbol, or no atom at all, gives a null name, which
    // jpatcher_setglobalpatchername takes as a request to drop the current name. The name finally
    // stored may differ from the one asked for when that one is taken.
    t_symbol *name = ac > 0 && av && atom_gettype(av) == A_SYM ? atom_getsym(av) : nullptr;
    return jpatcher_setglobalpatchername(p, name);
}

//==============================================================================
// The table, in registration order.

#define PATCHER_OFF(field) kro_int(offsetof(t_jpatcher, field))

// Kept outside the table and handed to add_metadata, which puts it where a row says "@FONTSIZES".
// It is a whole "enumvals=" entry, not just the numbers.
static const char *const FONTSIZES = "enumvals=8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72";

// Row order is registration order, so moving a row changes the order of the class's attributes. A
// null getter or setter means plain access to the field; a row that needs clipping, an
// announcement or a redraw must name a setter. Read-only rows still carry set_refuse or
// set_ignore, so the answer to an attempted write is settled here too.
static const patcher_attr s_patcher_attrs[] = {
    {"box", 'o', PACC_READONLY, PATCHER_OFF(box), nullptr, set_refuse, "invisible"},
    {"locked", 'c', PACC_READONLY, PATCHER_OFF(locked), nullptr, set_ignore, "invisible"},
    {"presentation", 'c', PACC_SETTABLE, -1, get_value<jpatcher_getpresentation>, set_presentation, "invisible"},
    {"openinpresentation", 'c', PACC_SETTABLE, PATCHER_OFF(openinpresentation), nullptr, nullptr,
     "category=View|style=onoff|label=Open in Presentation"},
    {"count", 'l', PACC_READONLY, -1, get_value<jpatcher_getcount>, set_refuse, "invisible"},
    {"fgcount", 'l', PACC_READONLY, -1, get_value<jpatcher_getfgcount>, set_refuse, "invisible"},
    {"bgcount", 'l', PACC_READONLY, -1, get_value<jpatcher_getbgcount>, set_refuse, "invisible"},
    {"numviews", 'l', PACC_READONLY, -1, get_value<jpatcher_getnumviews>, set_refuse, "invisible"},
    {"numwindowviews", 'l', PACC_READONLY, -1, get_value<jpatcher_getnumwindowviews>, set_refuse, "invisible"},
    {"firstobject", 'o', PACC_READONLY, -1, get_value<jpatcher_getfirstobject>, set_refuse, "invisible"},
    {"lastobject", 'o', PACC_READONLY, -1, get_value<jpatcher_getlastobject>, set_refuse, "invisible"},
    {"firstline", 'o', PACC_READONLY, -1, get_value<jpatcher_getfirstline>, set_refuse, "invisible"},
    {"firstview", 'o', PACC_READONLY, -1, get_value<jpatcher_getfirstview>, set_refuse, "invisible"},
    {"title", 's', PACC_SETTABLE, PATCHER_OFF(title), nullptr, set_title, "label=Title"},
    {"fulltitle", 's', PACC_READONLY, -1, get_value<fulltitle>, set_refuse, "invisible"},
    {"name", 's', PACC_READONLY, PATCHER_OFF(name), nullptr, set_refuse, "invisible"},
    {"filename", 's', PACC_SETTABLE, PATCHER_OFF(filename), get_value<jpatcher_getfilename>, nullptr, "invisible"},
    {"filepath", 's', PACC_READONLY, -1, get_value<jpatcher_getfilepath>, set_refuse, "label=File Path"},
    {"savefilepath", 's', PACC_READONLY, -1, get_value<savefilepath>, set_refuse, "invisible"},
    {"pathname", 's', PACC_HIDDEN, -1, get_value<jpatcher_getpathname>, set_refuse, "invisible"},
    {"fileversion", 'l', PACC_SETTABLE, PATCHER_OFF(fileversion), nullptr, nullptr, "invisible"},
    {"noedit", 'c', PACC_READONLY, PATCHER_OFF(noedit), nullptr, set_refuse, "invisible"},
    {"collective", 'o', PACC_READONLY, PATCHER_OFF(collective), nullptr, set_refuse, "invisible"},
    {"cansave", 'c', PACC_READONLY, PATCHER_OFF(cansave), nullptr, set_refuse, "invisible"},
    {"dirty", 'c', PACC_READONLY, PATCHER_OFF(dirty), nullptr, set_ignore, "invisible"},
    {"bglocked", 'c', PACC_SETTABLE, PATCHER_OFF(bglocked), nullptr, set_bglocked, "invisible"},
    {"savingdefault", 'c', PACC_SETTABLE, PATCHER_OFF(savingdefault), nullptr, nullptr, "invisible"},
    {"rect", '4', PACC_SETTABLE, -1, jpatcherattr_get_rect, jpatcherattr_set_rect, "invisible"},
    {"defrect", '4', PACC_SETTABLE, PATCHER_OFF(defrect), nullptr, nullptr, "invisible"},
    {"openrect", '4', PACC_SETTABLE, PATCHER_OFF(openrect), nullptr, nullptr,
     "category=View|style=rect|label=Fixed Initial Window Location"},
    {"parentpatcher", 'o', PACC_READONLY, -1, get_value<jpatcher_getparentpatcher>, set_refuse, "invisible"},
    {"toppatcher", 'o', PACC_READONLY, -1, get_value<jpatcher_gettoppatcher>, set_refuse, "invisible"},
    {"kroclass", 'o', PACC_READONLY, -1, jpatcherattr_get_kroclass, set_refuse, "invisible"},
    {"parentclass", 'o', PACC_READONLY, -1, get_parentclass, set_refuse, "invisible"},
    {"controller", 'o', PACC_READONLY, PATCHER_OFF(controller), nullptr, set_refuse, "invisible"},
    {"bgcolor", '4', PACC_SETTABLE, PATCHER_OFF(bgcolor), nullptr, set_bgcolor,
     "category=Color|style=rgba|label=Background Color|defaultname=1. 1. 1. 1."},
    {"editing_bgcolor", '4', PACC_SETTABLE, PATCHER_OFF(editing_bgcolor), nullptr, set_editing_bgcolor,
     "category=Color|style=rgba|label=Unlocked Background Color|defaultname=1. 1. 1. 1."},
    {"edit_framecolor", '4', PACC_SETTABLE, PATCHER_OFF(edit_framecolor), nullptr, set_redraw_color<&t_jpatcher::edit_framecolor>,
     "category=Color|style=rgba|label=Text Editing Frame Color|defaultname=0.294 0. 0.509 0.15"},
    {"default_plcolor", '4', PACC_SETTABLE, PATCHER_OFF(default_plcolor), nullptr, set_line_color<&t_jpatcher::default_plcolor>,
     "category=Color|style=rgba|label=Default Patchline Color|defaultname=0. 0. 0. 1.|invisible"},
    {"default_sigplcolor", '4', PACC_SETTABLE, PATCHER_OFF(default_sigplcolor), nullptr,
     set_line_color<&t_jpatcher::default_sigplcolor>,
     "category=Color|style=rgba|label=Default Signal Patchline Color|defaultname=0.854 1. 0.514 1.|invisible"},
    {"default_matrixplcolor", '4', PACC_SETTABLE, PATCHER_OFF(default_matrixplcolor), nullptr,
     set_line_color<&t_jpatcher::default_matrixplcolor>,
     "category=Color|style=rgba|label=Default Matrix Patchline Color|defaultname=0.5 0.9 .5 1.|invisible"},
    {"locked_iocolor", '4', PACC_SETTABLE, PATCHER_OFF(locked_iocolor), nullptr, set_redraw_color<&t_jpatcher::locked_iocolor>,
     "category=Color|style=rgba|label=Locked Inlet Outlet Color|defaultname=.45 .45 .45 1.|invisible"},
    {"unlocked_iocolor", '4', PACC_SETTABLE, PATCHER_OFF(unlocked_iocolor), nullptr,
     set_redraw_color<&t_jpatcher::unlocked_iocolor>,
     "category=Color|style=rgba|label=Unlocked Inlet Outlet Color|defaultname=.33 .33 .33 1.|invisible"},
    {"boguscolor", '4', PACC_SETTABLE, -1, get_boguscolor, set_boguscolor,
     "category=Color|style=rgba|label=Bogus Object Color|defaultname=0.73 0.62 0.52 0.35|invisible"},
    {"gridsize", '2', PACC_SETTABLE, PATCHER_OFF(gridsize), nullptr, set_gridsize, "category=Editing|label=Grid Size"},
    {"gridonopen", 'c', PACC_SETTABLE, PATCHER_OFF(gridonopen), nullptr, nullptr,
     "category=View|style=enumindex|enumvals=default off on|label=Show Grid on Open"},
    {"gridsnaponopen", 'c', PACC_SETTABLE, PATCHER_OFF(gridsnaponopen), nullptr, nullptr,
     "category=View|style=enumindex|enumvals=default off on|label=Snap to Grid on Open"},
    {"imprint", 'c', PACC_SETTABLE, PATCHER_OFF(imprint), nullptr, nullptr,
     "category=Editing|style=onoff|label=Save Default-Valued Object Attributes"},
    {"defaultfocusbox", 's', PACC_SETTABLE, PATCHER_OFF(defaultfocusbox), nullptr, nullptr,
     "label=Default Focus Box|style=text_onesymbol|category=View"},
    {"enablehscroll", 'c', PACC_SETTABLE, PATCHER_OFF(enablehscroll), nullptr, nullptr,
     "category=View|style=onoff|label=Show Horizontal Scrollbar"},
    {"enablevscroll", 'c', PACC_SETTABLE, PATCHER_OFF(enablevscroll), nullptr, nullptr,
     "category=View|style=onoff|label=Show Vertical Scrollbar"},
    {"boxanimatetime", 'l', PACC_SETTABLE, PATCHER_OFF(boxanimatetime), nullptr,
     set_clipped<&t_jpatcher::boxanimatetime, 0, 10000>, "category=Editing|label=Box Animate Time"},
    {"default_fontname", 's', PACC_SETTABLE, PATCHER_OFF(default_fontname), nullptr, nullptr,
     "save|paint|style=font|label=Default Font Name|category=Font"},
    {"default_fontface", 'l', PACC_SETTABLE, PATCHER_OFF(default_fontface), nullptr, nullptr,
     "save|paint|style=enumindex|enumvals=regular bold italic \"bold italic\"|label=Default Font Style|category=Font"},
    {"default_fontsize", 'd', PACC_SETTABLE, PATCHER_OFF(default_fontsize), nullptr, nullptr,
     "save|paint|style=enum|@FONTSIZES|label=Default Font Size|category=Font"},
    {"toolbarvisible", 'c', PACC_SETTABLE, PATCHER_OFF(toolbarvisible), nullptr, set_toolbarvisible,
     "style=onoff|label=Show Toolbar on Open|category=View"},
    {"toolbarheight", 'l', PACC_SETTABLE, PATCHER_OFF(toolbarheight), nullptr,
     set_clipped<&t_jpatcher::toolbarheight, 0, 0x7fffffff>, "label=Toolbar height|category=View|invisible"},
    {"toolbarid", 's', PACC_SETTABLE, PATCHER_OFF(toolbarid), nullptr, nullptr, "label=Toolbar ID|category=View|invisible"},
    {"importing", 'c', PACC_SETTABLE, PATCHER_OFF(importing), nullptr, nullptr, "invisible"},
    {"save_frozen_text", 'c', PACC_SETTABLE, PATCHER_OFF(save_frozen_text), nullptr, nullptr, "invisible"},
    {"inlettargetwidth", 'd', PACC_SETTABLE, PATCHER_OFF(inlettargetwidth), nullptr, nullptr,
     "paint|label=Inlet/Outlet Width|invisible"},
    {"inletscaleratio", 'd', PACC_SETTABLE, PATCHER_OFF(inletscaleratio), nullptr, nullptr,
     "paint|label=Inlet/Outlet Scale Ratio|invisible"},
    {"inletinset", 'd', PACC_SETTABLE, PATCHER_OFF(inletinset), nullptr, nullptr, "paint|label=Inlet/Outlet Inset|invisible"},
    {"globalpatchername", 's', PACC_SETTABLE, PATCHER_OFF(globalpatchername), nullptr, set_globalpatchername,
     "save|label=Global Patcher Name"},
};

// The font attributes that boxes use, as clones of the patcher's defaults.
static const char *const s_font_aliases[][2] = {
    {"fontname", "default_fontname"},
    {"fontface", "default_fontface"},
    {"fontsize", "default_fontsize"},
};

// Gives only the element type; the number of elements for '2' and '4' is added by
// jpatcherattr_make_attr. A letter not listed falls to the object type, so a mistyped kind is not
// reported and would make a plain number field be read as a pointer.
static t_symbol *patcher_kind_type(char kind)
{
    switch (kind) {
    case 'c': return _common_symbols->s_char;
    case 'l': return _common_symbols->s_long;
    case 'd':
    case '2':
    case '4': return _common_symbols->s_float64;
    case 's': return _common_symbols->s_symbol;
    default: return _common_symbols->s_object;
    }
}

// The name is separate from the row so that add_font_aliases can build a second attribute over the
// same field from one row.
static t_object *jpatcherattr_make_attr(const char *name, const patcher_attr &a)
{
    method get = a.get ? as_method(a.get) : nullptr;
    method set = a.set ? as_method(a.set) : nullptr;
    // Computed rows have no field, but the constructors still want an offset; 0 is harmless as
    // long as the row's own getter and setter are both present.
    kro_int offset = a.offset < 0 ? 0 : a.offset;
    // Array kinds need the constructor that takes an element count, here 2 for "gridsize" and 4
    // for rectangles and colours.
    if (a.kind == '2' || a.kind == '4')
        return attr_offset_array_new(name, patcher_kind_type(a.kind), a.kind == '2' ? 2 : 4, a.access, get, set, 0, offset);
    return attr_offset_new(name, patcher_kind_type(a.kind), a.access, get, set, offset);
}

// Adds the attribute-attributes of a row's metadata text ("key" or
// "key=value" entries joined by "|"; "@FONTSIZES" stands for the size list).
static void add_metadata(t_class *c, const char *name, const char *meta)
{
    jbox_attr_addmetadata(c, name, meta, FONTSIZES);
}

// Linear search by text, used just for the three font aliases during registration. An unknown name
// gives null.
static const patcher_attr *find_row(const char *name)
{
    for (const patcher_attr &a : s_patcher_attrs)
        if (std::strcmp(a.name, name) == 0)
            return &a;
    return nullptr;
}

static void add_font_aliases(t_class *c)
{
    // Each alias is built from its target's row, so "fontname" has the same offset, type and
    // accessors as "default_fontname" and a write to either is seen through both.
    for (const auto &alias : s_font_aliases) {
        const patcher_attr *row = find_row(alias[1]);
        t_object *attr = row ? jpatcherattr_make_attr(alias[0], *row) : nullptr;
        // Metadata can be hung only on a registered attribute, so a failed alias is skipped and
        // the next one is still tried.
        if (!attr || class_addattr(c, attr) != KRO_ERR_NONE)
            continue;
        add_metadata(c, alias[0], row->meta);
        t_atom a;
        // Records the target's name as the attribute "alias" of the alias attribute, e.g.
        // "default_fontsize" on "fontsize", so that the link can be found from the class.
        atom_setsym(&a, gensym(alias[1]));
        class_attr_addattr_atoms(c, alias[0], "alias", _common_symbols->s_symbol, 0, 1, &a);
    }
}

//==============================================================================
// Messages.

// "patcher" and "p": the name from the atoms, then "title" is announced.
static void jpatcher_setname_mess(t_jpatcher *p, t_symbol *, kro_int ac, t_atom *av)
{
    // Changes the name, not the title, yet "title" is announced: fulltitle shows the name whenever
    // the title is empty.
    p->name = atoms_symbol(ac, av);
    announce(p, "title");
}

// Writes the locked background directly, without going through the attribute's setter, and asks
// for a redraw of the patcher itself.
static void jpatcher_brgba(t_jpatcher *p, t_symbol *, kro_int ac, t_atom *av)
{
    atomstojrgba(ac, av, &p->bgcolor);
    jpatcher_redraw(p);
}

// Red, green, blue 0..255 (missing ones 0), alpha 1.
static void jpatcher_brgb(t_jpatcher *p, t_symbol *, kro_int ac, t_atom *av)
{
    t_atom c[4];
    // Each component is read as a whole number and scaled: 255 gives 1.0, 51 gives 0.2. With two
    // arguments the blue stays 0. Values outside 0..255 are not clipped in this loop.
    for (kro_int i = 0; i < 3; i++)
        atom_setfloat(&c[i], i < ac && av ? double(atom_getlong(av + i)) / 255.0 : 0.0);
    // Alpha is set explicitly, so the four atoms passed to jpatcher_brgba form a complete opaque
    // colour and an argument after the blue has no effect.
    atom_setfloat(&c[3], 1.0);
    jpatcher_brgba(p, nullptr, 4, c);
}

// The type must match the signature of fn, because it decides how the arguments are passed:
// A_GIMME functions take the selector with an atom count and array, A_LONG passes one integer, and
// A_CANT is for calls from code with C arguments.
struct AttrMessageEntry {
    const char *name;  // selector
    method fn;         // the method
    kro_int type;      // A_GIMME or A_CANT
};

// "getname" writes through a pointer argument and so must stay A_CANT; atoms typed by a user could
// not supply that pointer. The row with a null name ends the loop in jpatcher_attr_addmethods and
// has to stay last.
static const AttrMessageEntry s_attr_messages[] = {
    {"patcher", as_method(jpatcher_setname_mess), A_GIMME},
    {"p", as_method(jpatcher_setname_mess), A_GIMME},
    {"brgba", as_method(jpatcher_brgba), A_GIMME},
    {"brgb", as_method(jpatcher_brgb), A_GIMME},
    {"snaptogrid_notify", as_method(jpatcher_snaptogrid_notify), A_CANT},
    {"getname", as_method(jpatcher_getname), A_CANT},
    {"setbglock", as_method(jpatcher_setbglocked), A_LONG},
    {nullptr, nullptr, A_NOTHING},
};

extern "C" {

// Registers the table row by row and then the font aliases. A row that cannot be built or added is
// passed over together with its metadata, and the remaining rows are still registered.
void jpatcher_addattributes(t_class *c)
{
    for (const patcher_attr &a : s_patcher_attrs) {
        t_object *attr = jpatcherattr_make_attr(a.name, a);
        if (!attr || class_addattr(c, attr) != KRO_ERR_NONE)
            continue;
        add_metadata(c, a.name, a.meta);
    }
    add_font_aliases(c);
}

void jpatcher_attr_addmethods(t_class *c)
{
    // Stops at the null name rather than at a count, so a new message needs just a row above the
    // terminator.
    for (const AttrMessageEntry *m = s_attr_messages; m->name; m++)
        class_addmethod(c, m->fn, m->name, m->type, 0);
}

//==============================================================================
// Parent and top patcher.

t_jpatcher *jpatcher_getparentpatcher(t_jpatcher *p)
{
    if (!p)
        return nullptr;
    // The box wins: a patcher inside a box has the patcher of that box as parent, and the owner is
    // not asked.
    if (p->box)
        return p->box->patcher;
    // Without a box the owner may still name a parent, but only if it has a "parentpatcher"
    // method. The method writes through the pointer, and parent starts null so that an owner that
    // writes nothing means no parent.
    if (!p->owner || !jbox_findmethod(p->owner, PSYM("parentpatcher")))
        return nullptr;
    t_jpatcher *parent = nullptr;
    object_method(p->owner, PSYM("parentpatcher"), &parent);
    return parent;
}

t_jpatcher *jpatcher_gettoppatcher(t_jpatcher *p)
{
    // A chain longer than any real nesting means a cycle: stop there.
    for (kro_int depth = 0; p && depth < 100000; depth++) {
        // A patcher that is its own parent counts as the top, which ends the shortest possible
        // cycle at once. A null p skips the loop and is returned as null.
        t_jpatcher *parent = jpatcher_getparentpatcher(p);
        if (!parent || parent == p)
            return p;
        p = parent;
    }
    return p;
}

// Tests the box around p, then the box around its parent, and so on up. A nonzero direct stops
// after the first box, so it asks whether p itself sits in a box of that class. Class names are
// compared as interned symbols, and the climb ends at the first patcher without a box.
kro_int jpatcher_containedwithin(t_jpatcher *p, t_symbol *classname, kro_int direct)
{
    for (t_jpatcher *q = p; q && q->box; q = jpatcher_getparentpatcher(q)) {
        if (object_classname(q->box) == classname)
            return 1;
        if (direct)
            break;
    }
    return 0;
}

void jpatcher_getname(t_jpatcher *p, t_symbol **name)
{
    // If p is null, *name keeps what the caller put there, so callers should set it beforehand.
    if (p && name)
        *name = p->name;
}

//==============================================================================
// File name and path.

t_symbol *jpatcher_getfilename(t_jpatcher *p)
{
    if (!p)
        return _common_symbols->s_empty;
    // An unsaved patcher has no file name and answers its title. The path functions test the field
    // itself, so a title does not pass for a file there.
    return is_empty(p->filename) ? p->title : p->filename;
}

t_symbol *jpatcher_getfilepath(t_jpatcher *p)
{
    if (!p || is_empty(p->filename))
        return _common_symbols->s_empty;
    // Only a negative pathid is turned into a folder here. With zero or above, the file name is
    // answered as it stands.
    if (p->pathid >= 0)
        return p->filename;
    char full[KRO_PATH_MAX];
    // If the folder cannot be resolved, the bare file name is returned, so a caller may get a name
    // without a folder although a file is set.
    if (path_topathname(int16_t(p->pathid), p->filename->s_name, full) != 0)
        return p->filename;
    return gensym(full);
}

t_symbol *jpatcher_getpathname(t_jpatcher *p)
{
    char folder[KRO_PATH_MAX];
    // An empty file name makes the conversion give the folder alone. No folder, or a failed
    // conversion, is answered as the empty symbol, whose text callers can use without a null test.
    if (!p || p->pathid >= 0 || path_topathname(int16_t(p->pathid), "", folder) != 0)
        return _common_symbols->s_empty;
    return gensym(folder);
}

t_symbol *jpatcher_getrealfilepath(t_jpatcher *p)
{
    if (!p)
        return _common_symbols->s_empty;
    // Falls back from the file name to legacyfilename and then to the title; legacyfilename is
    // tested for null alone, so an empty one is still taken.
    t_symbol *file = !is_empty(p->filename) ? p->filename : p->legacyfilename ? p->legacyfilename : p->title;
    char text[KRO_PATH_MAX];
    // snprintf returns the length the whole text would have had, so a result equal to the buffer
    // size already means that the last character was lost to the terminator.
    if (std::snprintf(text, sizeof text, "%s/%s", jpatcher_getpathname(p)->s_name, file->s_name) >= int(sizeof text))
        return _common_symbols->s_empty;  // too long for a path
    return gensym(text);
}

//==============================================================================
// Presentation, counts and views.

kro_int jpatcher_getpresentation(t_jpatcher *p)
{
    if (!p)
        return 0;
    // While a view exists, its state is the answer; the patcher's own field counts only when there
    // is none. The first view speaks for all, which fits jpatcher_setpresentation, as that sets
    // every view.
    t_object *view = jpatcher_getfirstview(p);
    return view ? patcherview_get_presentation(view) : p->presentation;
}

void jpatcher_setpresentation(t_jpatcher *p, kro_int value)
{
    if (!p)
        return;
    // The count is taken once, so setting the presentation of a view must not add or remove views
    // during the loop.
    kro_int n = jpatcher_getnumviews(p);
    for (kro_int i = 0; i < n; i++)
        patcherview_set_presentation(jpatcher_getnthview(p, i), char(value));
    // With no view open the wish is kept in the patcher's field for jpatcher_getpresentation to
    // find. Any nonzero value is stored as -1. With views open the field is left as it was.
    if (n == 0)
        p->presentation = value ? char(-1) : 0;
}

// A patcher without a box list counts as empty, so the loops that run up to this count do not
// touch a null list.
kro_int jpatcher_getcount(t_jpatcher *p) { return p && p->boxes ? linklist_getsize(p->boxes) : 0; }

// Walks the whole box list on each call, so the cost grows with the number of boxes.
kro_int jpatcher_getbgcount(t_jpatcher *p)
{
    kro_int n = jpatcher_getcount(p), bg = 0;
    for (kro_int i = 0; i < n; i++) {
        auto *b = static_cast<t_jbox *>(linklist_getindex(p->boxes, i));
        bg += b && b->background ? 1 : 0;
    }
    return bg;
}

// Computed as the difference, so foreground and background add up to the total; a null entry in
// the list would count as foreground.
kro_int jpatcher_getfgcount(t_jpatcher *p) { return jpatcher_getcount(p) - jpatcher_getbgcount(p); }

kro_int jpatcher_getnumviews(t_jpatcher *p) { return p && p->views ? linklist_getsize(p->views) : 0; }

// Counts the views whose holder is of the window class. A view without a "getholder" method, or
// with no holder, or held by something else, is counted by jpatcher_getnumviews but not here.
kro_int jpatcher_getnumwindowviews(t_jpatcher *p)
{
    kro_int n = jpatcher_getnumviews(p), count = 0;
    for (kro_int i = 0; i < n; i++) {
        t_object *view = jpatcher_getnthview(p, i);
        if (!view || !jbox_findmethod(view, _common_symbols->s_getholder))
            continue;
        // Declared inside the loop so that it starts null for each view; otherwise a view that
        // writes nothing would be counted with the previous view's holder.
        t_object *holder = nullptr;  // "getholder" writes the window object through the pointer
        object_method(view, _common_symbols->s_getholder, &holder);
        count += holder && object_classname(holder) == _common_symbols->s_jwind ? 1 : 0;
    }
    return count;
}

kro_int jpatcher_getrect(t_jpatcher *p, t_rect *r)
{
    if (!p || !r)
        return -1;
    t_object *view = jpatcher_getfirstview(p);
    // Uses the live rectangle of the first view, and defrect when there is no view or the view
    // cannot tell. With valid pointers the call therefore succeeds either way.
    if (!view || patcherview_get_rect(view, r) != 0)
        *r = p->defrect;
    return 0;
}

kro_int jpatcher_setrect(t_jpatcher *p, double x, double y, double width, double height)
{
    if (!p)
        return -1;
    // The values pass through single precision, as any rectangle set by atoms.
    t_rect r = {double(float(x)), double(float(y)), double(float(width)), double(float(height))};
    t_object *view = jpatcher_getfirstview(p);
    // With a view open the rectangle goes to the view and its result is returned; defrect is not
    // touched. Without a view defrect takes the values, which is also where jpatcher_getrect will
    // look.
    if (view)
        return patcherview_set_rect(view, &r);
    p->defrect = r;
    return 0;
}

//==============================================================================
// Colours, cords, defaults, dirty state.

void jpatcher_get_boguscolor(t_jrgba *c)
{
    if (c)
        *c = s_boguscolor;
}

void jpatcher_updatelines(t_jpatcher *p)
{
    // A patcher without a cord list has nothing to redraw, so colours may be set before any cord
    // exists.
    if (!p || !p->lines)
        return;
    kro_int n = linklist_getsize(p->lines);
    for (kro_int i = 0; i < n; i++)
        jpatcher_linenotify(p, static_cast<t_object *>(linklist_getindex(p->lines, i)), _common_symbols->s_redraw);
}

// Applies a changed default to one object, which must pass three tests: its class is the one in
// the record, it has the attribute, and that attribute carries a "defaultname". An attribute
// without one takes no part in the defaults and keeps its value. An object failing a test is
// skipped silently.
void jpatcher_box_updatedefaultvalue(t_defaults_change *record, t_object *obj)
{
    if (!record || !obj || object_classname(obj) != record->classname)
        return;
    if (!object_attr_get(obj, record->attrname))
        return;
    if (!object_attr_attr_get(obj, record->attrname, PSYM("defaultname")))
        return;
    defaults_setdefaultvalue(obj, record);
}

// Does nothing with either argument, so editing code may call it freely and the "dirty" attribute
// does not change.
void jpatcher_setdirty(t_jpatcher *p, kro_int dirty)
{
    (void)p;
    (void)dirty;
}

//==============================================================================
// Grid.

double jpatcher_snapcoord(double c, double g)
{
    // A spacing of zero or less means no grid: the coordinate comes back unchanged, and fmod is
    // not called with a zero divisor.
    if (g <= 0.0)
        return c;
    // Rounds to the nearest multiple by moving half a step away from zero and then cutting off the
    // remainder. With g = 15, 22 becomes 29.5 and gives 15, while 23 becomes 30.5 and gives 30.
    // fmod keeps the sign of t, so -23 gives -30 in the same way. An exact half such as 7.5 goes
    // outward to 15, and 0 stays 0.
    double t = c > 0.0 ? c + g / 2.0 : c - g / 2.0;
    return t - std::fmod(t, g);
}

void jpatcher_snappointtogrid(t_jpatcher *p, double *x, double *y)
{
    if (!p)
        return;
    // Either pointer may be null, so a caller can snap one axis alone; each axis uses its own
    // spacing.
    if (x)
        *x = jpatcher_snapcoord(*x, p->gridsize.x);
    if (y)
        *y = jpatcher_snapcoord(*y, p->gridsize.y);
}

void jpatcher_setgridsize(t_jpatcher *p, double x, double y)
{
    // Setting the present spacing again ends here, so the views get no needless notice.
    if (!p || (x == p->gridsize.x && y == p->gridsize.y))
        return;
    // Each axis is judged alone, and a value of 1 or less leaves that axis as it was. From 15 by
    // 15, a call with 0 and 20 gives 15 by 20. The notice is sent even if neither value was
    // accepted.
    if (x > 1.0)
        p->gridsize.x = x;
    if (y > 1.0)
        p->gridsize.y = y;
    jpatcher_snaptogrid_notify(p);
}

void jpatcher_snaptogrid_notify(t_jpatcher *p)
{
    if (p)
        announce(p, "snaptogrid");
}

//==============================================================================
// Global patcher names.

t_symbol *jpatcher_uniqueglobalpatchername(t_jpatcher *p, t_symbol *name)
{
    // Finds a free name but does not reserve it: the caller has to store it in the table before
    // another patcher asks.
    t_hashtab *table = jpatcher_globalnames();
    if (!p || !name || !table)
        return nullptr;
    t_object *holder = nullptr;
    // A name already held by p itself counts as free for p, so asking again does not add a number.
    if (hashtab_lookup(table, name, &holder) != 0 || holder == &p->p_ob)
        return name;
    char text[TEXT_SIZE];
    // Tries the name with [1], [2] and so on until one is not in the table. If "synth" and
    // "synth[1]" are taken, the answer is "synth[2]". With the 512-byte buffer a 508-byte name
    // still fits with "[1]", and a 509-byte one is refused.
    for (kro_int n = 1; n > 0; n++) {
        // A candidate that does not fit is refused rather than cut short.
        if (std::snprintf(text, sizeof text, "%s[%d]", name->s_name, int(n)) >= int(sizeof text))
            return nullptr;
        t_symbol *candidate = gensym(text);
        if (hashtab_lookup(table, candidate, &holder) != 0)
            return candidate;
    }
    return nullptr;
}

kro_int jpatcher_setglobalpatchername(t_jpatcher *p, t_symbol *name)
{
    t_hashtab *table = jpatcher_globalnames();
    if (!p || !table)
        return -1;
    t_object *holder = nullptr;
    // The old entry is removed only if the table still gives it to p; without the holder test, p
    // could remove a name that belongs to another patcher.
    if (!is_empty(p->globalpatchername) && hashtab_lookup(table, p->globalpatchername, &holder) == 0 &&
        holder == &p->p_ob) {
        // Must come before the search for a new name: once its old entry is gone, p can be given
        // the same name again instead of the next number.
        hashtab_chuckkey(table, p->globalpatchername);
    }
    p->globalpatchername = _common_symbols->s_empty;
    // An empty or null name is a plain release: the old entry is gone, the field is empty and the
    // call succeeds.
    if (is_empty(name))
        return 0;
    t_symbol *unique = jpatcher_uniqueglobalpatchername(p, name);
    if (!unique) {
        object_error(&p->p_ob, "globalpatchername: no free name for %.200s", name->s_name);
        return -1;
    }
    // The table and the field get the same symbol, and both must stay in step, because the release
    // above looks the patcher up by the name in its field.
    hashtab_store(table, unique, &p->p_ob);
    p->globalpatchername = unique;
    return 0;
}

} // extern "C"
