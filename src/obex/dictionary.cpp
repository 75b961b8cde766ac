// dictionary.cpp - the dictionary: keyed atoms in the order of last
// appending, owning their nested values.
//
// Invariants: the entry list (list flags 0, so it frees the entries) holds
// one entry per key. A dictionary of fewer than kTableFrom entries finds
// them by walking that list and has no hash table; once it reaches that
// count it makes the table (key -> entry, stored as references, so it frees
// nothing), which from then on holds the same entries as the list until the
// dictionary is cleared. Either way the keys are listed in the table's
// order (dictionary_getkeys). An entry frees its value when
// it is freed, unless its flags hold 1 or 2; an owned atom array value takes
// every object inside it (and inside nested arrays) with it. String values
// are turned into atoms by the readers under one process-wide lock, and a
// string is freed then only when the entry owns it.
#include "kro/dictionary.h"

#include "obex/dictionary_internal.h"
#include "obex/hashtab_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/console.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/linklist_internal.h"
#include "kernel/debughooks.h"
#include "kernel/lightlock.h"
#include "kernel/atomtext_internal.h"
#include "obex/atomarray_internal.h"
#include "obex/krodebug_internal.h"

using kro_native::as_method;

// The class records, made once by dictionary_initclass (never freed).
static std::atomic<t_class *> s_dictionary_class{nullptr};
static std::atomic<t_class *> s_entry_class{nullptr};
static std::once_flag s_dictionary_once;
// Live dictionaries: made minus freed (any thread).
static std::atomic<kro_int> s_instances{0};
// Serialises the conversion of string values into atoms (any thread), so two
// readers never both convert and free the same string.
static t_lightlock s_convert_lock;

// Entry flags under which the entry does not own its value.
static constexpr kro_int kNotOwned = DICTIONARY_ENTRY_REFERENCE | DICTIONARY_ENTRY_DATA;

// The entry count at which a dictionary makes its hash table. Most
// dictionaries (the box and cord records of a document, JSON objects) hold a
// handful of keys, found as fast by a walk of the list; a table of 59 slots
// with a slot list per key costs many times what they hold. A box record
// holds about 16 keys once its class defaults are added, and lives only
// until its box is made: making and freeing a table for it cost more than
// all the walks it saved.
static constexpr kro_int kTableFrom = 32;
// Slots of the table.
static constexpr kro_int kTableSlots = 59;

//==============================================================================
// Values

// Whether p is a live object: aligned, plausible, carrying the magic word.
static bool is_object(const void *p)
{
    auto addr = reinterpret_cast<uintptr_t>(p);
    if (addr < 4096 || addr % alignof(t_object) != 0)
        return false;
    return static_cast<const t_object *>(p)->o_magic == OBJ_MAGIC;
}

static bool object_is(t_object *o, t_symbol *classname)
{
    return is_object(o) && object_classname(o) == classname;
}

// Frees an owned object; an atom array takes the objects inside it along.
static void release_object(t_object *o)
{
    if (!is_object(o))
        return;
    // The class record, not its name: no symbol look-up for every value freed.
    t_class *arrays = atomarray_class();
    if (arrays && object_class(o) == arrays) {
        auto *array = reinterpret_cast<t_atomarray *>(o);
        for (kro_int i = 0; i < array->ac; i++) {
            if (array->av[i].a_type == A_OBJ)
                release_object(array->av[i].a_w.w_obj);
        }
    }
    object_free(o);
}

// The atom a text stands for: ";" and "," separators, "$" and one digit a
// dollar argument, anything else the symbol of the text.
static void text_to_atom(const char *text, t_atom *a)
{
    if (!text)
        text = "";
    if (std::strcmp(text, ";") == 0) {
        a->a_type = A_SEMI;
        a->a_w.w_long = 0;
    } else if (std::strcmp(text, ",") == 0) {
        a->a_type = A_COMMA;
        a->a_w.w_long = 0;
    } else if (text[0] == '$' && text[1] >= '0' && text[1] <= '9' && text[2] == '\0') {
        a->a_type = A_DOLLAR;
        a->a_w.w_long = text[1] - '0';
    } else {
        atom_setsym(a, gensym(text));
    }
}

// Replaces a string object atom by the atom of its text; frees the string
// only when owned. Caller holds s_convert_lock when the atom is shared.
static void convert_string(t_atom *a, bool owned)
{
    if (!atomisstring(a))
        return;
    auto *s = reinterpret_cast<t_string *>(a->a_w.w_obj);
    text_to_atom(string_getptr(s), a);
    if (owned)
        object_free(s);
}

void string_toatom(t_atom *a)
{
    if (a)
        convert_string(a, true);
}

//==============================================================================
// Entries

