// obex.cpp - object extension tables: where they hang, their record, their entries.
//
// An extension table is a "hashtab" of 7 slots whose spare word (ht_spare)
// points to its record, a t_obex_record owned by the table: obex_new makes
// both in one block (the record in the table's extra bytes), obex_free frees
// both. Invariant: object_obex_get hands out only live
// "hashtab" objects, so every record read below belongs to a real table.
// The record answers "attributes", "#P", "#B" and "time" without a table
// lookup; "#P" and "#B" live in the record only.
//
// Where the table hangs is decided by the object's class: a positive
// extension offset names a pointer inside each instance; offset 0 with the
// full header names the extension word of the first inlet record (a
// placeholder inlet of class "obex_container" is made while the object has
// none); tiny-header classes with offset 0 have no table.
#include "kro/obex.h"

#include <atomic>
#include <mutex>
#include <new>

#include "kernel/inlet.h"
#include "kernel/inlet_record.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/hashtab.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/hashtab_internal.h"
#include "obex/obex_internal.h"
#include "kernel/inlet_internal.h"

using kro_native::as_method;

namespace {

// The record of an extension table, hung on the table's spare word.
struct t_obex_record {
    // OBEX_FLAG_*: set by the registry (in the global critical region) and by the owner; read by any thread
    std::atomic<kro_int> flags{0};
    t_symbol *name_space = nullptr;      // registered name space, or null; written by the registry
    t_symbol *name = nullptr;            // registered name, or null; written by the registry
    // Cached "notify" method: kNotifyUnknown until looked up, null when it has none; any thread
    std::atomic<method> notify{nullptr};
    t_object *attributes = nullptr;      // copy of the entry "attributes"; owned by the table
    t_object *patcher = nullptr;         // "#P": the patcher the object was made in; not owned
    t_object *box = nullptr;             // "#B": the box the object was made in; not owned
    t_object *time = nullptr;            // copy of the entry "time"; owned by the table
};

// The cached "notify" value of a record whose method was not looked up yet.
const method kNotifyUnknown = reinterpret_cast<method>(intptr_t(74));

// Slots of an extension table.
constexpr kro_int kObexSlots = 7;

// A listener's "notify" method, as it is called.
typedef void *(*t_notify_method)(void *listener, t_symbol *name, t_symbol *message, void *sender, void *data);

// Where a class keeps its objects' tables.
enum class Place { none, instance, inlet };

}  // namespace

//==============================================================================
// Tables and records.

// The interned "hashtab", the class name every extension table has.
static t_symbol *hashtab_name()
{
    static t_symbol *const s = gensym("hashtab");
    return s;
}

// Whether o is a live "hashtab", the only thing accepted as a table.
static bool is_table(t_object *o)
{
    return o && o->o_magic == OBJ_MAGIC && object_classname(o) == hashtab_name();
}

// The record of a live table, or null. Not owned.
static t_obex_record *record_of(t_object *table)
{
    return table ? static_cast<t_obex_record *>(reinterpret_cast<t_hashtab *>(table)->ht_spare) : nullptr;
}

// The record field that keeps a copy of key, or null for other keys.
static t_object **record_field(t_obex_record *rec, t_symbol *key)
{
    if (!rec)
        return nullptr;
    if (key == _common_symbols->s_attributes)
        return &rec->attributes;
    if (key == _common_symbols->s_hash_P)
        return &rec->patcher;
    if (key == _common_symbols->s_hash_B)
        return &rec->box;
    if (key == _common_symbols->s_time)
        return &rec->time;
    return nullptr;
}

// Whether key lives in the record only.
static bool record_only(t_symbol *key)
{
    return key == _common_symbols->s_hash_P || key == _common_symbols->s_hash_B;
}

// After an entry leaves the table, its record copy must not dangle.
static void forget_copy(t_object *table, t_symbol *key)
{
    t_object **field = record_field(record_of(table), key);
    if (field && !record_only(key))
        *field = nullptr;
}

t_object *obex_new(void)
{
    void *block = nullptr;
    t_hashtab *table = hashtab_new_extra(kObexSlots, kro_int(sizeof(t_obex_record)), &block);
    if (!table)
        return nullptr;
    t_obex_record *rec = new (block) t_obex_record;
    rec->notify.store(kNotifyUnknown);
    table->ht_spare = rec;
    return reinterpret_cast<t_object *>(table);
}

