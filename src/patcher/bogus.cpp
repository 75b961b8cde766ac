// bogus.cpp - the placeholders that let a patcher survive what cannot be made:
// "jbogus", the object an object box holds when its text made nothing, and
// "juibogus", the box that stands in for a box of a missing class.
//
// Invariant: both accept every message and do nothing with it, and both
// grow inlets and outlets on demand so that saved cords still connect, up to
// a bound (t_jbogusports): a document cannot make one grow without end. A
// "juibogus" box keeps every entry of its box dictionary that is not a box
// attribute as an instance attribute marked "save" and "bogus"; values that
// are dictionaries or other objects are copies owned by the box (in its
// extension table under "#kept"), never pointers into the dictionary it was
// read from, so the box saves back what it read. Main thread only.

#include "kro/objectbox.h"

#include <cstdio>
#include <cstring>

#include "kro/atomarray.h"
#include "kro/atombuf.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/fileformat.h"
#include "kro/inlet.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/kstring.h"
#include "kro/linklist.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jbox_internal.h"
#include "patcher/viewgraphicshooks.h"
#include "patcher/jpatcher_internal.h"
#include "kernel/fileformat_internal.h"
#include "patcher/objectbox_internal.h"
#include "obex/dictionary_internal.h"
#include "obex/attrattr_internal.h"
#include "graphics/jdraw_internal.h"

using kro_native::as_method;

#define SYM(name) (_common_symbols->s_##name)

static t_class *s_jbogus_class = nullptr;    // "jbogus"; registered once, never freed
static t_class *s_juibogus_class = nullptr;  // "juibogus"; registered once, never freed

static const kro_int k_juibogus_newflags = 0x4b;

//==============================================================================
// Messages both placeholders take and ignore.

static kro_int bogus_donothing(t_object *, kro_int) { return 0; }
static void bogus_bang(t_object *) {}
static void bogus_float(t_object *, double) {}
static void bogus_anything(t_object *, t_symbol *, kro_int, t_atom *) {}

struct MessageEntry {
    const char *name;  // selector
    method fn;         // handler
    kro_int type;      // argument kind, or A_NOTHING for none
};

static const MessageEntry s_ignored[] = {
    {"int", as_method(bogus_donothing), A_LONG},
    {"float", as_method(bogus_float), A_FLOAT},
    {"bang", as_method(bogus_bang), A_NOTHING},
    {"list", as_method(bogus_anything), A_GIMME},
    {"anything", as_method(bogus_anything), A_GIMME},
    {nullptr, nullptr, A_NOTHING},
};

static void add_messages(t_class *c, const MessageEntry *table)
{
    for (const MessageEntry *m = table; m->name; m++) {
        if (m->type == A_NOTHING)
            class_addmethod(c, m->fn, m->name, 0);
        else
            class_addmethod(c, m->fn, m->name, m->type, 0);
    }
}

//==============================================================================
// "jbogus".

// The object an object box holds when its text made nothing.
struct t_jbogus {
    t_object ob;          // plain object header
    t_jbogusports ports;  // how far its inlets and outlets may grow
};

void *jbogus_new(void)
{
    auto *x = s_jbogus_class ? static_cast<t_jbogus *>(object_alloc(s_jbogus_class)) : nullptr;
    if (x)
        x->ports = {JBOGUS_PORTS_DEFAULT, JBOGUS_PORTS_DEFAULT};
    return x;
}

// The placeholder object a box holds: its "jbogus" object, or the box itself
// for a "juibogus" box; null for any other box.
static t_object *placeholder_of(t_jbox *b)
{
    if (!b || !b->bogus || !b->object)
        return nullptr;
    t_symbol *cls = object_classname(b->object);
    return (cls == SYM(jbogus) || cls == SYM(juibogus)) ? b->object : nullptr;
}

// The bounds of a placeholder object (a "jbogus" or a "juibogus" box).
static t_jbogusports *ports_of(t_object *placeholder)
{
    if (object_classname(placeholder) == SYM(juibogus))
        return &reinterpret_cast<t_juibogus *>(placeholder)->ports;
    return &reinterpret_cast<t_jbogus *>(placeholder)->ports;
}