t_dictionary_entry *dictionary_entry_new(t_symbol *key, const t_atom *atom)
{
    dictionary_initclass();
    auto *x = static_cast<t_dictionary_entry *>(object_alloc(dictionary_entry_class()));
    if (!x)
        return nullptr;
    x->de_key = key;
    if (atom) {
        x->de_value = *atom;
    } else {
        x->de_value.a_type = A_NOTHING;
        x->de_value.a_w.w_obj = nullptr;
    }
    x->de_flags = 0;
    return x;
}

void dictionary_entry_free(t_dictionary_entry *x)
{
    if (!x)
        return;
    if (!(x->de_flags & kNotOwned) && x->de_value.a_type == A_OBJ)
        release_object(x->de_value.a_w.w_obj);
    x->de_value.a_type = A_NOTHING;
    x->de_value.a_w.w_obj = nullptr;
}

t_symbol *dictionary_entry_getkey(t_dictionary_entry *x)
{
    return x ? x->de_key : nullptr;
}

void dictionary_entry_getvalue(t_dictionary_entry *x, t_atom *value)
{
    if (x && value)
        *value = x->de_value;
}

//==============================================================================
// Class

struct dictionary_method {
    const char *name;  // selector
    method fn;         // called with native words
};

// The methods of "dictionary", all "cant", in their registration order.
static const dictionary_method k_dictionary_methods[] = {
    {"appendlong", as_method(dictionary_appendlong)},
    {"appendfloat", nullptr},  // a double cannot travel in a native word
    {"appendsym", as_method(dictionary_appendsym)},
    {"appendatom", as_method(dictionary_appendatom)},
    {"appendatoms", as_method(dictionary_appendatoms)},
    {"appendatomarray", as_method(dictionary_appendatomarray)},
    {"appenddictionary", as_method(dictionary_appenddictionary)},
    {"getlong", as_method(dictionary_getlong)},
    {"getfloat", as_method(dictionary_getfloat)},
    {"getsym", as_method(dictionary_getsym)},
    {"getatom", as_method(dictionary_getatom)},
    {"getatoms", as_method(dictionary_getatoms)},
    {"copyatoms", as_method(dictionary_copyatoms)},
    {"getatomarray", as_method(dictionary_getatomarray)},
    {"getdictionary", as_method(dictionary_getdictionary)},
    {"getentrycount", as_method(dictionary_getentrycount)},
    {"getkeys", as_method(dictionary_getkeys)},
    {"freekeys", as_method(dictionary_freekeys)},
    {"deleteentry", as_method(dictionary_deleteentry)},
    {"clear", as_method(dictionary_clear)},
    {"funall", as_method(dictionary_funall)},
    {"object_clone", as_method(dictionary_clone)},
    {"copyunique", as_method(dictionary_copyunique)},
    {"readonly", as_method(dictionary_readonly)},
    {nullptr, nullptr},
};

// The methods of "dictionary_entry".
static const dictionary_method k_entry_methods[] = {
    {"getkey", as_method(dictionary_entry_getkey)},
    {"getvalue", as_method(dictionary_entry_getvalue)},
    {nullptr, nullptr},
};

static t_class *dictionary_make_class(const char *name, method mnew, method mfree, size_t size, const dictionary_method *methods)
{
    t_class *c = class_new(name, mnew, mfree, static_cast<kro_int>(size), nullptr, 0);
    if (!c)
        return nullptr;
    for (const dictionary_method *m = methods; m->name; m++) {
        if (m->fn)
            class_addmethod(c, m->fn, m->name, A_CANT, 0);
    }
    return c;
}

// "dictionary_instances", the name the live count is published under; set
// once by make_classes.
static std::atomic<t_symbol *> s_instances_name{nullptr};

// Adds delta to the live count and hands the new count to the debug object,
// which keeps it only while debugging is on.
static void count_instances(kro_int delta)
{
    kro_int now = s_instances.fetch_add(delta) + delta;
    if (kro_upcall(kro_debughooks.krodebug_isenabled))
        kro_debughooks.krodebug_setformat(s_instances_name.load(std::memory_order_acquire), "l", now);
}

static void make_classes()
{
    static const char *const k_symbols[] = {"atomarray", "dictionary", "dictionary_instances", "prototype",
                                            "getatoms",  "copyatoms",  "getptr", "string", "attr_offset_array"};
    for (const char *name : k_symbols)
        gensym(name);
    s_instances_name.store(gensym("dictionary_instances"), std::memory_order_release);
    s_dictionary_class.store(dictionary_make_class("dictionary", as_method(dictionary_new), as_method(dictionary_free),
                                        sizeof(t_dictionary), k_dictionary_methods),
                             std::memory_order_release);
    s_entry_class.store(dictionary_make_class("dictionary_entry", as_method(dictionary_entry_new),
                                   as_method(dictionary_entry_free), sizeof(t_dictionary_entry), k_entry_methods),
                        std::memory_order_release);
}

void dictionary_initclass(void)
{
    // The entry class is stored last: once it is there, all is made.
    if (s_entry_class.load(std::memory_order_acquire))
        return;
    std::call_once(s_dictionary_once, make_classes);
}