// Frees a table and its record; false (with the console line) for anything
// that is not a live table.
static bool free_table(t_object *table)
{
    if (!is_table(table)) {
        cpost("object_obex_free: %p: bad obex object\n", static_cast<void *>(table));
        return false;
    }
    t_hashtab *t = reinterpret_cast<t_hashtab *>(table);
    hashtab_chuckkey(t, _common_symbols->s_dumpout);  // the outlet belongs to the object
    hashtab_chuckkey(t, _common_symbols->s_hash_P);
    hashtab_chuckkey(t, _common_symbols->s_hash_B);
    if (t_obex_record *rec = record_of(table)) {
        t->ht_spare = nullptr;
        rec->~t_obex_record();
        if (!hashtab_isextra(t, rec))  // else it goes with the table's block
            sysmem_freeptr(rec);
    }
    object_free(table);
    return true;
}

void obex_free(t_object *obex)
{
    if (obex)
        free_table(obex);
}

//==============================================================================
// Where the table hangs.

// Where c's objects keep their table.
static Place place_of(t_class *c)
{
    if (!c)
        return Place::none;
    if (c->c_obexoffset > 0) {
        // The pointer must lie inside the instance and after its header.
        size_t header = c->c_tiny ? OBJ_TINY_HEADER_SIZE : sizeof(t_object);
        size_t offset = size_t(c->c_obexoffset);
        bool fits = offset >= header && offset + sizeof(t_object *) <= size_t(c->c_size);
        return fits ? Place::instance : Place::none;
    }
    return c->c_tiny ? Place::none : Place::inlet;
}

// The word that holds x's table, or null when there is none (no place, or
// no first inlet yet); c is x's class.
static t_object **place_word_known(void *x, t_class *c)
{
    switch (place_of(c)) {
    case Place::instance:  // inside the instance at the class's offset
        return reinterpret_cast<t_object **>(static_cast<char *>(x) + c->c_obexoffset);
    case Place::inlet: {   // in the first inlet record
        t_inlet *first = static_cast<t_object *>(x)->o_inlet;
        return first ? &first->i_obex : nullptr;
    }
    case Place::none:
        break;
    }
    return nullptr;
}

static t_object **place_word(void *x) { return x ? place_word_known(x, object_class(x)) : nullptr; }

// The placeholder class "obex_container", made on first use (null when it cannot be had).
static t_class *obex_container_class()
{
    static std::once_flag once;
    static t_class *s_class = nullptr;  // made once, never freed
    std::call_once(once, [] {
        t_class *c = class_new("obex_container", nullptr, as_method(inlet_free),
                               kro_int(sizeof(t_inlet)), nullptr, 0);
        if (!c)
            return;
        c->c_tiny = 1;
        class_register(_common_symbols->s_nobox, c);
        s_class = c;
    });
    return s_class;
}

// Makes a placeholder inlet the first (and only) inlet of owner.
static t_inlet *placeholder_new(t_object *owner)
{
    t_class *c = obex_container_class();
    t_inlet *in = c ? static_cast<t_inlet *>(object_alloc(c)) : nullptr;
    if (!in)
        return nullptr;
    in->i_dest = owner;
    in->i_owner = owner;
    in->i_next = nullptr;
    in->i_obex = nullptr;
    owner->o_inlet = in;
    return in;
}

// object_obex_set for classes that keep the table in their first inlet.
static kro_int set_in_first_inlet(t_object *x, t_object *obex)
{
    t_inlet *first = x->o_inlet;
    if (!obex) {
        if (first)
            first->i_obex = nullptr;
        return 0;
    }
    if (first && first->i_obex) {
        error("object_obex_set_sneaky: already existing outlet object %s for %s",
              object_classname(first->i_obex)->s_name, object_classname(x)->s_name);
        return -1;
    }
    if (!first && !(first = placeholder_new(x)))
        return -1;
    first->i_obex = obex;
    return 0;
}

// x's table when its place holds a live one, else null. Kept inline so that
// the record lookups below (one per freed object) cost no extra call.
static inline t_object *obex_table_of(void *x)
{
    t_object **word = place_word(x);
    return word && is_table(*word) ? *word : nullptr;
}

t_object *object_obex_get(void *x) { return obex_table_of(x); }

// The record of x's table, or null.
static t_obex_record *object_record(void *x) { return record_of(obex_table_of(x)); }

