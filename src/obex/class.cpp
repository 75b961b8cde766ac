// class.cpp - class records and their method lists: making a class, adding
// methods, finding a method by selector, and the class's extra table.
//
// Invariant: a class's method list is one block of c_messcount entries, the
// head entry first (its selector word is the class record, its first type
// bytes the tag 'obex') and an entry with a null selector last. Entries are
// only ever appended before the end entry, so an entry keeps its index for
// the life of the class (the block itself may move while methods are added).
// Every method added with class_addmethod is also a "method_object" in the
// extra table's "methods" table; class_register hands that table to the
// record (c_methods), and classes with more than 20 entries are searched
// through it instead of by scanning the list (the lookup itself is inline in
// classlookup.h, shared with the message paths).
#include "kro/class.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kro/attr.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/hashtab.h"
#include "kro/linklist.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/classlookup.h"
#include "obex/classregistry.h"
#include "kernel/kroglobals.h"
#include "kernel/varargs.h"
#include "obex/class_internal.h"

// Most type codes a method entry keeps (the 8th byte is always 0), and most
// a constructor entry keeps.
static constexpr int kMethodCodes = 7;
static constexpr int kConstructorCodes = 6;

// The static entries; their selectors are filled by obex_init.
t_messlist _mess_nonmethod = {nullptr, nullptr, {0}};
t_messlist _mess_freemethod = {nullptr, nullptr, {0}};
t_messlist g_mess_attr_getdump = {nullptr, nullptr, {A_GIMME}};
t_messlist g_mess_attr_set = {nullptr, nullptr, {A_GIMME}};

//==============================================================================
// Small helpers.

static method as_method(kro_word (*fn)(void)) { return fn_cast<method>(fn); }

// The hash table stored under key in the extra table, made (with the default
// size, owned by the extra table) when missing; null when it cannot be made.
static t_hashtab *extra_table_enforce(t_class *c, t_symbol *key)
{
    t_hashtab *table = static_cast<t_hashtab *>(class_extra_lookup(c, key));
    if (table)
        return table;
    table = hashtab_new(0);
    if (!table)
        return nullptr;
    if (class_extra_store(c, key, table) != KRO_ERR_NONE) {
        object_free(table);
        return nullptr;
    }
    return table;
}

// Copies the class's sticky method attributes (its "sticky_method" table)
// onto a new method object as the method object's own attributes.
static void sticky_methods_apply(t_class *c, t_object *mo)
{
    if (t_hashtab *sticky = static_cast<t_hashtab *>(class_extra_lookup(c, _common_symbols->s_sticky_method)))
        object_attrhash_apply(mo, sticky);
}

// Keeps a copy of the entry as a "method_object" in the class's methods
// table. A method object that cannot be made is simply missing.
static void methods_table_add(t_class *c, const t_messlist &entry)
{
    t_object *mo = method_object_new_messlist(const_cast<t_messlist *>(&entry));
    if (!mo)
        return;
    sticky_methods_apply(c, mo);
    t_hashtab *methods = extra_table_enforce(c, _common_symbols->s_methods);
    if (!methods) {
        object_free(mo);
        return;
    }
    hashtab_store(methods, entry.m_sym, mo);  // frees an earlier method object of the selector
}

// Method lists a class left behind when its list moved to a bigger block.
// Instances made before the move still point into them (their class, their
// older entries), so they live as long as the class; class_free releases
// them through class_messlist_release.
static std::mutex s_retired_mutex;
static std::unordered_multimap<t_class *, void *> s_retired;

void class_messlist_release(t_class *c)
{
    std::vector<void *> blocks;
    {
        std::lock_guard<std::mutex> lock(s_retired_mutex);
        auto [first, last] = s_retired.equal_range(c);
        for (auto it = first; it != last; ++it)
            blocks.push_back(it->second);
        s_retired.erase(c);
    }
    for (void *block : blocks)
        sysmem_freeptr(block);
}