t_class *dictionary_class(void)
{
    return s_dictionary_class.load(std::memory_order_acquire);
}

t_class *dictionary_entry_class(void)
{
    return s_entry_class.load(std::memory_order_acquire);
}

//==============================================================================
// Life

// The table, or null while the dictionary walks its list. Published once
// filled (make_table), so a reader sees either no table or a whole one.
static t_hashtab *table_of(t_dictionary *x)
{
    return std::atomic_ref<t_hashtab *>(x->d_hashtab).load(std::memory_order_acquire);
}

// A fresh list, read-only when asked, and no table -> false when out of
// memory.
static bool make_storage(t_dictionary *x, kro_int readonly)
{
    x->d_hashtab = nullptr;
    x->d_linklist = linklist_newreadonly(readonly);
    return x->d_linklist != nullptr;
}

// Drops the table without freeing entries, then the list with its entries.
static void release_storage(t_dictionary *x)
{
    if (x->d_hashtab)
        hashtab_chuck(x->d_hashtab);
    if (x->d_linklist)
        object_free(x->d_linklist);
    x->d_hashtab = nullptr;
    x->d_linklist = nullptr;
}

// Stores one entry of the list into the table under construction; clears ok
// when memory runs out.
struct table_fill {
    t_hashtab *table;  // the table being filled; not owned
    bool ok;           // every store so far succeeded
};

static void fill_entry(t_dictionary_entry *entry, table_fill *fill)
{
    if (fill->ok && hashtab_storeflags(fill->table, entry->de_key, reinterpret_cast<t_object *>(entry),
                                       HASHTAB_FLAG_REFERENCE) != KRO_ERR_NONE)
        fill->ok = false;
}

// Makes the table of a dictionary that has grown to kTableFrom entries: the
// entries go in in list order, so the table holds them as one there from the
// start would. The table stores references only and is silent: it is
// private to the dictionary, so no client can be attached to hear its
// changes; it is read-only when the list is. Without memory for it the
// dictionary goes on walking its list.
static void make_table(t_dictionary *x)
{
    t_hashtab *table = hashtab_new(kTableSlots);
    if (!table)
        return;
    hashtab_flags(table, HASHTAB_FLAG_REFERENCE | HASHTAB_FLAG_SILENT);
    table->ht_readonly = linklist_isreadonly(x->d_linklist);
    table_fill fill{table, true};
    linklist_funall(x->d_linklist, as_method(fill_entry), &fill);
    if (!fill.ok) {
        hashtab_chuck(table);
        return;
    }
    std::atomic_ref<t_hashtab *>(x->d_hashtab).store(table, std::memory_order_release);
}

t_dictionary *dictionary_newreadonly(kro_int readonly)
{
    dictionary_initclass();
    auto *x = static_cast<t_dictionary *>(object_alloc(dictionary_class()));
    if (!x)
        return nullptr;
    x->d_hashtab = nullptr;
    x->d_linklist = nullptr;
    count_instances(1);
    if (!make_storage(x, readonly ? 1 : 0)) {
        object_free(x);
        return nullptr;
    }
    return x;
}

t_dictionary *dictionary_new(void)
{
    return dictionary_newreadonly(0);
}

void dictionary_free(t_dictionary *x)
{
    if (!x)
        return;
    release_storage(x);
    count_instances(-1);
}

kro_int dictionary_clear(t_dictionary *x)
{
    if (!x)
        return KRO_ERR_GENERIC;
    release_storage(x);
    return make_storage(x, 0) ? KRO_ERR_NONE : KRO_ERR_GENERIC;
}

kro_int dictionary_instancecount(void)
{
    return s_instances.load();
}

//==============================================================================
// Finding and removing

// The entry of key through the table, or by a walk of the list (the key is
// an entry's first field after its header, as a table entry's is).
static t_dictionary_entry *find_entry(t_dictionary *x, t_symbol *key)
{
    if (!x || !key)
        return nullptr;
    t_hashtab *table = table_of(x);
    if (table) {
        t_object *entry = nullptr;
        if (hashtab_lookup(table, key, &entry) != KRO_ERR_NONE)
            return nullptr;
        return reinterpret_cast<t_dictionary_entry *>(entry);
    }
    return static_cast<t_dictionary_entry *>(linklist_findentry(x->d_linklist, key));
}

// Takes the entry out of table and list and frees it (and its owned value).
static void remove_entry(t_dictionary *x, t_dictionary_entry *entry)
{
    if (t_hashtab *table = table_of(x))
        hashtab_chuckkey(table, entry->de_key);
    kro_int index = linklist_objptr2index(x->d_linklist, entry);
    if (index >= 0)
        linklist_deleteindex(x->d_linklist, index);
}

kro_int dictionary_deleteentry(t_dictionary *x, t_symbol *key)
{
    t_dictionary_entry *entry = find_entry(x, key);
    if (!entry)
        return KRO_ERR_GENERIC;
    remove_entry(x, entry);
    return KRO_ERR_NONE;
}