kro_int object_obex_set(void *x, t_object *obex)
{
    t_class *c = x ? object_class(x) : nullptr;
    switch (place_of(c)) {
    case Place::instance:
        *place_word(x) = obex;
        return 0;
    case Place::inlet:
        return set_in_first_inlet(static_cast<t_object *>(x), obex);
    case Place::none:
        break;
    }
    return -1;
}

t_object *object_obex_enforce(void *x)
{
    if (t_object *table = object_obex_get(x))
        return table;
    if (!x || place_of(object_class(x)) == Place::none)
        return nullptr;
    t_object *table = obex_new();
    if (table && object_obex_set(x, table) != 0) {
        obex_free(table);
        return nullptr;
    }
    return table;
}

void object_obex_free(void *x) { obex_free_known(x, x ? object_class(x) : nullptr); }

void obex_free_known(void *x, t_class *c)
{
    t_object **word = x ? place_word_known(x, c) : nullptr;
    if (!word || !*word)
        return;
    t_object *table = *word;
    if (!is_table(table)) {
        cpost("object_obex_free: %p: bad obex object\n", static_cast<void *>(table));
        return;
    }
    *word = nullptr;  // the place is empty before anything is freed
    free_table(table);
}

//==============================================================================
// Entries.

kro_int object_obex_lookup(void *x, t_symbol *key, t_object **val)
{
    if (!val)
        return -1;
    t_object *table = object_obex_get(x);
    if (!table) {
        *val = nullptr;
        return -1;
    }
    if (t_object **field = record_field(record_of(table), key)) {
        *val = *field;
        return 0;
    }
    return hashtab_lookup(reinterpret_cast<t_hashtab *>(table), key, val);
}

kro_int object_obex_dumpout(void *x, t_symbol *s, kro_int argc, t_atom *argv)
{
    t_object *out = nullptr;
    kro_int err = object_obex_lookup(x, _common_symbols->s_dumpout, &out);
    if (err != 0 || !out)
        return err;
    return static_cast<kro_int>(reinterpret_cast<kro_word>(
        outlet_anything(reinterpret_cast<t_outlet *>(out), s, static_cast<int16_t>(argc), argv)));
}

kro_int object_obex_store(void *x, t_symbol *key, t_object *val)
{
    return object_obex_storeflags(x, key, val, 0);
}

kro_int object_obex_storeflags(void *x, t_symbol *key, t_object *val, kro_int flags)
{
    t_object *table = object_obex_enforce(x);
    if (!table)
        return -1;
    t_object **field = record_field(record_of(table), key);
    if (record_only(key)) {
        if (!field)
            return -1;
        *field = val;
        return 0;
    }
    kro_int result = hashtab_storeflags(reinterpret_cast<t_hashtab *>(table), key, val, flags);
    if (field)
        *field = val;
    return result;
}

kro_int object_obex_chuck(void *x, t_symbol *key)
{
    t_object *table = object_obex_get(x);
    if (!table)
        return -1;
    kro_int result = hashtab_chuckkey(reinterpret_cast<t_hashtab *>(table), key);
    if (result == 0)
        forget_copy(table, key);
    return result;
}

kro_int object_sticky(void *x, t_symbol *kind, t_symbol *key, t_object *value)
{
    if (!x || !kind || !key || !value)
        return -2;
    if (!object_obex_enforce(x))
        return -1;
    t_object *kindtable = nullptr;
    if (object_obex_lookup(x, kind, &kindtable) != 0 || !kindtable) {
        kindtable = reinterpret_cast<t_object *>(hashtab_new(0));
        if (!kindtable)
            return -1;
        object_obex_store(x, kind, kindtable);
    }
    hashtab_store(reinterpret_cast<t_hashtab *>(kindtable), key, value);
    return 0;
}

kro_int object_sticky_clear(void *x, t_symbol *kind, t_symbol *key)
{
    t_object *table = object_obex_get(x);
    if (!table)
        return -1;
    if (!key || key == _common_symbols->s_all) {
        kro_int result = hashtab_delete(reinterpret_cast<t_hashtab *>(table), kind);
        if (result == 0)
            forget_copy(table, kind);
        return result;
    }
    t_object *kindtable = nullptr;
    if (hashtab_lookup(reinterpret_cast<t_hashtab *>(table), kind, &kindtable) != 0 || !kindtable)
        return -1;
    return hashtab_delete(reinterpret_cast<t_hashtab *>(kindtable), key);
}

