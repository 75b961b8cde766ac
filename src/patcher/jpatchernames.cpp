// jpatchernames.cpp - finding boxes by name: the patcher's table of scripting
// names, name paths through nested patchers and instance patchers, sending a
// message to a found box, monikers (small dictionaries that name a box or a
// cord by ids, so that they find it again after it was re-made), boxes found
// by class and text, and the log of boxes made since logging began.
//
// Invariants: lookups never fail loudly: what cannot be found, or does not
// fit the limits (255 path components of 511 characters, instance base names
// of 255, "%s[%d]" forms of 511), is null. The table itself is kept by the
// box notifications (notify.cpp). Main thread only.
#include "kro/jpatcherscript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kro/atombuf.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/hashtab.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchline.h"
#include "kro/kutils.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/krocontrol_internal.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "kernel/symname.h"
#include "obex/class_internal.h"
#include "patcher/jpatcherscript_internal.h"
#include "kernel/atombuf_internal.h"
#include "obex/dictionary_internal.h"

#define SYM(name) (_common_symbols->s_##name)

namespace {

constexpr size_t k_max_components = 255;     // components of a name path
constexpr size_t k_max_component = 511;      // characters of one component
constexpr size_t k_max_instance_base = 255;  // characters before an instance suffix
constexpr size_t k_name_text = 512;          // bytes of a "%s[%d]" form, terminator included

bool jpatchernames_is_empty(t_symbol *s) { return !s || s == SYM(empty) || !*s->s_name; }

}  // namespace

//==============================================================================
// Scripting names.

void jpatcher_deleteboxname(t_jpatcher *p, t_jbox *b)
{
    if (p && b)
        jbox_set_varname(&b->b_ob, SYM(empty));
}

void jpatcher_forceboxname(t_jpatcher *p, t_jbox *b, t_symbol *name)
{
    if (!p || !b || jpatchernames_is_empty(name))
        return;
    t_object *holder = jpatcher_getnamedbox(p, name);
    if (holder == &b->b_ob)
        return;
    if (holder)
        jpatcher_deleteboxname(p, reinterpret_cast<t_jbox *>(holder));
    jbox_set_varname(&b->b_ob, name);
}

t_symbol *jpatcher_uniqueboxname(t_jpatcher *p, t_symbol *name)
{
    if (!p || !name)
        return nullptr;
    if (!jpatcher_getnamedbox(p, name))
        return name;
    char text[k_name_text];
    for (int n = 1; n > 0; n++) {
        if (std::snprintf(text, sizeof text, "%s[%d]", name->s_name, n) >= int(sizeof text))
            return nullptr;  // a form that does not fit is refused, never cut
        t_symbol *candidate = gensym(text);
        if (!jpatcher_getnamedbox(p, candidate))
            return candidate;
    }
    return nullptr;
}

void jpatcher_getboxnames(t_jpatcher *p, kro_int *count, t_symbol ***names)
{
    if (count)
        *count = 0;
    if (names)
        *names = nullptr;
    if (!p || !count || !names || !p->boxnames)
        return;
    hashtab_getkeys(p->boxnames, count, names);
}

//==============================================================================
// Instance patchers and subpatchers.

namespace {

bool is_poly(t_object *o) { return o && object_classname(o) == sym("poly~"); }

// The index-th patcher o holds ("subpatcher" with that index), or null.
t_jpatcher *held_patcher(t_object *o, kro_int index)
{
    if (!o)
        return nullptr;
    void *sub = object_subpatcher(o, &index, nullptr);
    if (!sub || object_class(sub) != jpatcher_class())
        return nullptr;
    return static_cast<t_jpatcher *>(sub);
}

// The patcher below a box: its object when that is a patcher, else the first
// instance of a "poly~".
t_jpatcher *subpatcher_of(t_jbox *b)
{
    t_object *o = b->object;
    if (o && object_class(o) == jpatcher_class())
        return reinterpret_cast<t_jpatcher *>(o);
    return is_poly(o) ? held_patcher(o, 0) : nullptr;
}

// The parent of p, through its box or through a "poly~" that owns it.
t_jpatcher *jpatchernames_parent_of(t_jpatcher *p)
{
    if (t_jpatcher *parent = jpatcher_getparentpatcher(p))
        return parent;
    t_object *assoc = p->owner;
    if (!is_poly(assoc) || !object_getmethod(assoc, sym("parentpatcher")))
        return nullptr;
    void *parent = object_method(assoc, sym("parentpatcher"));
    return parent && object_class(parent) == jpatcher_class() ? static_cast<t_jpatcher *>(parent) : nullptr;
}

// The instance suffix of text: the position of a '.' (not the first
// character) followed by nothing but the digits of a positive number, or npos.
size_t instance_dot(std::string_view text, kro_int *n)
{
    size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= text.size() || dot + 11 < text.size())
        return std::string_view::npos;
    long long value = 0;
    for (char c : text.substr(dot + 1)) {
        if (c < '0' || c > '9')
            return std::string_view::npos;
        value = value * 10 + (c - '0');
    }
    if (value <= 0 || value > 0x7fffffff)
        return std::string_view::npos;
    *n = kro_int(value);
    return dot;
}