kro_int dictionary_chuckentry(t_dictionary *x, t_symbol *key)
{
    t_dictionary_entry *entry = find_entry(x, key);
    if (!entry)
        return KRO_ERR_GENERIC;
    atom_setlong(&entry->de_value, 0);
    remove_entry(x, entry);
    return KRO_ERR_NONE;
}

//==============================================================================
// Appending

// Removes the key's old entry before a new one holding value comes in.
// Appending a key's own value again must not free it with the old entry.
static void drop_old_entry(t_dictionary *x, t_symbol *key, t_dictionary_entry *old, const t_atom *value)
{
    bool same = old && value->a_type == A_OBJ && old->de_value.a_type == A_OBJ &&
                old->de_value.a_w.w_obj == value->a_w.w_obj;
    if (same)
        dictionary_chuckentry(x, key);
    else if (old)
        remove_entry(x, old);
}

// Makes room for a new entry for key, holding value: the key's old entry
// goes, and the new one is put into the table when there is one. A key the
// table does not hold (the usual case) is stored by the same search that
// finds it missing. A key held with a null value is held all the same and
// takes the general path, as with a separate look-up. With known_absent the
// caller has just found no entry for key: a list without a table is not
// searched again.
static kro_int store_key(t_dictionary *x, t_symbol *key, t_dictionary_entry *entry, const t_atom *value,
                         bool known_absent)
{
    t_hashtab *table = table_of(x);
    if (!table) {
        if (!known_absent)
            drop_old_entry(x, key, find_entry(x, key), value);
        return KRO_ERR_NONE;
    }
    auto *stored = reinterpret_cast<t_object *>(entry);
    t_hashtab_entry *held = nullptr;
    kro_int err = hashtab_storeflags_unlessheld(table, key, stored, HASHTAB_FLAG_REFERENCE, &held);
    if (!held)
        return err;
    drop_old_entry(x, key, reinterpret_cast<t_dictionary_entry *>(held->value), value);
    return hashtab_storeflags(table, key, stored, HASHTAB_FLAG_REFERENCE);
}

static kro_int append_entry(t_dictionary *x, t_symbol *key, const t_atom *value, kro_int flags, bool known_absent)
{
    if (!x || !key || !value)
        return KRO_ERR_GENERIC;
    t_dictionary_entry *entry = dictionary_entry_new(key, value);
    if (!entry)
        return KRO_ERR_GENERIC;
    entry->de_flags = flags;
    kro_int err = store_key(x, key, entry, value, known_absent);
    if (err == KRO_ERR_NONE)
        err = linklist_append(x->d_linklist, entry) >= 0 ? KRO_ERR_NONE : KRO_ERR_GENERIC;
    if (err != KRO_ERR_NONE) {
        if (t_hashtab *table = table_of(x))
            hashtab_chuckkey(table, key);
        entry->de_value.a_type = A_NOTHING;  // the caller keeps its value
        object_free(entry);
        return err;
    }
    if (!table_of(x) && linklist_getsize(x->d_linklist) >= kTableFrom)
        make_table(x);
    return KRO_ERR_NONE;
}

kro_int dictionary_appendatom_flags(t_dictionary *x, t_symbol *key, const t_atom *value, kro_int flags)
{
    return append_entry(x, key, value, flags, false);
}

kro_int dictionary_appendatom_absent(t_dictionary *x, t_symbol *key, const t_atom *value)
{
    return append_entry(x, key, value, 0, true);
}

kro_int dictionary_appendatom(t_dictionary *x, t_symbol *key, const t_atom *value)
{
    return dictionary_appendatom_flags(x, key, value, 0);
}

kro_int dictionary_appendlong(t_dictionary *x, t_symbol *key, kro_int value)
{
    t_atom a;
    atom_setlong(&a, value);
    return dictionary_appendatom(x, key, &a);
}

kro_int dictionary_appendfloat(t_dictionary *x, t_symbol *key, double value)
{
    t_atom a;
    atom_setfloat(&a, value);
    return dictionary_appendatom(x, key, &a);
}

kro_int dictionary_appendsym(t_dictionary *x, t_symbol *key, t_symbol *value)
{
    t_atom a;
    atom_setsym(&a, value);
    return dictionary_appendatom(x, key, &a);
}

kro_int dictionary_appendobject_flags(t_dictionary *x, t_symbol *key, t_object *value, kro_int flags)
{
    t_atom a;
    atom_setobj(&a, value);
    return dictionary_appendatom_flags(x, key, &a, flags);
}

kro_int dictionary_appendobject(t_dictionary *x, t_symbol *key, t_object *value)
{
    return dictionary_appendobject_flags(x, key, value, 0);
}

kro_int dictionary_appendatomarray(t_dictionary *x, t_symbol *key, t_object *value)
{
    static t_symbol *const s_atomarray = gensym("atomarray");
    if (!object_is(value, s_atomarray))
        return KRO_ERR_GENERIC;
    return dictionary_appendobject(x, key, value);
}

