// jpatchermethods.cpp - the patcher's small messages and accessors: starting
// text editing of a box, the paste origin, the colour of the newest cord,
// object-default colours, the offset and border of the holding box, enabling
// every object, the inspector's settings for a patcher, the document suffix,
// the old patcher interface's answers, and the library's interned symbols.
//
// Invariant: none of these keeps state of its own beyond the patcher's
// fields. Main thread only.
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/attrargs.h"
#include "kro/defaults.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcheredit.h"
#include "kro/jpatcherscript.h"
#include "kro/jpatcherview.h"
#include "kro/jpatchline.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jpatcher_internal.h"
#include "kernel/symname.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jpatcheredit_internal.h"
#include "patcher/jpatcherscript_internal.h"
#include "settings/defaults_internal.h"

using kro_native::as_method;

// A table near the end pairs selectors with the functions above it, and one registration call adds
// those pairs to a class, so most of this code is reached by message rather than by direct call.
// Box attributes pass through one helper that checks the holding box first, and colour defaults
// pass through a per-thread cache that the cord colouring shares. The query functions answer
// through out pointers and skip the write when a pointer is null.
#define SYM(name) (_common_symbols->s_##name)

//==============================================================================
// Text editing, offsets, colours.

void jpatcher_selectbox(t_jpatcher *p, t_symbol *s, kro_int ac, t_atom *av)
{
    (void)s;
    if (!p || ac < 1 || !av)
        return;
    t_object *box = jpatcher_boxfromatom(p, &av[0]);
    // The atom may also name a cord, which has to be turned away here because the code below casts
    // the result to a box.
    if (!box || object_classname(box) == SYM(jpatchline))
        return;
    if (t_object *view = jpatcher_getfirstview(p)) {
        object_method(view, sym("begineditbox"), box);
        // The arguments of object_method are untyped, so the literals are widened to kro_word to
        // match what the receiver reads.
        object_method(view, sym("seteditboxhighlightedregion"), kro_word(0), kro_word(-1));
        return;
    }
    // No view yet: the first view starts the editing when it is made.
    t_dictionary *moniker = jpatcher_monikerforobject(p, reinterpret_cast<t_jbox *>(box), box);
    // Without a moniker, for instance when no box id is available, there is nothing lasting to
    // queue and the request is dropped.
    if (!moniker)
        return;
    // The queued atom holds the moniker instead of the box pointer: it names the box by id, and
    // jpatcher_boxfromatom accepts such a dictionary when the message comes back.
    t_atom a;
    atom_setobj(&a, moniker);
    jpatcher_appendvismessage(p, sym("selectbox"), 1, &a);
}

void jpatcher_setoffset(t_jpatcher *p, double x, double y)
{
    if (p)
        p->pasteoffset = {x, y};
}

void jpatcher_getoffset(t_jpatcher *p, t_pt *pt)
{
    if (p && pt)
        *pt = p->pasteoffset;
}

namespace {

// A colour default as read from the object defaults.
struct DefaultColor {
    bool found = false;  // the default has four atoms
    t_jrgba color{};     // its colour when found
};

struct SymbolPairHash {
    size_t operator()(const std::pair<t_symbol *, t_symbol *> &p) const noexcept
    {
        // Symbols are interned, so hashing the pointers is enough. The factor 31 makes the order
        // count: hashes 2 and 3 give 65, swapped they give 95.
        return std::hash<t_symbol *>()(p.first) * 31 + std::hash<t_symbol *>()(p.second);
    }
};

DefaultColor read_default_color(t_jpatcher *p, t_symbol *name)
{
    DefaultColor d;
    kro_int ac = 0;
    t_atom *av = nullptr;
    char alloc = 0;
    // A default with fewer than four atoms counts as not found; further atoms are ignored.
    if (defaults_attr_getvalueof(&p->p_ob, name, &ac, &av, &alloc) == 0 && av && ac >= 4) {
        d.found = true;
        // Each component passes through float, so the colour has single precision: 0.1 becomes
        // about 0.10000000149.
        d.color = {double(float(atom_getfloat(&av[0]))), double(float(atom_getfloat(&av[1]))),
                   double(float(atom_getfloat(&av[2]))), double(float(atom_getfloat(&av[3])))};
    }
    // This stands outside the success branch so that an allocated array is also released when it
    // was too short to use.
    if (alloc && av)
        sysmem_freeptr(av);
    return d;
}

}  // namespace