// The named box of p, also for a name "base.N" whose base is a "poly~" box:
// then *instance gets its N-th instance patcher (null when it has none).
t_jbox *named_box(t_jpatcher *p, std::string_view name, t_jpatcher **instance)
{
    *instance = nullptr;
    std::string text(name);
    if (t_object *b = jpatcher_getnamedbox(p, gensym(text.c_str())))
        return reinterpret_cast<t_jbox *>(b);
    kro_int n = 0;
    size_t dot = instance_dot(name, &n);
    if (dot == std::string_view::npos || dot > k_max_instance_base)
        return nullptr;
    text.resize(dot);
    auto *b = reinterpret_cast<t_jbox *>(jpatcher_getnamedbox(p, gensym(text.c_str())));
    if (b && is_poly(b->object))
        *instance = held_patcher(b->object, n - 1);
    return b;
}

// The components of a name path; false when it exceeds the limits. A run of
// separator characters counts as one; a leading one adds "global".
bool split_path(std::string_view path, std::vector<std::string_view> &parts)
{
    const char sep = (g_pattr_separator && *g_pattr_separator) ? g_pattr_separator[0] : ':';
    if (!path.empty() && path[0] == sep)
        parts.push_back("global");
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == sep)
            i++;
        size_t start = i;
        while (i < path.size() && path[i] != sep)
            i++;
        if (i > start) {
            if (i - start > k_max_component || parts.size() >= k_max_components)
                return false;
            parts.push_back(path.substr(start, i - start));
        }
    }
    return !parts.empty();
}

// The patcher registered under a global patcher name, or null.
t_jpatcher *global_patcher(std::string_view name)
{
    t_hashtab *table = jpatcher_globalnames();
    t_object *found = nullptr;
    if (!table || hashtab_lookup(table, gensym(std::string(name).c_str()), &found) != 0)
        return nullptr;
    return reinterpret_cast<t_jpatcher *>(found);
}

bool has_attribute(t_object *o, std::string_view name)
{
    return o && object_attr_get(o, gensym(std::string(name).c_str()));
}

// What a resolution found.
struct Found {
    t_jbox *box = nullptr;        // the box, or null
    t_symbol *attr = nullptr;     // attribute named by the last component, or null
    t_jpatcher *where = nullptr;  // the patcher searched last
};

Found resolve(t_jpatcher *p, const std::vector<std::string_view> &parts)
{
    t_jpatcher *cur = p;
    const size_t last = parts.size() - 1;
    for (size_t i = 0; i < last; i++) {
        std::string_view part = parts[i];
        if (part == "parent") {
            if (!(cur = jpatchernames_parent_of(cur)))
                return {};
            continue;
        }
        if (part == "global" && i == 0) {
            if (parts.size() < 3 || !(cur = global_patcher(parts[1])))
                return {};
            i++;  // the global name is consumed with it
            continue;
        }
        t_jpatcher *instance = nullptr;
        t_jbox *b = named_box(cur, part, &instance);
        if (!b)
            return {};
        if (instance) {
            cur = instance;
            continue;
        }
        if (t_jpatcher *sub = subpatcher_of(b)) {
            cur = sub;
            continue;
        }
        if (i + 1 == last && has_attribute(b->object, parts[last]))
            return {b, gensym(std::string(parts[last]).c_str()), cur};
        return {};
    }
    t_jpatcher *instance = nullptr;
    t_jbox *b = named_box(cur, parts[last], &instance);
    return {b, nullptr, instance ? instance : cur};
}

}  // namespace