kro_int dictionary_appenddictionary(t_dictionary *x, t_symbol *key, t_object *value)
{
    if (!object_is(value, gensym("dictionary")))
        return KRO_ERR_GENERIC;
    return dictionary_appendobject(x, key, value);
}

// Appends an owned object; frees it when the append fails.
static kro_int append_owned(t_dictionary *x, t_symbol *key, t_object *value)
{
    if (!value)
        return KRO_ERR_GENERIC;
    kro_int err = dictionary_appendobject(x, key, value);
    if (err != KRO_ERR_NONE)
        object_free(value);
    return err;
}

kro_int dictionary_appendatoms(t_dictionary *x, t_symbol *key, kro_int count, const t_atom *atoms)
{
    if (!x || !key)
        return KRO_ERR_GENERIC;
    t_atomarray *array = atomarray_new(count, atoms);
    if (array && count > 0 && atoms && array->ac != count) {
        object_free(array);
        return KRO_ERR_GENERIC;
    }
    return append_owned(x, key, reinterpret_cast<t_object *>(array));
}

kro_int dictionary_appendstring(t_dictionary *x, t_symbol *key, const char *text)
{
    if (!x || !key)
        return KRO_ERR_GENERIC;
    return append_owned(x, key, reinterpret_cast<t_object *>(string_new(text)));
}

kro_int dictionary_appendbinbuf(t_dictionary *x, t_symbol *key, t_binbuf *b)
{
    if (!x || !key || !b)
        return KRO_ERR_GENERIC;
    t_atomarray *array = atomarray_new(0, nullptr);
    if (!array)
        return KRO_ERR_GENERIC;
    kro_int typeindex = 0, valueoffset = 0;
    t_atom a;
    while (binbuf_getatom(b, &typeindex, &valueoffset, &a) == 0) {
        if (atomarray_appendatom(array, &a) != KRO_ERR_NONE) {
            object_free(array);
            return KRO_ERR_GENERIC;
        }
    }
    if (array->ac == 0) {
        object_free(array);
        return KRO_ERR_GENERIC;
    }
    return append_owned(x, key, reinterpret_cast<t_object *>(array));
}

//==============================================================================
// Reading

kro_int dictionary_getatom(t_dictionary *x, t_symbol *key, t_atom *value)
{
    t_dictionary_entry *entry = find_entry(x, key);
    if (!entry || !value)
        return KRO_ERR_GENERIC;
    std::lock_guard<t_lightlock> hold(s_convert_lock);
    convert_string(&entry->de_value, !(entry->de_flags & kNotOwned));
    *value = entry->de_value;
    return KRO_ERR_NONE;
}

kro_int dictionary_getlong(t_dictionary *x, t_symbol *key, kro_int *value)
{
    t_atom a;
    if (!value || dictionary_getatom(x, key, &a) != KRO_ERR_NONE)
        return KRO_ERR_GENERIC;
    *value = atom_getlong(&a);
    return KRO_ERR_NONE;
}

kro_int dictionary_getfloat(t_dictionary *x, t_symbol *key, double *value)
{
    t_atom a;
    if (!value || dictionary_getatom(x, key, &a) != KRO_ERR_NONE)
        return KRO_ERR_GENERIC;
    *value = atom_getfloat(&a);
    return KRO_ERR_NONE;
}

kro_int dictionary_getsym(t_dictionary *x, t_symbol *key, t_symbol **value)
{
    t_atom a;
    if (!value)
        return KRO_ERR_GENERIC;
    if (dictionary_getatom(x, key, &a) != KRO_ERR_NONE || a.a_type != A_SYM) {
        static t_symbol *const s_empty = gensym("");  // most records lack most keys asked for
        *value = s_empty;
        return KRO_ERR_GENERIC;
    }
    *value = a.a_w.w_sym;
    return KRO_ERR_NONE;
}

// The entry's atom as it stands (no conversion), read under the lock.
static bool peek_value(t_dictionary *x, t_symbol *key, t_atom *value)
{
    t_dictionary_entry *entry = find_entry(x, key);
    if (!entry)
        return false;
    std::lock_guard<t_lightlock> hold(s_convert_lock);
    *value = entry->de_value;
    return true;
}

kro_int dictionary_getobject(t_dictionary *x, t_symbol *key, t_object **value)
{
    t_atom a;
    if (!value || !peek_value(x, key, &a))
        return KRO_ERR_GENERIC;
    *value = a.a_w.w_obj;
    return a.a_type == A_OBJ ? KRO_ERR_NONE : KRO_ERR_GENERIC;
}

static kro_int get_object_of_class(t_dictionary *x, t_symbol *key, t_object **value, t_symbol *classname)
{
    if (dictionary_getobject(x, key, value) != KRO_ERR_NONE)
        return KRO_ERR_GENERIC;
    return object_is(*value, classname) ? KRO_ERR_NONE : KRO_ERR_GENERIC;
}