// Whether port n is within what the placeholder may grow.
static bool may_grow(t_object *placeholder, kro_int n, bool outlet)
{
    const t_jbogusports *p = ports_of(placeholder);
    return n >= 0 && n < (outlet ? p->outlets : p->inlets);
}

void *jbogus_makeinlet(t_jbox *b, kro_int n)
{
    t_object *obj = placeholder_of(b);
    if (!obj || !may_grow(obj, n, false))
        return nullptr;
    for (kro_int have = inlet_count(obj); have <= n; have++)
        if (!inlet_append(obj, obj, nullptr, nullptr))
            return nullptr;
    jbox_io(b);
    return jbox_getinlet(b, n);
}

void *jbogus_makeoutlet(t_jbox *b, kro_int n)
{
    t_object *obj = placeholder_of(b);
    if (!obj || !may_grow(obj, n, true))
        return nullptr;
    for (kro_int have = outlet_count(obj); have <= n; have++)
        if (!outlet_append(obj, nullptr, nullptr))
            return nullptr;
    jbox_io(b);
    return outlet_nth(obj, n);
}

kro_int jbogus_hasport(t_jbox *b, kro_int n, kro_int outlet)
{
    if (!b || n < 0)
        return 0;
    if (outlet ? n < jbox_numoutlets(b) : jbox_getinlet(b, n) != nullptr)
        return 1;
    t_object *obj = placeholder_of(b);
    return obj && may_grow(obj, n, outlet != 0) ? 1 : 0;
}

// A saved count as a bound: at least the default, at most the maximum.
static kro_int port_bound(t_dictionary *d, t_symbol *key)
{
    kro_int saved = 0;
    if (!d || dictionary_getlong(d, key, &saved) != KRO_ERR_NONE)
        return JBOGUS_PORTS_DEFAULT;
    if (saved < JBOGUS_PORTS_DEFAULT)
        return JBOGUS_PORTS_DEFAULT;
    return saved > JBOGUS_PORTS_MAX ? JBOGUS_PORTS_MAX : saved;
}

void jbogus_setports(t_object *placeholder, t_dictionary *d)
{
    t_symbol *cls = placeholder ? object_classname(placeholder) : nullptr;
    if (cls == SYM(jbogus) || cls == SYM(juibogus))
        *ports_of(placeholder) = {port_bound(d, gensym("numinlets")), port_bound(d, gensym("numoutlets"))};
}

void jbogus_helpname(t_object *x, char *name)
{
    if (!name)
        return;
    std::strcpy(name, "jbogus");
    t_jbox *b = jbox_fromobject(x);
    t_object *field = b ? jbox_textfield(b) : nullptr;
    if (!field)
        return;
    auto *text = static_cast<const char *>(object_method(field, gensym("getptr")));
    char word[256] = {};
    if (!text || std::sscanf(text, "%255s", word) != 1)
        return;
    char help[512] = {};  // the name table writes up to 512 bytes
    if (nametab_helpname(help, gensym(word)) && help[0])
        std::snprintf(name, 256, "%.255s", help);
    else
        std::snprintf(name, 256, "%s", word);
}

//==============================================================================
// Keeping dictionary values.

// The list of copies o owns, made on first use.
static t_linklist *kept_list(t_object *o)
{
    static t_symbol *const key = gensym("#kept");
    t_object *list = nullptr;
    if (object_obex_lookup(o, key, &list) == KRO_ERR_NONE && list)
        return reinterpret_cast<t_linklist *>(list);
    t_linklist *made = linklist_new();
    if (made && object_obex_store(o, key, reinterpret_cast<t_object *>(made)) != KRO_ERR_NONE) {
        object_free(made);
        return nullptr;
    }
    return made;
}

// A copy of the object value that o will own; null when it cannot be copied.
static t_object *copy_value(t_object *value)
{
    if (object_classname(value) == SYM(dictionary))
        return reinterpret_cast<t_object *>(dictionary_clone(reinterpret_cast<t_dictionary *>(value)));
    return object_clone(value);
}