t_jbox *jpatcher_resolvebox_ex(t_jpatcher *p, t_symbol *path, t_symbol **attr, t_jpatcher **where)
{
    if (attr)
        *attr = nullptr;
    if (where)
        *where = nullptr;
    if (!p || !path)
        return nullptr;
    if (t_object *whole = jpatcher_getnamedbox(p, path)) {
        if (where)
            *where = p;
        return reinterpret_cast<t_jbox *>(whole);
    }
    std::vector<std::string_view> parts;
    if (!split_path(path->s_name, parts))
        return nullptr;
    Found found = resolve(p, parts);
    if (found.box && attr)
        *attr = found.attr;
    if (found.box && where)
        *where = found.where;
    return found.box;
}

t_jbox *jpatcher_resolvebox(t_jpatcher *p, t_symbol *path, t_symbol **attr)
{
    return jpatcher_resolvebox_ex(p, path, attr, nullptr);
}

t_object *jpatcher_resolveobj(t_jpatcher *p, t_symbol *path, t_symbol **attr)
{
    t_jbox *b = jpatcher_resolvebox(p, path, attr);
    return b ? jbox_get_object(&b->b_ob) : nullptr;
}

t_jpatcher *jpatcher_resolvepatcher(t_jpatcher *p, t_symbol *name)
{
    if (!p || !name)
        return nullptr;
    t_jpatcher *instance = nullptr;
    t_jbox *b = named_box(p, name->s_name, &instance);
    if (!b)
        return nullptr;
    return instance ? instance : subpatcher_of(b);
}

//==============================================================================
// Sending.

void jpatcher_sendmessage(t_object *x, kro_int ac, t_atom *av)
{
    if (!x || ac < 1 || !av)
        return;
    switch (av[0].a_type) {
    case A_LONG: typedmess(x, ac == 1 ? SYM(int) : SYM(list), ac, av); break;
    case A_FLOAT: typedmess(x, ac == 1 ? SYM(float) : SYM(list), ac, av); break;
    case A_SYM: typedmess(x, av[0].a_w.w_sym, ac - 1, av + 1); break;
    default: break;
    }
}

void jpatcher_sendbox(t_jpatcher *p, t_jbox *b, kro_int ac, t_atom *av)
{
    if (p && b)
        jpatcher_sendmessage(&b->b_ob, ac, av);
}

void jpatcher_sendobj(t_jpatcher *p, t_jbox *b, kro_int ac, t_atom *av)
{
    if (p && b)
        jpatcher_sendmessage(b->object ? b->object : &b->b_ob, ac, av);
}

//==============================================================================
// Monikers.

namespace {

bool jpatchernames_is_line(t_object *o) { return o && object_classname(o) == SYM(jpatchline); }
bool is_dictionary(t_object *o) { return o && object_classname(o) == SYM(dictionary); }

t_symbol *box_id(t_object *box) { return box ? reinterpret_cast<t_jbox *>(box)->id : nullptr; }

t_dictionary *line_moniker(t_object *l)
{
    t_symbol *id1 = box_id(jpatchline_get_box1(l)), *id2 = box_id(jpatchline_get_box2(l));
    if (!id1 || !id2)
        return nullptr;
    t_dictionary *d = dictionary_new();
    if (!d)
        return nullptr;
    dictionary_appendsym(d, SYM(type), SYM(jpatchline));
    dictionary_appendsym(d, SYM(box1), id1);
    dictionary_appendlong(d, SYM(outletnum), jpatchline_get_outletnum(l));
    dictionary_appendsym(d, SYM(box2), id2);
    dictionary_appendlong(d, SYM(inletnum), jpatchline_get_inletnum(l));
    return d;
}

t_dictionary *box_moniker(t_symbol *id, bool firstin)
{
    t_dictionary *d = dictionary_new();
    if (!d)
        return nullptr;
    dictionary_appendsym(d, SYM(type), SYM(jbox));
    dictionary_appendsym(d, SYM(id), id);
    if (firstin)
        dictionary_appendlong(d, sym("isfirstin"), 1);
    return d;
}

}  // namespace

t_dictionary *jpatcher_monikerforobject(t_jpatcher *p, t_jbox *box, t_object *obj)
{
    (void)box;
    if (!p || !obj)
        return nullptr;
    t_dictionary *d = nullptr;
    if (jpatchernames_is_line(obj)) {
        d = line_moniker(obj);
    } else if (class_is_ui(object_class(obj)) && !jpatchernames_is_empty(reinterpret_cast<t_jbox *>(obj)->id)) {
        d = box_moniker(reinterpret_cast<t_jbox *>(obj)->id, false);
    } else if (t_jbox *holder = jbox_fromobject(obj)) {
        d = jpatchernames_is_empty(holder->id) ? nullptr : box_moniker(holder->id, true);
    }
    if (d)
        dictionary_readonly(d, 1);
    return d;
}