kro_int dictionary_getatomarray(t_dictionary *x, t_symbol *key, t_object **value)
{
    static t_symbol *const s_atomarray = gensym("atomarray");
    return get_object_of_class(x, key, value, s_atomarray);
}

kro_int dictionary_getdictionary(t_dictionary *x, t_symbol *key, t_object **value)
{
    static t_symbol *const s_dictionary = gensym("dictionary");
    return get_object_of_class(x, key, value, s_dictionary);
}

// The text of a value atom (not converted). Symbols give interned texts, so
// the pointer stays valid; a string object's text lives as long as it does.
static const char *entry_atom_text(const t_atom *a)
{
    static const char *const k_dollars[] = {"$0", "$1", "$2", "$3", "$4", "$5", "$6", "$7", "$8", "$9"};
    switch (a->a_type) {
    case A_OBJ:  // a string's own text; anything else has none
        if (atomisstring(a)) {
            const char *text = string_getptr(reinterpret_cast<t_string *>(a->a_w.w_obj));
            return text ? text : "";
        }
        return "";
    case A_SYM:
        return a->a_w.w_sym ? a->a_w.w_sym->s_name : "";
    case A_SEMI:
        return ";";
    case A_COMMA:
        return ",";
    case A_DOLLAR:
        return (a->a_w.w_long >= 0 && a->a_w.w_long <= 9) ? k_dollars[a->a_w.w_long] : "$0";
    case A_DOLLSYM:  // "$" and the name, interned
        return gensym((std::string("$") + (a->a_w.w_sym ? a->a_w.w_sym->s_name : "")).c_str())->s_name;
    default:
        return "";
    }
}

kro_int dictionary_getstring(t_dictionary *x, t_symbol *key, const char **value)
{
    t_dictionary_entry *entry = find_entry(x, key);
    if (!entry || !value)
        return KRO_ERR_GENERIC;
    std::lock_guard<t_lightlock> hold(s_convert_lock);
    *value = entry_atom_text(&entry->de_value);
    return KRO_ERR_NONE;
}

kro_int dictionary_getatoms_ext(t_dictionary *x, t_symbol *key, kro_int convert, kro_int *count, t_atom **atoms)
{
    if (!count || !atoms)
        return KRO_ERR_GENERIC;
    t_dictionary_entry *entry = find_entry(x, key);
    if (!entry)
        return KRO_ERR_GENERIC;
    bool owned = !(entry->de_flags & kNotOwned);
    std::lock_guard<t_lightlock> hold(s_convert_lock);
    if (atomisatomarray(&entry->de_value)) {
        auto *array = reinterpret_cast<t_atomarray *>(entry->de_value.a_w.w_obj);
        *count = array->ac;
        *atoms = array->av;
    } else {
        *count = 1;
        *atoms = &entry->de_value;
    }
    for (kro_int i = 0; convert && i < *count; i++)
        convert_string(*atoms + i, owned);
    return KRO_ERR_NONE;
}

kro_int dictionary_getatoms(t_dictionary *x, t_symbol *key, kro_int *count, t_atom **atoms)
{
    return dictionary_getatoms_ext(x, key, 1, count, atoms);
}

kro_int dictionary_copyatoms(t_dictionary *x, t_symbol *key, kro_int *count, t_atom **atoms)
{
    kro_int n = 0;
    t_atom *in_place = nullptr;
    if (!count || !atoms || dictionary_getatoms(x, key, &n, &in_place) != KRO_ERR_NONE)
        return KRO_ERR_GENERIC;
    if (n == 0 && (*count <= 0 || !*atoms)) {
        *count = 0;
        *atoms = nullptr;
        return KRO_ERR_NONE;
    }
    return copyatoms(n, in_place, count, atoms);
}

kro_int dictionary_getdeflong(t_dictionary *x, t_symbol *key, kro_int *value, kro_int def)
{
    kro_int err = dictionary_getlong(x, key, value);
    if (err != KRO_ERR_NONE && value)
        *value = def;
    return err;
}

kro_int dictionary_getdeffloat(t_dictionary *x, t_symbol *key, double *value, double def)
{
    kro_int err = dictionary_getfloat(x, key, value);
    if (err != KRO_ERR_NONE && value)
        *value = def;
    return err;
}

kro_int dictionary_getdefsym(t_dictionary *x, t_symbol *key, t_symbol **value, t_symbol *def)
{
    kro_int err = dictionary_getsym(x, key, value);
    if (err != KRO_ERR_NONE && value)
        *value = def;
    return err;
}

kro_int dictionary_getdefatom(t_dictionary *x, t_symbol *key, t_atom *value, const t_atom *def)
{
    kro_int err = dictionary_getatom(x, key, value);
    if (err != KRO_ERR_NONE && value && def)
        *value = *def;
    return err;
}