//==============================================================================
// Record access.

kro_int object_obex_autostimulate_set(void *x, kro_int on)
{
    t_obex_record *rec = record_of(on ? object_obex_enforce(x) : object_obex_get(x));
    if (!rec)
        return -1;
    if (on)
        rec->flags.fetch_or(OBEX_FLAG_SELF);
    else
        rec->flags.fetch_and(~kro_int(OBEX_FLAG_SELF));
    return 0;
}

kro_int object_obex_flags_get(void *x)
{
    t_obex_record *rec = object_record(x);
    return rec ? rec->flags.load() : 0;
}

kro_int object_obex_flags_set(void *x, kro_int mask)
{
    t_obex_record *rec = object_record(x);
    if (!rec)
        return -1;
    rec->flags.fetch_or(mask);
    return 0;
}

kro_int object_obex_flags_clear(void *x, kro_int mask)
{
    t_obex_record *rec = object_record(x);
    if (!rec)
        return -1;
    rec->flags.fetch_and(~mask);
    return 0;
}

kro_int object_obex_registration_set(void *x, t_symbol *name_space, t_symbol *s)
{
    t_obex_record *rec = object_record(x);
    if (!rec)
        return -1;
    rec->name_space = name_space;
    rec->name = s;
    return 0;
}

// Reads what registration_of in the registry reads, in the same order: the
// names, then the flags, of the record object_record(x) would find.
ObexRegistration obex_registration_known(void *x, t_class *c)
{
    t_object **word = x ? place_word_known(x, c) : nullptr;
    t_obex_record *rec = word && is_table(*word) ? record_of(*word) : nullptr;
    if (!rec)
        return ObexRegistration::no_record;
    bool named = rec->name_space && rec->name;
    if (named && (rec->flags.load() & OBEX_FLAG_REGISTERED))
        return ObexRegistration::registered;
    return ObexRegistration::unregistered;
}

t_object *obex_attributes_known(void *x, t_class *c)
{
    t_object **word = x ? place_word_known(x, c) : nullptr;
    if (!word || !is_table(*word))
        return nullptr;
    if (t_obex_record *rec = record_of(*word))
        return rec->attributes;
    // A table the object was given (object_obex_set) has no record: the
    // entry is in the table, as object_obex_lookup finds it.
    t_object *attributes = nullptr;
    hashtab_lookup(reinterpret_cast<t_hashtab *>(*word), _common_symbols->s_attributes, &attributes);
    return attributes;
}

bool obex_notify_view(void *x, t_class *c, ObexNotifyView *view)
{
    t_object **word = x ? place_word_known(x, c) : nullptr;
    t_obex_record *rec = word && is_table(*word) ? record_of(*word) : nullptr;
    if (!rec)
        return false;
    view->name_space = rec->name_space;
    view->name = rec->name;
    view->flags = rec->flags.load();
    view->box = rec->box;
    return true;
}

kro_int object_obex_registration_get(void *x, t_symbol **name_space, t_symbol **s)
{
    t_obex_record *rec = object_record(x);
    if (name_space)
        *name_space = rec ? rec->name_space : nullptr;
    if (s)
        *s = rec ? rec->name : nullptr;
    return rec ? 0 : -1;
}

//==============================================================================
// Calling a listener.

// The listener's "notify" method, or null when it has none.
static method find_notify(t_object *listener)
{
    method m = object_getmethod(listener, _common_symbols->s_notify);
    return m == as_method(method_false) ? nullptr : m;
}

kro_word object_obex_notify_fn(void *listener, t_symbol *name, t_symbol *message, void *sender, void *data)
{
    t_object *l = static_cast<t_object *>(listener);
    if (!l || l->o_magic != OBJ_MAGIC)
        return 0;
    method m = nullptr;
    if (t_obex_record *rec = object_record(l)) {
        m = rec->notify.load();
        if (m == kNotifyUnknown) {
            m = find_notify(l);
            rec->notify.store(m);
        }
    } else {
        m = find_notify(l);
    }
    if (!m)
        return 0;
    t_notify_method fn = reinterpret_cast<t_notify_method>(m);
    return reinterpret_cast<kro_word>(fn(l, name, message, sender, data));
}