static t_object *box_for_moniker(t_jpatcher *p, t_dictionary *d)
{
    t_symbol *id = nullptr;
    if (dictionary_getsym(d, SYM(id), &id) != 0)
        return nullptr;
    t_object *box = jpatcher_getboxfromid(p, id);
    kro_int firstin = 0;
    if (box && dictionary_getlong(d, sym("isfirstin"), &firstin) == 0 && firstin)
        return jbox_get_object(box);
    return box;
}

static t_object *line_for_moniker(t_jpatcher *p, t_dictionary *d)
{
    t_symbol *id1 = nullptr, *id2 = nullptr;
    kro_int outlet = 0, inlet = 0;
    if (dictionary_getsym(d, SYM(box1), &id1) != 0 || dictionary_getsym(d, SYM(box2), &id2) != 0 ||
        dictionary_getlong(d, SYM(outletnum), &outlet) != 0 || dictionary_getlong(d, SYM(inletnum), &inlet) != 0)
        return nullptr;
    return jpatcher_getpatchline(p, jpatcher_getboxfromid(p, id1), outlet, jpatcher_getboxfromid(p, id2), inlet);
}

t_object *jpatcher_objectformoniker(t_jpatcher *p, t_object *moniker)
{
    if (!moniker || !is_dictionary(moniker))
        return moniker;
    if (!p)
        return nullptr;
    auto *d = reinterpret_cast<t_dictionary *>(moniker);
    t_symbol *type = nullptr;
    if (dictionary_getsym(d, SYM(type), &type) != 0)
        return nullptr;
    if (type == SYM(jbox))
        return box_for_moniker(p, d);
    if (type == SYM(jpatchline))
        return line_for_moniker(p, d);
    return nullptr;
}

//==============================================================================
// Boxes by class and text.

static t_symbol *object_class_of(t_jbox *b) { return b->object ? object_classname(b->object) : nullptr; }

t_jbox *jpatcher_nthintobox(t_jpatcher *p, kro_int ac, const t_atom *av)
{
    if (!p || ac < 2 || !av || av[0].a_type != A_SYM)
        return nullptr;
    t_symbol *cls = av[0].a_w.w_sym;
    kro_int n = atom_getlong(&av[1]);
    for (t_object *o : jpatcher_listitems(p->boxes)) {
        auto *b = reinterpret_cast<t_jbox *>(o);
        if (object_class_of(b) == cls && --n == 0)
            return b;
    }
    return nullptr;
}

static bool text_equals(t_jbox *b, kro_int ac, const t_atom *av)
{
    return b->text && atombuf_match(b->text, ac, av);
}

t_jbox *jpatcher_classintobox(t_jpatcher *p, kro_int ac, const t_atom *av)
{
    if (!p || ac < 1 || !av || av[0].a_type != A_SYM)
        return nullptr;
    for (t_object *o : jpatcher_listitems(p->boxes)) {
        auto *b = reinterpret_cast<t_jbox *>(o);
        if (object_class_of(b) == av[0].a_w.w_sym && text_equals(b, ac, av))
            return b;
    }
    return nullptr;
}

//==============================================================================
// The log of new boxes.

kro_int jpatcher_beginlognewobjects(t_jpatcher *p)
{
    if (p && !p->newobjects) {
        p->newobjects = linklist_new();
        if (p->newobjects)
            linklist_flags(p->newobjects, LINKLIST_FLAG_REFERENCE);
    }
    return 0;
}

kro_int jpatcher_getnewobjects(t_jpatcher *p, kro_int *outc, t_atom **outv)
{
    if (!p || !outc || !outv || !p->newobjects)
        return -1;
    std::vector<t_object *> boxes = jpatcher_listitems(p->newobjects);
    if (boxes.empty())
        return -1;
    auto *atoms = static_cast<t_atom *>(sysmem_newptr(kro_int(boxes.size() * sizeof(t_atom))));
    if (!atoms)
        return -1;
    for (size_t i = 0; i < boxes.size(); i++)
        atom_setobj(&atoms[i], boxes[i]);
    *outc = kro_int(boxes.size());
    *outv = atoms;
    return 0;
}

kro_int jpatcher_getnewobjectssize(t_jpatcher *p)
{
    return p && p->newobjects ? linklist_getsize(p->newobjects) : 0;
}

void jpatcher_endlognewobjects(t_jpatcher *p)
{
    if (!p || !p->newobjects)
        return;
    object_free(p->newobjects);  // a reference list: the boxes stay
    p->newobjects = nullptr;
}