kro_int dictionary_getdefstring(t_dictionary *x, t_symbol *key, const char **value, const char *def)
{
    kro_int err = dictionary_getstring(x, key, value);
    if (err != KRO_ERR_NONE && value)
        *value = def;
    return err;
}

kro_int dictionary_getdefatoms(t_dictionary *x, t_symbol *key, kro_int *count, t_atom **atoms, t_atom *def)
{
    kro_int err = dictionary_getatoms(x, key, count, atoms);
    if (err != KRO_ERR_NONE && count && atoms) {
        *count = def ? 1 : 0;
        *atoms = def;
    }
    return err;
}

kro_int dictionary_copydefatoms(t_dictionary *x, t_symbol *key, kro_int *count, t_atom **atoms, t_atom *def)
{
    return dictionary_getdefatoms(x, key, count, atoms, def);
}

kro_int dictionary_hasentry(t_dictionary *x, t_symbol *key)
{
    t_atom a;
    return dictionary_getatom(x, key, &a) == KRO_ERR_NONE ? 1 : 0;
}

kro_int dictionary_entryisstring(t_dictionary *x, t_symbol *key)
{
    t_atom a;
    return peek_value(x, key, &a) && atomisstring(&a) ? 1 : 0;
}

kro_int dictionary_entryisatomarray(t_dictionary *x, t_symbol *key)
{
    t_atom a;
    return peek_value(x, key, &a) && atomisatomarray(&a) ? 1 : 0;
}

kro_int dictionary_entryisdictionary(t_dictionary *x, t_symbol *key)
{
    t_atom a;
    return peek_value(x, key, &a) && atomisdictionary(&a) ? 1 : 0;
}

kro_int dictionary_getentrycount(t_dictionary *x)
{
    return x ? linklist_getsize(x->d_linklist) : 0;
}

// Where the keys of a walk go: an array of cap keys, count of them set.
struct key_sink {
    t_symbol **keys;  // not owned
    kro_int cap;      // room in keys
    kro_int count;    // keys set so far
};

static void collect_key(t_dictionary_entry *entry, key_sink *sink)
{
    if (sink->count < sink->cap)
        sink->keys[sink->count++] = entry->de_key;
}

// The keys of a dictionary without a table, in the order its table would
// list them: by slot, and within a slot in the order of appending (a stable
// insertion sort, as such a dictionary holds few keys).
static kro_int keys_in_table_order(t_dictionary *x, kro_int *count, t_symbol ***keys)
{
    kro_int n = linklist_getsize(x->d_linklist);
    if (n == 0)
        return KRO_ERR_NONE;
    auto *out = static_cast<t_symbol **>(sysmem_newptr(n * kro_int(sizeof(t_symbol *))));
    if (!out)
        return KRO_ERR_GENERIC;
    key_sink sink{out, n, 0};
    linklist_funall(x->d_linklist, as_method(collect_key), &sink);
    for (kro_int i = 1; i < sink.count; i++) {
        t_symbol *key = out[i];
        kro_int slot = hashtab_keyslot(key, kTableSlots), j = i;
        for (; j > 0 && hashtab_keyslot(out[j - 1], kTableSlots) > slot; j--)
            out[j] = out[j - 1];
        out[j] = key;
    }
    *count = sink.count;
    *keys = out;
    return KRO_ERR_NONE;
}

kro_int dictionary_getkeys(t_dictionary *x, kro_int *count, t_symbol ***keys)
{
    if (!x || !count || !keys)
        return KRO_ERR_GENERIC;
    *count = 0;
    *keys = nullptr;
    t_hashtab *table = table_of(x);
    return table ? hashtab_getkeys(table, count, keys) : keys_in_table_order(x, count, keys);
}

void dictionary_freekeys(t_dictionary *x, kro_int count, t_symbol **keys)
{
    (void)x;
    (void)count;
    sysmem_freeptr(keys);
}

std::vector<t_dictionary_entry *> dictionary_entries(t_dictionary *x)
{
    std::vector<t_dictionary_entry *> out;
    if (!x)
        return out;
    out.resize(size_t(std::max<kro_int>(0, linklist_getsize(x->d_linklist))));
    kro_int n = out.empty() ? 0 : linklist_makearray(x->d_linklist, reinterpret_cast<void **>(out.data()), kro_int(out.size()));
    out.resize(size_t(std::max<kro_int>(0, n)));
    return out;
}

void dictionary_funall(t_dictionary *x, method fn, void *arg)
{
    if (x && fn)
        linklist_funall(x->d_linklist, fn, arg);
}

kro_int dictionary_readonly(t_dictionary *x, kro_int on)
{
    if (!x)
        return KRO_ERR_GENERIC;
    if (t_hashtab *table = table_of(x))
        hashtab_readonly(table, on);
    linklist_readonly(x->d_linklist, on);
    return KRO_ERR_NONE;
}

//==============================================================================
// Copying