// Appends the entry before the end entry; -1 (list unchanged) when the list
// is missing or cannot grow. The list grows in place while its block has
// room; otherwise it moves to a block of twice the entries and the old block
// is kept (see s_retired), so the blocks kept add up to less than the list.
static kro_int messlist_append(t_class *c, const t_messlist &entry)
{
    if (!c->c_messlist || c->c_messcount < 2)
        return KRO_ERR_GENERIC;
    kro_int count = c->c_messcount + 1;
    const kro_int bytes = count * kro_int(sizeof(t_messlist));
    t_messlist *list = c->c_messlist;
    if (sysmem_ptrsize(list) < bytes) {
        const kro_int room = 2 * c->c_messcount;
        auto *grown = static_cast<t_messlist *>(sysmem_newptrclear(room * kro_int(sizeof(t_messlist))));
        if (!grown)
            return KRO_ERR_GENERIC;
        std::memcpy(grown, list, size_t(c->c_messcount) * sizeof(t_messlist));
        {
            std::lock_guard<std::mutex> lock(s_retired_mutex);
            s_retired.emplace(c, list);
        }
        list = grown;
    }
    // The new end entry first, so that a scan of the list always meets one.
    list[count - 1] = t_messlist{nullptr, nullptr, {0}};
    list[count - 2] = entry;
    c->c_messlist = list;
    c->c_messcount = count;
    return KRO_ERR_NONE;
}

// A new method list of three entries: head (holding c), "classname", end.
static t_messlist *messlist_new(t_class *c)
{
    t_messlist *list = static_cast<t_messlist *>(sysmem_newptrclear(3 * kro_int(sizeof(t_messlist))));
    if (!list)
        return nullptr;
    list[0].m_sym = reinterpret_cast<t_symbol *>(c);
    const uint32_t tag = MESSLIST_TAG_OBEX;
    std::memcpy(list[0].m_type, &tag, sizeof tag);
    list[1].m_sym = _common_symbols->s_classname;
    list[1].m_fun = fn_cast<method>(&object_classname);
    list[1].m_type[0] = A_CANT;
    return list;
}

//==============================================================================
// Making classes.

t_class *class_new(const char *name, method mnew, method mfree, kro_int size, method mmenu, kro_int type, ...)
{
    if (!name) {
        error("class_new: no class name");
        return nullptr;
    }
    if (size < 0 || size > INT16_MAX) {
        error("class_new: %s: instance size %d out of range", name, size);
        return nullptr;
    }
    t_messlist ctor = {gensym(name), mnew, {0}};
    if (type) {
        ctor.m_type[0] = static_cast<char>(type);
        va_list ap;
        va_start(ap, type);
        varargs_typecodes(ap, ctor.m_type + 1, kConstructorCodes - 1);
        va_end(ap);
    }
    t_class *c = static_cast<t_class *>(sysmem_newptrclear(sizeof(t_class)));
    t_messlist *newmess = static_cast<t_messlist *>(sysmem_newptr(sizeof(t_messlist)));
    if (!c || !newmess) {
        sysmem_freeptr(newmess);
        sysmem_freeptr(c);
        return nullptr;
    }
    *newmess = ctor;
    c->c_sym = ctor.m_sym;
    c->c_filename = ctor.m_sym;
    c->c_freefun = mfree;
    c->c_size = static_cast<int16_t>(size);
    c->c_menufun = mmenu;
    c->c_newmess = newmess;
    c->c_messlist = messlist_new(c);
    if (!c->c_messlist) {
        error("class_new: could not allocate messlist handle");
        sysmem_freeptr(newmess);
        sysmem_freeptr(c);
        return nullptr;
    }
    c->c_messcount = 3;
    return c;
}

kro_int class_addmethod(t_class *c, method m, const char *name, ...)
{
    if (!c || !name)
        return KRO_ERR_INVALID_PTR;
    t_messlist entry = {gensym(name), m, {0}};
    va_list ap;
    va_start(ap, name);
    varargs_typecodes(ap, entry.m_type, kMethodCodes);
    va_end(ap);
    kro_methods_changed();
    if (!(c->c_flags & CLASS_FLAG_METHODTABLE_ONLY) && messlist_append(c, entry) != KRO_ERR_NONE)
        return KRO_ERR_GENERIC;
    methods_table_add(c, entry);
    return KRO_ERR_NONE;
}