// Turns the object atoms of av into copies owned by o (strings become
// symbols). false when a value cannot be copied.
static bool own_objects(t_object *o, kro_int ac, t_atom *av)
{
    for (kro_int i = 0; i < ac; i++) {
        if (av[i].a_type != A_OBJ || !av[i].a_w.w_obj)
            continue;
        t_object *value = av[i].a_w.w_obj;
        if (object_classname(value) == SYM(string)) {
            atom_setsym(&av[i], gensym(string_getptr(reinterpret_cast<t_string *>(value))));
            continue;
        }
        t_linklist *kept = kept_list(o);
        t_object *copy = kept ? copy_value(value) : nullptr;
        if (!copy)
            return false;
        linklist_append(kept, copy);
        av[i].a_w.w_obj = copy;
    }
    return true;
}

// The entry's value as atoms the attribute can keep: copied atoms (caller
// frees *av) whose objects are o's own copies. false when that fails.
static bool entry_value(t_object *o, t_dictionary *d, t_symbol *key, kro_int *ac, t_atom **av)
{
    *ac = 0;
    *av = nullptr;
    t_atom a;
    if (dictionary_getatom(d, key, &a) != KRO_ERR_NONE)
        return false;
    t_object *value = a.a_type == A_OBJ ? a.a_w.w_obj : nullptr;
    if (value && object_classname(value) == SYM(atomarray)) {
        if (atomarray_copyatoms(reinterpret_cast<t_atomarray *>(value), ac, av) != KRO_ERR_NONE)
            return false;
    } else {
        *av = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
        if (!*av)
            return false;
        **av = a;
        *ac = 1;
    }
    return own_objects(o, *ac, *av);
}

static void add_kept_attribute(t_object *o, t_symbol *key, kro_int ac, t_atom *av)
{
    t_object *attr = attribute_new(key->s_name, SYM(atom), 0, nullptr, nullptr);
    if (!attr || object_addattr(o, attr) != KRO_ERR_NONE) {
        if (attr)
            object_free(attr);
        return;
    }
    object_attr_setvalueof(o, key, ac, av);
    object_attr_addattr_parse(o, key->s_name, "save", SYM(char), 0, "1");
    object_attr_addattr_parse(o, key->s_name, "bogus", SYM(char), 0, "1");
}

void object_addattrs_fromdictionary(t_object *o, t_dictionary *d)
{
    kro_int n = 0;
    t_symbol **keys = nullptr;
    if (!o || !d || dictionary_getkeys(d, &n, &keys) != KRO_ERR_NONE)
        return;
    for (kro_int i = 0; i < n; i++) {
        t_symbol *key = keys[i];
        if (key == SYM(arguments) || key == SYM(hash_P) || key == SYM(kroclass) || object_attr_get(o, key))
            continue;
        kro_int ac = 0;
        t_atom *av = nullptr;
        if (entry_value(o, d, key, &ac, &av))
            add_kept_attribute(o, key, ac, av);
        else
            object_error(o, "%s: value could not be kept", key->s_name);
        if (av)
            sysmem_freeptr(av);
    }
    dictionary_freekeys(d, n, keys);
}

//==============================================================================
// "juibogus".

// Applies the entries of d that name attributes of the class ("realclass"),
// as a dictionary is applied to a box: box attributes were read by jbox_new,
// and the kept attributes hold their own copies already (setting them again
// from d would leave them pointing into d's values).
static void apply_class_entries(t_juibogus *x, t_dictionary *d)
{
    kro_int n = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys(d, &n, &keys) != KRO_ERR_NONE)
        return;
    for (kro_int i = 0; i < n; i++) {
        auto *attr = reinterpret_cast<t_attr *>(object_attr_get(x, keys[i]));
        if (attr && !(attr->flags & ATTR_FLAG_BOXATTR) && !object_attr_attr_getlong(x, keys[i], SYM(bogus)))
            dictionary_getattribute(d, keys[i], keys[i], reinterpret_cast<t_object *>(x));
    }
    dictionary_freekeys(d, n, keys);
}