// What a copying walk needs: the destination, the caller's name for its
// non-clonable message, and the keys to take (null: every key dest lacks
// when unique, else all).
struct copy_job {
    t_dictionary *dest;    // not owned
    const char *caller;    // "dictionary_clone_cb", ...
    bool unique;           // skip keys dest already has
    t_symbol **keys;       // null-terminated keys to copy, or null for all; not owned
};

static bool key_wanted(const copy_job *job, t_symbol *key)
{
    if (job->unique && find_entry(job->dest, key))
        return false;
    if (!job->keys)
        return true;
    for (t_symbol **k = job->keys; *k; k++) {
        if (*k == key)
            return true;
    }
    return false;
}

// Copies one entry into job->dest: references as references, owned objects
// cloned (a null object where no clone can be had), plain atoms as they are.
static void copy_entry(t_dictionary_entry *entry, copy_job *job)
{
    if (!key_wanted(job, entry->de_key))
        return;
    t_atom value = entry->de_value;
    if (value.a_type != A_OBJ || (entry->de_flags & kNotOwned)) {
        dictionary_appendatom_flags(job->dest, entry->de_key, &value, entry->de_flags);
        return;
    }
    t_object *o = value.a_w.w_obj;
    t_object *copy = is_object(o) ? object_clone(o) : nullptr;
    if (!copy) {
        t_symbol *name = is_object(o) ? object_classname(o) : nullptr;
        cpost("%s: non-clonable entity for key %s; class is %s", job->caller, entry->de_key->s_name,
              name ? name->s_name : "<NULL>");
    }
    if (dictionary_appendobject(job->dest, entry->de_key, copy) != KRO_ERR_NONE && copy)
        object_free(copy);
}

static void copy_all(t_dictionary *src, copy_job *job)
{
    linklist_funall(src->d_linklist, as_method(copy_entry), job);
}

t_dictionary *dictionary_clone(t_dictionary *x)
{
    if (!x)
        return nullptr;
    t_dictionary *copy = dictionary_new();
    if (!copy)
        return nullptr;
    copy_job job{copy, "dictionary_clone_cb", false, nullptr};
    copy_all(x, &job);
    return copy;
}

kro_int dictionary_copyunique(t_dictionary *dest, t_dictionary *src)
{
    if (!dest || !src || dest == src)
        return KRO_ERR_NONE;
    copy_job job{dest, "dictionary_copyunique_cb", true, nullptr};
    copy_all(src, &job);
    return KRO_ERR_NONE;
}

kro_int dictionary_copyentries(t_dictionary *src, t_dictionary *dest, t_symbol **keys)
{
    if (!dest || !src || !keys || dest == src)
        return KRO_ERR_NONE;
    copy_job job{dest, "dictionary_clone_cb", false, keys};
    copy_all(src, &job);
    return KRO_ERR_NONE;
}

//==============================================================================
// Diagnostics

// Where dump lines go: the console, or standard output with a line end.
static void dump_line(bool to_stdout, const std::string &line)
{
    if (to_stdout)
        cpost("%s\n", line.c_str());
    else
        post("%s", line.c_str());
}

static void dump_entries(t_dictionary *x, bool recurse, bool to_stdout);

static void dump_nested(t_object *d, bool to_stdout)
{
    dump_line(to_stdout, "--begin--");
    dump_entries(reinterpret_cast<t_dictionary *>(d), true, to_stdout);
    dump_line(to_stdout, "--end--");
}

static void dump_array(t_atomarray *array, bool to_stdout)
{
    dump_line(to_stdout, "-> atomarray (" + std::to_string(array->ac) + " items)");
    for (kro_int i = 0; i < array->ac; i++) {
        dump_line(to_stdout, std::to_string(i) + ": " + atom_string(array->av + i));
        if (atomisdictionary(array->av + i))
            dump_nested(array->av[i].a_w.w_obj, to_stdout);
    }
}

static void dump_entries(t_dictionary *x, bool recurse, bool to_stdout)
{
    kro_int n = linklist_getsize(x->d_linklist);
    for (kro_int i = 0; i < n; i++) {
        auto *entry = static_cast<t_dictionary_entry *>(linklist_getindex(x->d_linklist, i));
        if (!entry)
            continue;
        const t_atom *v = &entry->de_value;
        // The whole value text is shown, however long.
        dump_line(to_stdout, std::string("key: ") + entry->de_key->s_name + ", type " + std::to_string(v->a_type) +
                                 ", value " + atom_string(v));
        if (recurse && atomisdictionary(v))
            dump_nested(v->a_w.w_obj, to_stdout);
        else if (recurse && atomisatomarray(v))
            dump_array(reinterpret_cast<t_atomarray *>(v->a_w.w_obj), to_stdout);
    }
}

void dictionary_dump(t_dictionary *x, kro_int recurse, kro_int to_stdout)
{
    if (x)
        dump_entries(x, recurse != 0, to_stdout != 0);
}