// Every new patcher reads eight colour defaults and every new cord one, so
// each thread keeps what it read by class and attribute name until the
// defaults change.
void jpatcher_getdefaultcolor(t_jpatcher *p, t_symbol *name, t_jrgba *c)
{
    if (!p || !name || !c)
        return;
    thread_local std::unordered_map<std::pair<t_symbol *, t_symbol *>, DefaultColor, SymbolPairHash> read;
    thread_local kro_int read_at = -1;
    kro_int changes = defaults_changecount();
    // One changed default empties the whole cache, as the counter does not tell which one changed.
    if (changes != read_at) {
        read.clear();
        read_at = changes;
    }
    // The key holds the class name and not the patcher, so patchers of one class share an entry.
    // try_emplace also leaves an entry for a missing default, which spares reading it again on the
    // next call.
    auto [it, fresh] = read.try_emplace({object_classname(&p->p_ob), name});
    if (fresh)
        it->second = read_default_color(p, name);
    // When there is no default, *c stays as it was, so callers must fill in their fallback
    // beforehand.
    if (it->second.found)
        *c = it->second.color;
}

void jpatcher_lcolor(t_jpatcher *p, kro_int n)
{
    if (!p || !p->newestline)
        return;
    // This grey is the colour for n == 1, which neither branch below changes.
    t_jrgba c{0.6667, 0.6667, 0.6667, 1.0};
    if (n <= 0) {
        // The patcher's own colour is set first as the fallback; the object default replaces it
        // only if one exists.
        c = p->default_plcolor;
        jpatcher_getdefaultcolor(p, SYM(default_plcolor), &c);
    } else if (n >= 2) {
        set_jrgba_from_boxcolor_index(n, &c);
    }
    jpatchline_set_color(reinterpret_cast<t_object *>(p->newestline), &c);
}

// "offset" and "border": passed to the holding box when it has the attribute.
static void set_box_attr(t_jpatcher *p, t_symbol *attr, kro_int ac, t_atom *av)
{
    // A patcher that no box holds ignores the message, as does a box whose class lacks the
    // attribute.
    if (p && p->box && object_attr_get(p->box, attr))
        object_attr_setvalueof(p->box, attr, ac, av);
}

static void jpatcher_offset(t_jpatcher *p, kro_int x, kro_int y)
{
    t_atom av[2];
    atom_setlong(&av[0], x);
    atom_setlong(&av[1], y);
    set_box_attr(p, SYM(offset), 2, av);
}

static void jpatcher_border(t_jpatcher *p, kro_int n)
{
    t_atom a;
    atom_setlong(&a, n);
    set_box_attr(p, SYM(border), 1, &a);
}

//==============================================================================
// Enabling objects.

static int16_t enable_object(void *data, t_object *o)
{
    object_method(o, sym("enable"), *static_cast<kro_word *>(data));
    return 0;
}

void jpatcher_setrock(t_jpatcher *p, kro_int value, kro_int deep)
{
    // enable_object reads its data pointer as a kro_word, so the value is copied into a variable
    // of that type before its address is passed.
    kro_word v = value;
    if (p)
        jpatcher_iterate(p, enable_object, &v, deep ? 3 : 2, nullptr);
}

//==============================================================================
// The inspector's settings for a patcher.

static void inspector_rect(t_jpatcher *, double *x, double *y, double *w, double *h)
{
    // All four pointers are needed: if one is null, none of the values is written.
    if (x && y && w && h) {
        *x = 100, *y = 100, *w = 560, *h = 500;
    }
}

static void inspector_color(t_jpatcher *, double *r, double *g, double *b, double *a)
{
    if (r && g && b && a) {
        *r = 243.0 / 255.0, *g = 237.0 / 255.0, *b = 235.0 / 255.0, *a = 1.0;
    }
}

static void inspector_title(t_jpatcher *p, t_symbol **out)
{
    if (!out)
        return;
    // snprintf cuts a long title to fit the buffer. A patcher named "mix" gives "mix inspector";
    // one without a name gives " inspector", leading space included.
    char text[600];
    std::snprintf(text, sizeof text, "%s inspector", p->name ? p->name->s_name : "");
    *out = gensym(text);
}

static void inspector_customize(t_jpatcher *, t_object *inspector)
{
    if (inspector)
        object_attr_setlong(inspector, sym("name_width"), 260);
}

static void inspector_fontattr(t_jpatcher *, t_symbol **name, t_symbol **size, t_symbol **face)
{
    // Unlike the rect and colour answers, each output here is optional by itself. The answers are
    // attribute names, not font values.
    if (name)
        *name = sym("default_fontname");
    if (size)
        *size = sym("default_fontsize");
    if (face)
        *face = sym("default_fontface");
}

void jpatcher_extension(t_jpatcher *p, char *text, kro_int size)
{
    (void)p;
    // The suffix takes seven characters plus the terminator, so a buffer of 8 gets it whole, while
    // one of 7 gets an empty string rather than a cut suffix.
    if (text && size > 0)
        strncpy_zero(text, size >= 8 ? ".kropat" : "", size);
}

//==============================================================================
// The old patcher interface's answers.