void *juibogus_new(t_symbol *s, kro_int argc, t_atom *argv)
{
    (void)s;
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !s_juibogus_class)
        return nullptr;
    auto *x = static_cast<t_juibogus *>(object_alloc(s_juibogus_class));
    if (!x)
        return nullptr;
    if (jbox_new(&x->j_box, k_juibogus_newflags, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->realclass = SYM(empty);
    x->j_box.object = reinterpret_cast<t_object *>(x);
    x->j_box.bogus = 1;  // always a placeholder, however it was made
    jbogus_setports(reinterpret_cast<t_object *>(x), d);
    object_addattrs_fromdictionary(reinterpret_cast<t_object *>(x), d);
    apply_class_entries(x, d);
    jbox_ready(&x->j_box);
    return x;
}

void juibogus_free(t_juibogus *x)
{
    if (x)
        jbox_free(&x->j_box);
}

void juibogus_postname(t_juibogus *x, t_symbol **out)
{
    if (x && out)
        *out = x->realclass;
}

void juibogus_helpname(t_juibogus *x, char *name)
{
    if (x && name)
        std::snprintf(name, 256, "%s", x->realclass ? x->realclass->s_name : "");
}

// The font of the placeholder's label: the preference "system_fontname".
static t_symbol *system_fontname()
{
    t_object *kro = _common_symbols->s_kro->s_thing;
    t_symbol *name = kro ? object_attr_getsym(kro, gensym("system_fontname")) : nullptr;
    return name && *name->s_name ? name : gensym("Arial");
}

// "paint": a grey outline, hatching in the placeholder colour and the
// missing class's name in parentheses, as large as fits.
static void juibogus_paint(t_juibogus *x, t_object *view)
{
    t_jgraphics *g = view ? kro_upcall(kro_viewgraphicshooks.patcherview_get_jgraphics, view) : nullptr;
    t_rect r{};
    if (!g || jbox_get_rect_for_view(reinterpret_cast<t_object *>(x), view, &r) != 0)
        return;
    const t_rect box{0, 0, r.width, r.height};
    const t_jrgba outline{0.8, 0.8, 0.8, 1.0}, label{0.6, 0.6, 0.6, 1.0};
    jgraphics_rectangle(g, 0, 0, box.width, box.height);
    jgraphics_set_source_jrgba(g, &outline);
    jgraphics_stroke(g);
    t_jrgba hatch{};
    jpatcher_get_boguscolor(&hatch);
    jgraphics_set_source_jrgba(g, &hatch);
    jgraphics_diagonal_line_fill(g, 5, 0, 0, box.width, box.height);
    char text[300];
    std::snprintf(text, sizeof text, "(%s)", x->realclass ? x->realclass->s_name : "");
    jgraphics_textbox(g, text, box, label, JGRAPHICS_TEXT_JUSTIFICATION_LEFT | JGRAPHICS_TEXT_JUSTIFICATION_TOP,
                      system_fontname(), 0, 1, 0.1, 10, 24);
}
static void juibogus_mousedown(t_juibogus *) {}

static const MessageEntry s_juibogus_messages[] = {
    {"mousedown", as_method(juibogus_mousedown), A_CANT},
    {"paint", as_method(juibogus_paint), A_CANT},
    {"postname", as_method(juibogus_postname), A_CANT},
    {"helpname", as_method(juibogus_helpname), A_CANT},
    {nullptr, nullptr, A_NOTHING},
};

//==============================================================================
// Class set-up.

static void make_jbogus_class(void)
{
    t_class *c = class_new("jbogus", as_method(jbogus_new), nullptr, kro_int(sizeof(t_jbogus)), nullptr, 0);
    if (!c)
        return;
    add_messages(c, s_ignored);
    class_addmethod(c, as_method(jbogus_helpname), "helpname", A_CANT, 0);
    c->c_noinlet = 1;
    class_register(SYM(box), c);
    s_jbogus_class = c;
}

static void make_juibogus_class(void)
{
    t_class *c = class_new("juibogus", as_method(juibogus_new), as_method(juibogus_free),
                           kro_int(sizeof(t_juibogus)), nullptr, A_GIMME, 0);
    if (!c)
        return;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    add_messages(c, s_ignored);
    add_messages(c, s_juibogus_messages);
    t_object *attr = attr_offset_new("realclass", SYM(symbol), 0, nullptr, nullptr,
                                     kro_int(offsetof(t_juibogus, realclass)));
    if (attr)
        class_addattr(c, attr);
    c->c_noinlet = 1;
    class_register(SYM(box), c);
    s_juibogus_class = c;
}

void jbogus_initclass(void)
{
    if (!s_jbogus_class)
        make_jbogus_class();
    if (!s_juibogus_class)
        make_juibogus_class();
}
