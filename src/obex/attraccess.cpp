// attraccess.cpp - attributes by name: finding an object's attribute,
// listing names, reading and writing values as atoms, the user checks,
// sticky attributes, and "get<name>" messages sent to a dump outlet.
//
// Invariant: every read and write goes through the accessor the attribute
// object hands out for "get"/"set" (attr_accessor), so an installed filter is
// always in the path, and every write by name is followed by exactly one
// "attr_modified" notification from the owner (the box, when the attribute
// belongs to the object an object box holds), whatever the setter returned.
//
// The class's optional "attr_get", "attr_gettarget" and "attr_getnames"
// methods are looked up once and cached in the class record
// (CLASS_METHOD_NONE when the class has none).
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "kro/atom.h"
#include "kro/atomformat.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/attr_internal.h"
#include "obex/obex_internal.h"

using kro_native::fn_cast;

namespace {

// "get" of "get<name>".
constexpr size_t k_get_prefix = 3;

using kro_native::as_method;

//==============================================================================
// The class's optional methods.

// The class's method sel, looked up once and kept in *cache. Null when the
// class has none.
method cached_method(t_object *x, method *cache, t_symbol *sel)
{
    if (!*cache) {
        method m = zgetfn(x, sel);
        *cache = m ? m : CLASS_METHOD_NONE;
    }
    return *cache == CLASS_METHOD_NONE ? nullptr : *cache;
}

t_hashtab *local_table(void *x)
{
    t_object *local = nullptr;
    if (object_obex_lookup(x, _common_symbols->s_attributes, &local) != KRO_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_hashtab *>(local);
}

t_object *table_get(t_hashtab *table, t_symbol *name)
{
    t_object *attr = nullptr;
    if (!table || hashtab_lookup(table, name, &attr) != KRO_ERR_NONE)
        return nullptr;
    return attr;
}

// The attribute for a read or write by name and the object that owns it:
// x's own, else (for an object box) that of the object the box holds.
t_object *attr_and_owner(void *x, t_symbol *name, t_object **owner)
{
    *owner = static_cast<t_object *>(x);
    if (t_object *attr = object_attr_get(x, name))
        return attr;
    t_object *held = object_method_boxobject(static_cast<t_object *>(x));
    if (!held)
        return nullptr;
    *owner = held;
    return object_attr_get(held, name);
}

kro_int answer_of(void *result) { return static_cast<kro_int>(reinterpret_cast<kro_word>(result)); }

//==============================================================================
// Names.

// Local names the class table lacks, appended after the class names.
kro_int merge_names(t_hashtab *class_table, kro_int cc, t_symbol **cv, kro_int lc, t_symbol **lv,
                    kro_int *count, t_symbol ***names)
{
    kro_int dup = 0;
    for (kro_int i = 0; i < lc; ++i)
        dup += table_get(class_table, lv[i]) ? 1 : 0;
    const kro_int total = cc + lc - dup;
    *count = 0;
    *names = nullptr;
    if (total <= 0)
        return KRO_ERR_NONE;
    *names = static_cast<t_symbol **>(sysmem_newptr(kro_int(sizeof(t_symbol *)) * total));
    if (!*names)
        return KRO_ERR_OUT_OF_MEMORY;
    if (cc)
        std::memcpy(*names, cv, sizeof(t_symbol *) * size_t(cc));
    kro_int n = cc;
    for (kro_int i = 0; i < lc; ++i) {
        if (!table_get(class_table, lv[i]))
            (*names)[n++] = lv[i];
    }
    *count = n;
    return KRO_ERR_NONE;
}

}  // namespace

//==============================================================================
// Finding attributes.

t_object *class_attr_get(t_class *c, t_symbol *name)
{
    return c && name ? table_get(c->c_attributes, name) : nullptr;
}

t_object *object_attr_get(void *x, t_symbol *name)
{
    t_class *c = object_class(x);
    if (!c || !name)
        return nullptr;
    if (t_object *attr = table_get(reinterpret_cast<t_hashtab *>(obex_attributes_known(x, c)), name))
        return attr;
    if (t_object *attr = class_attr_get(c, name))
        return attr;
    using attr_get_fn = t_object *(*)(void *, t_symbol *);
    if (method m = cached_method(static_cast<t_object *>(x), &c->c_attr_get, _common_symbols->s_attr_get))
        return fn_cast<attr_get_fn>(m)(x, name);
    return nullptr;
}

void *object_attr_gettarget(void *x, t_symbol *name)
{
    t_class *c = object_class(x);
    using gettarget_fn = void *(*)(void *, t_symbol *);
    if (c) {
        if (method m = cached_method(static_cast<t_object *>(x), &c->c_attr_gettarget,
                                     _common_symbols->s_attr_gettarget))
            return fn_cast<gettarget_fn>(m)(x, name);
    }
    return x;
}

kro_int object_attr_getnames(void *x, kro_int *count, t_symbol ***names)
{
    t_class *c = object_class(x);
    if (!c || !count || !names)
        return KRO_ERR_INVALID_PTR;
    if (c->c_flags & CLASS_FLAG_NOATTRIBUTES)
        return KRO_ERR_NONE;
    using getnames_fn = kro_int (*)(void *, kro_int *, t_symbol ***);
    if (method m = cached_method(static_cast<t_object *>(x), &c->c_attr_getnames, _common_symbols->s_attr_getnames))
        return fn_cast<getnames_fn>(m)(x, count, names);
    kro_int cc = 0, lc = 0;
    t_symbol **cv = nullptr, **lv = nullptr;
    hashtab_getkeys(c->c_attributes, &cc, &cv);  // count 0 and null without a table
    t_hashtab *local = local_table(x);
    if (!local) {
        *count = cc;
        *names = cv;
        return KRO_ERR_NONE;
    }
    hashtab_getkeys(local, &lc, &lv);
    kro_int err = merge_names(c->c_attributes, cc, cv, lc, lv, count, names);
    sysmem_freeptr(cv);
    sysmem_freeptr(lv);
    return err;
}

//==============================================================================
// Values.

namespace {

// x's attribute name with where it was found (*owner) and its getter (get)
// or setter (*fn); null when x, the attribute or the accessor is missing.
t_object *attr_with_accessor(void *x, t_symbol *name, bool get, t_object **owner, method *fn)
{
    if (!x)
        return nullptr;
    t_object *attr = attr_and_owner(x, name, owner);
    *fn = attr ? attr_accessor(attr, get) : nullptr;
    return *fn ? attr : nullptr;
}

}  // namespace

kro_int object_attr_getvalueof(void *x, t_symbol *name, kro_int *ac, t_atom **av)
{
    t_object *owner = nullptr;
    method getter = nullptr;
    t_object *attr = ac && av ? attr_with_accessor(x, name, true, &owner, &getter) : nullptr;
    if (!attr)
        return KRO_ERR_GENERIC;
    return fn_cast<t_attr_getter>(getter)(object_attr_gettarget(owner, name), attr, ac, av);
}

kro_int object_attr_setvalueof(void *x, t_symbol *name, kro_int ac, t_atom *av)
{
    t_object *owner = nullptr;
    method setter = nullptr;
    t_object *attr = attr_with_accessor(x, name, false, &owner, &setter);
    if (!attr)
        return KRO_ERR_GENERIC;
    kro_int result = fn_cast<t_attr_setter>(setter)(object_attr_gettarget(owner, name), attr, ac, av);
    object_notify(x, _common_symbols->s_attr_modified, attr);  // x: the box when the value came from inside it
    return result;
}

kro_int object_attr_usercanget(void *x, t_symbol *name)
{
    t_object *attr = object_attr_get(x, name);
    return attr ? answer_of(object_method(attr, _common_symbols->s_usercanget)) : 0;
}

kro_int object_attr_usercanset(void *x, t_symbol *name)
{
    t_object *attr = object_attr_get(x, name);
    return attr ? answer_of(object_method(attr, _common_symbols->s_usercanset)) : 0;
}

t_object *object_attr_getobj(void *x, t_symbol *name)
{
    if (!x || !name)
        return nullptr;
    kro_int ac = 0;
    t_atom *av = nullptr;
    t_object *result = nullptr;
    if (object_attr_getvalueof(x, name, &ac, &av) == KRO_ERR_NONE && ac > 0 && av)
        result = static_cast<t_object *>(atom_getobj(av));
    sysmem_freeptr(av);
    return result;
}

//==============================================================================
// Local attributes.

namespace {

kro_int remove_local(void *x, t_symbol *name, bool free_it)
{
    if (!x || !name)
        return KRO_ERR_INVALID_PTR;
    if (!object_obex_get(x))
        return KRO_ERR_GENERIC;
    t_hashtab *local = local_table(x);
    if (!local)
        return KRO_ERR_GENERIC;
    if (free_it)
        hashtab_delete(local, name);
    else
        hashtab_chuckkey(local, name);
    return KRO_ERR_NONE;
}

}  // namespace

kro_int object_chuckattr(void *x, t_symbol *name) { return remove_local(x, name, false); }
kro_int object_deleteattr(void *x, t_symbol *name) { return remove_local(x, name, true); }

kro_int object_attrhash_apply(t_object *target, t_hashtab *table)
{
    kro_int kc = 0;
    t_symbol **kv = nullptr;
    if (!target || !table || hashtab_getkeys(table, &kc, &kv) != KRO_ERR_NONE)
        return KRO_ERR_NONE;
    for (kro_int i = 0; i < kc; ++i) {
        t_object *clone = object_clone(table_get(table, kv[i]));
        if (clone && object_addattr(target, clone) != KRO_ERR_NONE)
            object_free(clone);
    }
    sysmem_freeptr(kv);
    return KRO_ERR_NONE;
}

kro_int attr_typedfun_set(void *x, t_object *attr, kro_int ac, t_atom *av)
{
    if (!attr)
        return KRO_ERR_INVALID_PTR;
    t_object *mo = object_attr_getobj(attr, gensym("typedfun"));
    t_messlist *entry = object_classname_compare(mo, gensym("method_object")) ? method_object_getmesslist(mo) : nullptr;
    if (!entry) {
        error("attr_typedfun_set: no method object");
        return KRO_ERR_NONE;
    }
    object_method_typedfun(x, entry, entry->m_sym, ac, av, nullptr);
    return KRO_ERR_NONE;
}

//==============================================================================
// "get<name>" messages.

namespace {

// <name> of a selector "get<name>", or null when s is not such a selector.
t_symbol *dumped_name(t_symbol *s)
{
    if (!s || !s->s_name || std::strlen(s->s_name) <= k_get_prefix ||
        std::strncmp(s->s_name, "get", k_get_prefix) != 0)
        return nullptr;
    return gensym(s->s_name + k_get_prefix);
}

}  // namespace

void object_attr_getdump(void *x, t_symbol *s, kro_int ac, t_atom *av)
{
    (void)ac;
    (void)av;
    t_symbol *name = dumped_name(s);
    method dumpout = x && name ? zgetfn(static_cast<t_object *>(x), _common_symbols->s_dumpout) : nullptr;
    if (!dumpout)
        return;
    kro_int count = 0;
    t_atom *atoms = nullptr;
    object_attr_getvalueof(x, name, &count, &atoms);
    using dumpout_fn = void (*)(void *, t_symbol *, kro_int, t_atom *);
    fn_cast<dumpout_fn>(dumpout)(x, name, count, atoms);
    sysmem_freeptr(atoms);
}

kro_int object_attr_dumpout(void *x, t_symbol *s, kro_int ac, t_atom *av)
{
    (void)ac;
    (void)av;
    t_symbol *name = dumped_name(s);
    if (!name)
        return KRO_ERR_GENERIC;
    kro_int count = 0;
    t_atom *atoms = nullptr;
    if (object_attr_getvalueof(x, name, &count, &atoms) != KRO_ERR_NONE) {
        sysmem_freeptr(atoms);
        return KRO_ERR_GENERIC;
    }
    object_method(x, _common_symbols->s_dumpout, name, count, atoms);
    sysmem_freeptr(atoms);
    return KRO_ERR_NONE;
}

kro_int class_dumpout_wrap(t_class *c)
{
    kro_int kc = 0;
    t_symbol **kv = nullptr;
    if (!c || !c->c_attributes || hashtab_getkeys(c->c_attributes, &kc, &kv) != KRO_ERR_NONE)
        return KRO_ERR_GENERIC;
    kro_int result = KRO_ERR_NONE;
    try {
        for (kro_int i = 0; i < kc; ++i) {
            t_object *attr = table_get(c->c_attributes, kv[i]);
            if (attr && answer_of(object_method(attr, _common_symbols->s_usercanget)))
                class_addmethod(c, as_method(&object_attr_dumpout), ("get" + std::string(kv[i]->s_name)).c_str(),
                                A_GIMME, 0);
        }
    } catch (const std::bad_alloc &) {
        result = KRO_ERR_OUT_OF_MEMORY;
    }
    sysmem_freeptr(kv);
    return result;
}

//==============================================================================
// Debug listings.

kro_int attr_symcompare(t_object *attr, t_symbol *name)
{
    return attr && name && reinterpret_cast<t_attr *>(attr)->name == name ? 1 : 0;
}

namespace {

void print_table(t_object *x, t_hashtab *table, kro_int depth)
{
    kro_int kc = 0;
    t_symbol **kv = nullptr;
    if (hashtab_getkeys(table, &kc, &kv) != KRO_ERR_NONE)
        return;
    for (kro_int i = 0; i < kc; ++i)
        object_print_attr(x, table_get(table, kv[i]), depth);
    sysmem_freeptr(kv);
}

}  // namespace

namespace {

void print_attr_line(t_object *x, t_object *attr, kro_int depth)
{
    std::string indent;
    for (kro_int i = 0; i <= depth; ++i)
        indent += "     ";
    const t_attr *a = reinterpret_cast<t_attr *>(attr);
    std::string line = indent + "attribute: name=" + (a->name ? a->name->s_name : "") +
                       " type=" + (a->type ? a->type->s_name : "undefined");
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (x && object_attr_getvalueof(x, a->name, &ac, &av) == KRO_ERR_NONE && ac > 0 && av) {
        kro_int size = 0;
        char *text = nullptr;
        atom_gettext(ac, av, &size, &text, 0);
        line += std::string(" value=") + (text ? text : "");
        sysmem_freeptr(text);
    }
    sysmem_freeptr(av);
    cpost("%s\n", line.c_str());
}

}  // namespace

void object_print_attr(t_object *x, t_object *attr, kro_int depth)
{
    if (!attr)
        return;
    try {
        print_attr_line(x, attr, depth);
    } catch (const std::bad_alloc &) {
        return;  // a debug listing: nothing more to say without memory
    }
    print_table(nullptr, local_table(attr), depth + 1);
}

void class_print_attrs(t_class *c)
{
    if (!c)
        return;
    cpost("CLASS: %s\n", c->c_sym ? c->c_sym->s_name : "undefined");
    print_table(nullptr, c->c_attributes, 0);
}

void object_print_attrs(t_object *x)
{
    t_class *c = object_class(x);
    if (!c)
        return;
    cpost("OBJECT: ptr=%p class=%s\n", static_cast<void *>(x), c->c_sym ? c->c_sym->s_name : "undefined");
    if (t_hashtab *local = local_table(x); local && hashtab_getsize(local)) {
        cpost("     OBJECT LOCAL ATTRIBUTES:\n");
        print_table(x, local, 1);
    }
    cpost("     CLASS ATTRIBUTES:\n");
    print_table(x, c->c_attributes, 1);
}