static void getvnewobj(t_jpatcher *p, t_object **out)
{
    if (out)
        *out = p->box ? &p->box->b_ob : nullptr;
}

static void getparent(t_jpatcher *, t_object **out)
{
    // The answer is null even for a nested patcher; getvnewobjparent is the call that reaches the
    // patcher around the holding box.
    if (out)
        *out = nullptr;
}

static void getvnewobjparent(t_jpatcher *p, t_object **out)
{
    // Both links are checked, since a patcher may have no box and a box may have no patcher.
    if (out)
        *out = p->box && p->box->patcher ? &p->box->patcher->p_ob : nullptr;
}

static void getcompiledflag(t_jpatcher *p, kro_int *out)
{
    if (out)
        *out = p->compiled;
}

// The field is a char, so a value must fit one to read back unchanged through getcompiledflag.
static void setcompiledflag(t_jpatcher *p, kro_int value) { p->compiled = char(value); }

static void getfreed(t_jpatcher *p, kro_int *out)
{
    if (out)
        *out = p->freed;
}

static void getlocked(t_jpatcher *, kro_int *out)
{
    // The answer is 0 whatever the patcher's state.
    if (out)
        *out = 0;
}

static void getassoc(t_jpatcher *p, t_object **out)
{
    if (out)
        *out = p->owner;
}

// Only the pointer is stored; no reference is taken and the previous owner is not released. The
// name lookup reads this field to find the parent of a patcher inside a "poly~".
static void setassoc(t_jpatcher *p, t_object *assoc) { p->owner = assoc; }

//==============================================================================
// Symbols of the library.

void jpatcher_syms_init(void)
{
    // The null at the end stops the loop below, so new names go before it.
    static const char *const names[] = {
        "begineditbox", "seteditboxhighlightedregion", "getvisiblecanvasrect", "scrollviewtoshow",
        "selectedboxes", "obtrusiveerror", "isfirstin", "poly~", "parentpatcher", "transactions",
        "orderfront", "bfixwidth", "movementcost", "heuristiccost", "lineup", nullptr,
    };
    for (const char *const *n = names; *n; n++)
        gensym(*n);
}

//==============================================================================
// Registration.

namespace {

struct SmallMessage {
    const char *name;  // selector
    method fn;         // the method
    // A_CANT marks a method with untyped C arguments, which can be called from code but not by a
    // typed message.
    short types[3];    // argument types, 0-terminated
};

// The types must match each function's parameters, because as_method removes the signature and the
// compiler can no longer check them. The entry with a null name ends the table.
const SmallMessage s_small_messages[] = {
    {"selectbox", as_method(jpatcher_selectbox), {A_GIMME, 0, 0}},
    {"lcolor", as_method(jpatcher_lcolor), {A_LONG, 0, 0}},
    {"offset", as_method(jpatcher_offset), {A_LONG, A_LONG, 0}},
    {"border", as_method(jpatcher_border), {A_LONG, 0, 0}},
    {"setrock", as_method(jpatcher_setrock), {A_CANT, 0, 0}},
    {"inspector_rect", as_method(inspector_rect), {A_CANT, 0, 0}},
    {"inspector_color", as_method(inspector_color), {A_CANT, 0, 0}},
    {"inspector_title", as_method(inspector_title), {A_CANT, 0, 0}},
    {"inspector_customize", as_method(inspector_customize), {A_CANT, 0, 0}},
    {"inspector_fontattr", as_method(inspector_fontattr), {A_CANT, 0, 0}},
    {"extension", as_method(jpatcher_extension), {A_CANT, 0, 0}},
    {"getvnewobj", as_method(getvnewobj), {A_CANT, 0, 0}},
    {"getparent", as_method(getparent), {A_CANT, 0, 0}},
    {"getvnewobjparent", as_method(getvnewobjparent), {A_CANT, 0, 0}},
    {"getcompiledflag", as_method(getcompiledflag), {A_CANT, 0, 0}},
    {"setcompiledflag", as_method(setcompiledflag), {A_CANT, 0, 0}},
    {"getfreed", as_method(getfreed), {A_CANT, 0, 0}},
    {"getlocked", as_method(getlocked), {A_CANT, 0, 0}},
    {"getassoc", as_method(getassoc), {A_CANT, 0, 0}},
    {"setassoc", as_method(setassoc), {A_CANT, 0, 0}},
    {nullptr, nullptr, {0, 0, 0}},
};

}  // namespace

void jpatcher_methods_addmethods(t_class *c)
{
    // The last 0 ends the type list even if an entry fills all three slots; "offset" passes
    // A_LONG, A_LONG, 0, 0.
    for (const SmallMessage *m = s_small_messages; m->name; m++)
        class_addmethod(c, m->fn, m->name, m->types[0], m->types[1], m->types[2], 0);
}