kro_int class_addtypedwrapper(t_class *c, method m, const char *name, ...)
{
    if (!c || !name)
        return KRO_ERR_INVALID_PTR;
    t_hashtab *wrappers = extra_table_enforce(c, _common_symbols->s_typedwrapper);
    t_messlist *entry = static_cast<t_messlist *>(sysmem_newptrclear(sizeof(t_messlist)));
    if (!wrappers || !entry) {
        sysmem_freeptr(entry);
        return KRO_ERR_INVALID_PTR;
    }
    entry->m_sym = gensym(name);
    entry->m_fun = m;
    va_list ap;
    va_start(ap, name);
    varargs_typecodes(ap, entry->m_type, kMethodCodes);
    va_end(ap);
    // A memory block: the table frees it when it is replaced or the class goes.
    kro_methods_changed();
    hashtab_storeflags(wrappers, entry->m_sym, reinterpret_cast<t_object *>(entry), LINKLIST_FLAG_MEMORY);
    return KRO_ERR_NONE;
}

t_messlist *class_typedwrapper_get(t_class *c, t_symbol *s)
{
    t_hashtab *wrappers = static_cast<t_hashtab *>(class_extra_lookup(c, _common_symbols->s_typedwrapper));
    t_object *entry = nullptr;
    if (!wrappers || !s || hashtab_lookup(wrappers, s, &entry) != KRO_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_messlist *>(entry);
}

//==============================================================================
// The extra table.

kro_int class_extra_storeflags(t_class *c, t_symbol *key, void *value, kro_int flags)
{
    if (!c || !key || !value)
        return KRO_ERR_INVALID_PTR;
    if (!c->c_extra) {
        c->c_extra = hashtab_new(0);
        if (!c->c_extra)
            return KRO_ERR_GENERIC;
    }
    return hashtab_storeflags(c->c_extra, key, static_cast<t_object *>(value), flags);
}

kro_int class_extra_store(t_class *c, t_symbol *key, void *value)
{
    return class_extra_storeflags(c, key, value, 0);
}

void *class_extra_lookup(t_class *c, t_symbol *key)
{
    t_object *value = nullptr;
    if (!c || !key || !c->c_extra || hashtab_lookup(c->c_extra, key, &value) != KRO_ERR_NONE)
        return nullptr;
    return value;
}

kro_int class_sticky(t_class *c, t_symbol *kind, t_symbol *key, t_object *o)
{
    if (!c || !kind || !key || !o)
        return KRO_ERR_INVALID_PTR;
    t_hashtab *table = extra_table_enforce(c, kind);
    if (!table)
        return KRO_ERR_GENERIC;
    hashtab_store(table, key, o);
    return KRO_ERR_NONE;
}

kro_int class_sticky_clear(t_class *c, t_symbol *kind, t_symbol *key)
{
    t_hashtab *table = static_cast<t_hashtab *>(class_extra_lookup(c, kind));
    if (!table)
        return KRO_ERR_GENERIC;
    if (!key || key == _common_symbols->s_all)
        return hashtab_delete(c->c_extra, kind);  // the kind table and its objects
    return hashtab_delete(table, key);
}

kro_int class_addadornment(t_class *c, t_object *o)
{
    if (!c || !o)
        return KRO_ERR_INVALID_PTR;
    t_hashtab *adornments = extra_table_enforce(c, _common_symbols->s_adornments);
    if (!adornments)
        return KRO_ERR_INVALID_PTR;
    hashtab_store(adornments, object_classname(o), o);
    return KRO_ERR_NONE;
}

void *class_adornment_get(t_class *c, t_symbol *classname)
{
    t_hashtab *adornments = static_cast<t_hashtab *>(class_extra_lookup(c, _common_symbols->s_adornments));
    t_object *o = nullptr;
    if (!adornments || !classname || hashtab_lookup(adornments, classname, &o) != KRO_ERR_NONE)
        return nullptr;
    return o;
}

//==============================================================================
// Finding methods.

t_messlist *class_lookup_table(t_class *c, t_symbol *s)
{
    t_object *mo = nullptr;
    if (!s || hashtab_lookup(c->c_methods, s, &mo) != KRO_ERR_NONE)
        return nullptr;
    return method_object_getmesslist(mo);
}

t_messlist *class_fastmess(t_class *c, t_symbol *s)
{
    return class_lookup(c, s);
}

t_messlist *class_mess(t_class *c, t_symbol *s)
{
    if (!c || !c->c_messlist)
        return &_mess_nonmethod;
    if (s == _common_symbols->s_free)
        return &_mess_freemethod;
    return class_lookup(c, s);
}

method class_method(t_class *c, t_symbol *s)
{
    if (!c || !c->c_messlist)
        return as_method(method_false);
    if (s == _common_symbols->s_free)
        return fn_cast<method>(&object_free);
    t_messlist *entry = class_lookup(c, s);
    return entry ? entry->m_fun : as_method(method_false);
}

t_object *class_getmethod_object(t_class *c, t_symbol *s)
{
    if (!c || !s)
        return nullptr;
    // Before registration the table is only in the extra table.
    t_hashtab *methods = c->c_methods;
    if (!methods)
        methods = static_cast<t_hashtab *>(class_extra_lookup(c, _common_symbols->s_methods));
    t_object *mo = nullptr;
    if (!methods || hashtab_lookup(methods, s, &mo) != KRO_ERR_NONE)
        return nullptr;
    return mo;
}

kro_word method_true(void) { return 1; }
kro_word method_false(void) { return 0; }

//==============================================================================
// Accessors.

t_symbol *class_nameget(t_class *c) { return c->c_sym; }
kro_int class_obexoffset_get(t_class *c) { return c->c_obexoffset; }

t_class *class_obexoffset_set(t_class *c, kro_int offset)
{
    c->c_obexoffset = offset;
    return c;
}

kro_int class_is_box(t_class *c) { return c && (c->c_flags & CLASS_FLAG_BOX) ? 1 : 0; }
kro_int class_is_ui(t_class *c) { return c && (c->c_flags & CLASS_FLAG_UIOBJECT) ? 1 : 0; }

t_class *class_set_ui(t_class *c)
{
    if (c)
        c->c_flags |= CLASS_FLAG_UIOBJECT;
    return c;
}

method class_menufun_get(t_class *c) { return c ? c->c_menufun : nullptr; }

t_class *object_class(void *x)
{
    return object_class_inline(static_cast<t_object *>(x));
}

t_symbol *object_classname(void *x)
{
    t_class *c = object_class(x);
    return c && c->c_sym ? c->c_sym : ps_;
}

kro_int object_classname_compare(void *x, t_symbol *name)
{
    t_class *c = object_class(x);
    return name && c && c->c_sym == name ? 1 : 0;
}

//==============================================================================
// Start-up: the static entries.

// Called by obex_init once the symbol table exists. The attribute entries
// are what a message naming an attribute dispatches to: "get<name>" reads
// the value to the dump outlet, "<name>" writes it and notifies.
void class_static_entries_init(void)
{
    _mess_nonmethod = t_messlist{gensym("nonmethod"), as_method(method_false), {0}};
    _mess_freemethod = t_messlist{_common_symbols->s_free, fn_cast<method>(&object_free), {0}};
    g_mess_attr_getdump = t_messlist{gensym("g_mess_attr_getdump"), fn_cast<method>(&object_attr_getdump), {A_GIMME}};
    g_mess_attr_set = t_messlist{gensym("g_mess_attr_setvalueof"), fn_cast<method>(&object_attr_setvalueof), {A_GIMME}};
}
