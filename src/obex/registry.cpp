// registry.cpp - named objects: registering, attaching clients, notifying, unique names.
//
// The registry is a table of name spaces (symbol -> table of name -> registry
// record "reg_object") plus a pointer map (object -> "reg_object_pmap"). A
// registered object's extension record carries flag 2 and its name space and
// name; objects that cannot have an extension table (tiny header, no offset)
// are found through the pointer map instead, so their registration too ends
// when they are freed.
//
// Invariants: a name holds at most one record; a record's object is
// registered under exactly that name and name space; every change runs inside
// the global critical region (RegistryRegion) and leaves it on every path.
// Lookups and notifications take no lock; notification re-checks the
// registration and the client before each call, since a listener may detach,
// unregister or register others while it is being told.
#include "kro/obex.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "kernel/kroglobals.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/critical.h"
#include "kro/hashtab.h"
#include "kro/kutils.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/systhread.h"
#include "obex/hashtab_internal.h"
#include "obex/obex_internal.h"

using kro_native::as_method;

namespace {

// Holds the global critical region for one registry change.
class RegistryRegion {
public:
    RegistryRegion() { critical_enter(nullptr); }
    ~RegistryRegion() { critical_exit(nullptr); }
    RegistryRegion(const RegistryRegion &) = delete;
    RegistryRegion &operator=(const RegistryRegion &) = delete;
};

constexpr kro_int kBigNamespaceSlots = 1999;
constexpr kro_int kPointerMapSlots = 3499;
constexpr size_t kPointerFilterSlots = 1024;  // a power of two
constexpr kro_int kClientSlots = 13;          // a new client table's slots
constexpr kro_int kUniquePoolReuse = 10001;  // freed unique names collected before reuse
constexpr int kMaxBoxHops = 64;              // boxes of boxes followed by one notification

}  // namespace

static t_class *s_reg_object_class = nullptr;       // "reg_object"; made by reg_object_init, never freed
static t_class *s_reg_object_pmap_class = nullptr;  // "reg_object_pmap"; the same
static t_symbol *ps_dravon = nullptr;               // "dravon", a name space with a big table
// Name-space symbol -> table of name -> t_reg_object (both levels own their
// values); made by reg_object_init; changed inside the global critical region.
static t_hashtab *s_reg_object_namespace = nullptr;
// Object -> t_reg_object_pmap (owned); made by reg_object_init; changed inside the region.
static t_hashtab *s_reg_object_pointermap = nullptr;
// Keys of the pointer map counted by a hash of their address (see
// pointermap_may_hold); changed with the map inside the region, read by any
// thread. A zero count lets an object without an extension record skip the
// lookup: its address cannot be a key then.
static std::atomic<uint32_t> s_pointermap_filter[kPointerFilterSlots];
// Running count of unique names (raised by symbol_unique, any thread).
static std::atomic<kro_int> s_object_uid{0};
// Freed unique names, oldest first (symbols, never freed); made on first
// use; changed under s_unique_symbol_lock.
static std::atomic<t_linklist *> s_unique_symbol_pool{nullptr};
// Guards the pool; made on first use by systhread_mutex_newlock, never freed.
static t_systhread_mutex s_unique_symbol_lock = nullptr;

// What each listener is told (the block passed to every call).
struct t_notify_fn_args {
    t_symbol *message;  // the notification
    t_symbol *name;     // the sender's registered name, or null
    t_object *sender;   // the object the notification is about; not owned
    void *data;         // the notification's data; not owned
};

//==============================================================================
// Tables.

static t_hashtab *as_table(t_object *o) { return reinterpret_cast<t_hashtab *>(o); }
static t_symbol *as_key(void *o) { return static_cast<t_symbol *>(o); }

// Slots a name space's table starts with: big for the busy ones, default
// otherwise. Each grows with the names it holds, as the pointer map does.
static kro_int namespace_slots(t_symbol *name_space)
{
    bool big = name_space == _common_symbols->s_box || name_space == _common_symbols->s_nobox ||
               name_space == ps_dravon;
    return big ? kBigNamespaceSlots : 0;
}

// A name space's table, made when missing and make is set. Null for a null
// or empty name space, before reg_object_init, or when memory runs out.
static t_hashtab *namespace_table(t_symbol *name_space, bool make)
{
    if (!name_space || name_space == _common_symbols->s_empty || !s_reg_object_namespace)
        return nullptr;
    t_object *table = nullptr;
    if (hashtab_lookup(s_reg_object_namespace, name_space, &table) == 0 && table)
        return as_table(table);
    if (!make)
        return nullptr;
    RegistryRegion region;
    if (hashtab_lookup(s_reg_object_namespace, name_space, &table) == 0 && table)
        return as_table(table);  // another thread made it meanwhile
    t_hashtab *made = hashtab_new_growing(namespace_slots(name_space));
    if (!made)
        return nullptr;
    hashtab_flags(made, HASHTAB_FLAG_SILENT);
    hashtab_store(s_reg_object_namespace, name_space, reinterpret_cast<t_object *>(made));
    return made;
}

// The record under name in a name space's table, or null.
static t_reg_object *record_in(t_hashtab *table, t_symbol *name)
{
    t_object *found = nullptr;
    if (!table || !name || hashtab_lookup(table, name, &found) != 0)
        return nullptr;
    return reinterpret_cast<t_reg_object *>(found);
}

// The counter of the pointer map's filter that x's address falls on.
static std::atomic<uint32_t> &filter_counter(const void *x)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(x);
    return s_pointermap_filter[((a >> 4) ^ (a >> 14)) & (kPointerFilterSlots - 1)];
}

// False when x is certainly not a key of the pointer map: every key counts
// one on its counter while it is in the map, so a zero proves absence. True
// means only "look it up".
static bool pointermap_may_hold(const void *x)
{
    return filter_counter(x).load(std::memory_order_acquire) != 0;
}

// x's registration: from its extension record when it has one, else from
// the pointer map. False when x is not registered.
static bool registration_of(void *x, t_symbol **name_space, t_symbol **name)
{
    *name_space = *name = nullptr;
    if (!x)
        return false;
    if (object_obex_registration_get(x, name_space, name) == 0)  // names first: they are free to test
        return *name_space && *name && (object_obex_flags_get(x) & OBEX_FLAG_REGISTERED);
    t_object *found = nullptr;
    if (!s_reg_object_pointermap || !pointermap_may_hold(x) ||
        hashtab_lookup(s_reg_object_pointermap, as_key(x), &found) != 0 || !found)
        return false;
    t_reg_object_pmap *pmap = reinterpret_cast<t_reg_object_pmap *>(found);
    *name_space = pmap->rp_namespace;
    *name = pmap->rp_name;
    return true;
}

// Marks x as registered under name in name_space (record and pointer map).
static void remember_registration(t_object *x, t_symbol *name_space, t_symbol *name)
{
    object_obex_flags_set(x, OBEX_FLAG_REGISTERED);
    object_obex_registration_set(x, name_space, name);
    t_reg_object_pmap *pmap = reg_object_pmap_new(x, name, name_space);
    if (!pmap) {
        error("object_register: could not create pointer map object for %s", name->s_name);
        return;
    }
    t_object *old = nullptr;
    bool fresh = hashtab_lookup(s_reg_object_pointermap, as_key(x), &old) != 0;
    if (hashtab_store(s_reg_object_pointermap, as_key(x), reinterpret_cast<t_object *>(pmap)) == 0 && fresh)
        filter_counter(x).fetch_add(1, std::memory_order_release);
}

// Clears every mark of x's registration; its clients went with its record.
static void forget_registration(void *x)
{
    object_obex_flags_clear(x, OBEX_FLAG_REGISTERED | OBEX_FLAG_CLIENTS);
    object_obex_registration_set(x, nullptr, nullptr);
    if (s_reg_object_pointermap && hashtab_delete(s_reg_object_pointermap, as_key(x)) == 0)
        filter_counter(x).fetch_sub(1, std::memory_order_release);
}

//==============================================================================
// Unique names.

// Whether s is "u" followed by exactly nine decimal digits.
static bool is_unique_name(t_symbol *s)
{
    const char *text = s ? s->s_name : nullptr;
    if (!text || text[0] != 'u' || std::strlen(text) != 10)
        return false;
    for (int i = 1; i < 10; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// Slates a freed unique name for reuse.
static void pool_append(t_symbol *name)
{
    systhread_mutex_newlock(&s_unique_symbol_lock, SYSTHREAD_MUTEX_NORMAL);
    t_linklist *pool = s_unique_symbol_pool.load();
    if (!pool && (pool = linklist_new())) {
        linklist_flags(pool, LINKLIST_FLAG_DATA);  // symbols: never freed, never sent messages
        s_unique_symbol_pool.store(pool);
    }
    if (pool && linklist_append(pool, name) >= 0 && g_kro_debug)
        post("object_unregister: slating unique sym %s for reuse", name->s_name);
    systhread_mutex_unlock(s_unique_symbol_lock);
}

// The oldest freed name once enough have collected, else null.
static t_symbol *pool_take()
{
    t_linklist *pool = s_unique_symbol_pool.load();
    if (!pool)
        return nullptr;
    t_symbol *taken = nullptr;
    systhread_mutex_newlock(&s_unique_symbol_lock, SYSTHREAD_MUTEX_NORMAL);
    if (linklist_getsize(pool) >= kUniquePoolReuse) {
        taken = static_cast<t_symbol *>(linklist_getindex(pool, 0));
        linklist_chuckindex(pool, 0);
    }
    systhread_mutex_unlock(s_unique_symbol_lock);
    return taken;
}

t_symbol *symbol_unique(void)
{
    if (t_symbol *reused = pool_take()) {
        if (g_kro_debug)
            post("symbol_unique: reusing %s", reused->s_name);
        return reused;
    }
    kro_int count = s_object_uid.fetch_add(1) + 1;
    char text[32];
    std::snprintf(text, sizeof text, "u%03u%06d", unsigned(uint32_t(rerand()) % 1000u), int(count));
    return gensym(text);
}

kro_int symbol_unique_poolsize(void)
{
    return linklist_getsize(s_unique_symbol_pool.load());
}

void symbol_unique_poolclear(void)
{
    t_linklist *pool = s_unique_symbol_pool.load();
    if (!pool)
        return;
    systhread_mutex_newlock(&s_unique_symbol_lock, SYSTHREAD_MUTEX_NORMAL);
    while (linklist_getsize(pool) > 0)
        linklist_chuckindex(pool, 0);
    systhread_mutex_unlock(s_unique_symbol_lock);
}

//==============================================================================
// Records.

t_reg_object *reg_object_new(t_symbol *name, t_object *object)
{
    if (!s_reg_object_class)
        return nullptr;
    t_reg_object *x = static_cast<t_reg_object *>(object_alloc(s_reg_object_class));
    if (!x)
        return nullptr;
    x->ro_name = name;
    x->ro_object = object;
    x->ro_refcount = 1;
    x->ro_clients = nullptr;
    return x;
}

// Tells each client in the table (snapshot of its keys) with the message;
// a client that left the table meanwhile is skipped.
static void notify_table_clients(t_hashtab *clients, t_symbol *name, t_symbol *message, t_object *sender,
                                 void *data)
{
    kro_int count = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(clients, &count, &keys);
    for (kro_int i = 0; i < count; ++i) {
        t_object *still = nullptr;
        if (hashtab_lookup(clients, keys[i], &still) == 0)
            object_obex_notify_fn(keys[i], name, message, sender, data);
    }
    sysmem_freeptr(keys);
}

void reg_object_free(t_reg_object *x)
{
    RegistryRegion region;
    t_hashtab *clients = x->ro_clients;
    if (!clients)
        return;
    x->ro_clients = nullptr;  // detaching during the calls below finds no table
    notify_table_clients(clients, x->ro_name, _common_symbols->s_free, x->ro_object, nullptr);
    object_free(clients);     // a table of references: the clients survive
}

t_reg_object_pmap *reg_object_pmap_new(t_object *object, t_symbol *name, t_symbol *name_space)
{
    if (!s_reg_object_pmap_class)
        return nullptr;
    t_reg_object_pmap *x = static_cast<t_reg_object_pmap *>(object_alloc(s_reg_object_pmap_class));
    if (!x)
        return nullptr;
    x->rp_object = object;
    x->rp_name = name;
    x->rp_namespace = name_space;
    return x;
}

void reg_object_pmap_free(t_reg_object_pmap *) {}

kro_int reg_object_symcompare(t_reg_object *x, t_symbol *name)
{
    return x && name && x->ro_name == name;
}

kro_int reg_object_obcompare(t_reg_object *x, t_object *object)
{
    return x && object && x->ro_object == object;
}

void reg_object_init(void)
{
    if (s_reg_object_class)
        return;
    ps_dravon = gensym("dravon");
    s_reg_object_class = class_new("reg_object", as_method(reg_object_new),
                                   as_method(reg_object_free), kro_int(sizeof(t_reg_object)),
                                   nullptr, A_CANT, 0);
    class_register(_common_symbols->s_nobox, s_reg_object_class);
    s_reg_object_pmap_class = class_new("reg_object_pmap", as_method(reg_object_pmap_new),
                                        as_method(reg_object_pmap_free),
                                        kro_int(sizeof(t_reg_object_pmap)), nullptr, A_CANT, 0);
    class_register(_common_symbols->s_nobox, s_reg_object_pmap_class);

    s_reg_object_namespace = hashtab_new(0);
    s_reg_object_pointermap = hashtab_new_growing(kPointerMapSlots);
    if (!s_reg_object_namespace || !s_reg_object_pointermap) {
        error("couldn't make registered object namespace");
        return;
    }
    hashtab_flags(s_reg_object_namespace, HASHTAB_FLAG_SILENT);
    hashtab_flags(s_reg_object_pointermap, HASHTAB_FLAG_SILENT);
}

//==============================================================================
// Registering.

// x takes the name that held already holds (same class: shared; another
// class: refused). x is freed unless it is the holder or still in use.
static t_object *join_holder(t_reg_object *held, t_object *x, bool in_use)
{
    t_object *holder = held->ro_object;
    if (object_class(holder) != object_class(x)) {
        object_free(x);  // an object still in use under another name survives this
        return nullptr;
    }
    if (holder != x && !in_use)
        object_free(x);
    held->ro_refcount++;
    return holder;
}

// x takes a free name. An object still registered under its old name is
// replaced by its copy ("newcopy").
static t_object *take_free_name(t_hashtab *table, t_symbol *name_space, t_symbol *name, t_object *x,
                                bool in_use)
{
    if (in_use) {
        x = static_cast<t_object *>(object_method(x, _common_symbols->s_newcopy));
        if (!x)
            return nullptr;
        object_obex_enforce(x);
    }
    t_reg_object *record = reg_object_new(name, x);
    if (!record)
        return x;  // handed back unregistered
    hashtab_store(table, name, reinterpret_cast<t_object *>(record));
    remember_registration(x, name_space, name);
    return x;
}

// object_register inside the global critical region.
static t_object *register_locked(t_hashtab *table, t_symbol *name_space, t_symbol *name, t_object *x)
{
    bool in_use = false;
    t_symbol *old_space = nullptr, *old_name = nullptr;
    if (registration_of(x, &old_space, &old_name)) {
        if (old_space != name_space) {
            error("object_register: object already registered in %s, cannot reregister in %s",
                  old_space->s_name, name_space->s_name);
            return nullptr;
        }
        t_reg_object *mine = record_in(table, old_name);
        if (old_name == name && mine && mine->ro_object == x) {
            mine->ro_refcount++;
            return x;
        }
        if (old_name == name)
            forget_registration(x);  // marks without a record: start afresh
        else
            in_use = object_unregister(x) != 0;
    }
    if (t_reg_object *held = record_in(table, name))
        return join_holder(held, x, in_use);
    return take_free_name(table, name_space, name, x, in_use);
}

t_object *object_register(t_symbol *name_space, t_symbol *s, void *xv)
{
    t_object *x = static_cast<t_object *>(xv);
    if (!x)
        return nullptr;
    if (!object_obex_enforce(x))
        cpost("trying to register object, but no obex pointer\n");
    if (s == _common_symbols->s_empty) {
        object_unregister(x);
        return x;
    }
    if (!s)
        s = symbol_unique();
    if (!name_space)
        name_space = _common_symbols->s_nobox;
    if (g_kro_debug)
        post("registering: %s in %p", s->s_name, static_cast<void *>(name_space));
    t_hashtab *table = namespace_table(name_space, true);
    if (!table)
        return nullptr;
    RegistryRegion region;
    return register_locked(table, name_space, s, x);
}

kro_int object_unregister(void *x)
{
    t_symbol *name_space = nullptr, *name = nullptr;
    if (!registration_of(x, &name_space, &name))
        return 0;
    RegistryRegion region;
    t_hashtab *table = namespace_table(name_space, false);
    t_reg_object *record = record_in(table, name);
    if (!record || record->ro_object != x) {
        forget_registration(x);  // its table or record is gone: nothing holds it any more
        return 0;
    }
    record->ro_refcount--;
    if (g_kro_debug)
        post("unregistering: %s in %p. ref count now %d", name->s_name, static_cast<void *>(name_space),
             int(record->ro_refcount));
    if (record->ro_refcount > 0)
        return -1;
    object_notify(x, _common_symbols->s_free, nullptr);
    forget_registration(x);
    hashtab_delete(table, name);  // reg_object_free tells the clients again
    if (is_unique_name(name))
        pool_append(name);
    return 0;
}

// What registration_of(x) would find is known without a table lookup when
// the record says "not registered", or when there is no record and the
// filter proves x is not in the pointer map; object_unregister returns 0
// with nothing done in both cases. Every other case takes it.
kro_int registry_unregister_known(t_object *x, t_class *c)
{
    ObexRegistration known =
        obex_place_empty(x, c) ? ObexRegistration::no_record : obex_registration_known(x, c);
    switch (known) {
    case ObexRegistration::unregistered:
        return 0;
    case ObexRegistration::no_record:
        if (!pointermap_may_hold(x))
            return 0;
        break;
    case ObexRegistration::registered:
        break;
    }
    return object_unregister(x);
}

t_symbol *object_register_unique(t_symbol *name_space, t_symbol *s, void *x)
{
    if (!name_space || !s || !x)
        return nullptr;
    t_hashtab *table = namespace_table(name_space, false);
    if (!table)
        return nullptr;
    char base[256];  // the name's text up to its first "[", cut to 255 characters
    size_t length = std::strcspn(s->s_name, "[");
    if (length > sizeof base - 1)
        length = sizeof base - 1;
    std::memcpy(base, s->s_name, length);
    base[length] = '\0';
    t_symbol *candidate = s;
    for (kro_int i = 1; record_in(table, candidate); ++i) {
        char text[sizeof base + 16];
        std::snprintf(text, sizeof text, "%s[%d]", base, int(i));
        candidate = gensym(text);
    }
    object_register(name_space, candidate, x);
    return candidate;
}

//==============================================================================
// Finding.

void *object_findregistered(t_symbol *name_space, t_symbol *s)
{
    if (!s || s == _common_symbols->s_empty)
        return nullptr;
    t_reg_object *record = record_in(namespace_table(name_space, true), s);
    return record ? record->ro_object : nullptr;
}

kro_int object_findregisteredbyptr(t_symbol **name_space, t_symbol **s, void *x)
{
    t_symbol *space = nullptr, *name = nullptr;
    if (!s || !registration_of(x, &space, &name))
        return -1;
    if (name_space)
        *name_space = space;
    *s = name;
    return 0;
}

t_reg_object *object_findregistered_regob(t_symbol *name_space, t_symbol *s)
{
    return record_in(namespace_table(name_space, false), s);
}

t_reg_object *reg_object_findbyptr(void *x)
{
    t_symbol *name_space = nullptr, *name = nullptr;
    if (!registration_of(x, &name_space, &name))
        return nullptr;
    t_reg_object *record = object_findregistered_regob(name_space, name);
    return record && record->ro_object == x ? record : nullptr;
}

t_object *reg_object_namespace_lookup(t_symbol *name_space)
{
    return reinterpret_cast<t_object *>(namespace_table(name_space, false));
}

kro_int reg_object_namespace_chuck(t_symbol *name_space)
{
    RegistryRegion region;
    t_hashtab *table = namespace_table(name_space, false);
    if (!table)
        return -1;
    if (g_kro_debug) {
        post("removing namespace %p", static_cast<void *>(table));
        hashtab_print(table);
        post("---------------global namespace hashtab info-------------");
        hashtab_print(s_reg_object_namespace);
    }
    return hashtab_chuckkey(s_reg_object_namespace, name_space);
}

kro_int reg_object_namespace_delete(t_symbol *name_space)
{
    RegistryRegion region;
    t_hashtab *table = namespace_table(name_space, false);
    if (!table)
        return -1;
    kro_int count = 0;
    t_symbol **names = nullptr;
    hashtab_getkeys(table, &count, &names);
    for (kro_int i = 0; i < count; ++i) {
        if (t_reg_object *record = record_in(table, names[i]))
            forget_registration(record->ro_object);  // its objects are no longer registered
    }
    sysmem_freeptr(names);
    return hashtab_delete(s_reg_object_namespace, name_space);
}

//==============================================================================
// Attaching.

void *object_attach(t_symbol *name_space, t_symbol *s, void *client)
{
    if (!client)
        return nullptr;
    t_reg_object *record = object_findregistered_regob(name_space, s);
    if (!record)
        return nullptr;
    t_object *x = record->ro_object;
    if (client == x) {
        object_obex_autostimulate_set(x, 1);
        return x;
    }
    RegistryRegion region;
    if (!record->ro_clients) {
        // Grows with its clients (every patcher attaches to the object
        // defaults), and knows their count without a walk.
        t_hashtab *clients = hashtab_new_growing(kClientSlots);
        if (!clients)
            return nullptr;
        hashtab_flags(clients, HASHTAB_FLAG_REFERENCE | HASHTAB_FLAG_SILENT);
        record->ro_clients = clients;
    }
    t_object *held = nullptr;
    if (hashtab_lookup(record->ro_clients, as_key(client), &held) != 0)
        hashtab_store(record->ro_clients, as_key(client), static_cast<t_object *>(client));
    object_obex_flags_set(x, OBEX_FLAG_CLIENTS);
    return x;
}

kro_int object_detach(t_symbol *name_space, t_symbol *s, void *client)
{
    if (!client)
        return -1;
    t_reg_object *record = object_findregistered_regob(name_space, s);
    if (!record)
        return -1;
    t_object *x = record->ro_object;
    if (client == x) {
        object_obex_autostimulate_set(x, 0);
        return 0;
    }
    RegistryRegion region;
    if (!record->ro_clients) {
        object_obex_flags_clear(x, OBEX_FLAG_CLIENTS);
        return -1;
    }
    kro_int result = hashtab_chuckkey(record->ro_clients, as_key(client));
    if (hashtab_getsize(record->ro_clients) == 0)
        object_obex_flags_clear(x, OBEX_FLAG_CLIENTS);  // the empty table stays for later clients
    return result;
}

kro_int object_attach_byptr(void *client, void *x)
{
    t_symbol *name_space = nullptr, *name = nullptr;
    if (!registration_of(x, &name_space, &name)) {
        error("object_attach_byptr: %s is not registered. trying to attach %s", object_classname(x)->s_name,
              object_classname(client)->s_name);
        return -1;
    }
    return object_attach(name_space, name, client) ? 0 : -1;
}

kro_int object_detach_byptr(void *client, void *x)
{
    t_symbol *name_space = nullptr, *name = nullptr;
    if (!registration_of(x, &name_space, &name))
        return -1;
    object_detach(name_space, name, client);
    return 0;
}

kro_int object_attach_byptr_register(void *client, void *x, t_symbol *name_space)
{
    t_symbol *space = nullptr, *name = nullptr;
    if (x && !registration_of(x, &space, &name))
        object_register(name_space, symbol_unique(), x);  // a fresh name: x itself holds it
    return object_attach_byptr(client, x);
}

//==============================================================================
// Notifying.

// Tells the clients of x's registration (name_space, name); the record is
// looked up again before each call, since a client may end the registration
// or detach while it is being told. x is compared, never read.
static void notify_clients(t_object *x, t_symbol *name_space, t_symbol *name, const t_notify_fn_args &args)
{
    t_reg_object *record = object_findregistered_regob(name_space, name);
    if (!record || record->ro_object != x || !record->ro_clients)
        return;
    kro_int count = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(record->ro_clients, &count, &keys);
    for (kro_int i = 0; i < count; ++i) {
        record = object_findregistered_regob(name_space, name);
        if (!record || record->ro_object != x || !record->ro_clients)
            break;
        t_object *still = nullptr;
        if (hashtab_lookup(record->ro_clients, keys[i], &still) == 0)
            object_obex_notify_fn(keys[i], record->ro_name, args.message, args.sender, args.data);
    }
    sysmem_freeptr(keys);
}

// object_notify, following boxes of boxes at most kMaxBoxHops deep.
static kro_int notify_object(t_object *x, t_symbol *message, void *data, int hops)
{
    if (!x || x->o_magic != OBJ_MAGIC)
        return -1;
    // Read everything about x before any listener runs (in one look at its
    // extension record): a listener may free it.
    t_class *c = object_class(x);
    ObexNotifyView view;
    if (!obex_notify_view(x, c, &view))
        return 0;  // no extension record: nobody listens
    const kro_int flags = view.flags;
    // Registered as the registry's own look (registration_of) finds it.
    bool has_clients = (flags & OBEX_FLAG_CLIENTS) && view.name_space && view.name && (flags & OBEX_FLAG_REGISTERED);
    t_symbol *client_space = view.name_space, *client_name = view.name;
    t_object *box = view.box;
    bool box_class = c && (c->c_flags & CLASS_FLAG_BOX) && !(c->c_flags & CLASS_FLAG_UIOBJECT);
    bool tell_box = box_class && box && box != x;
    const t_notify_fn_args args = {message, view.name, x, data};

    if (flags & OBEX_FLAG_SELF)
        object_obex_notify_fn(x, args.name, args.message, args.sender, args.data);
    if (has_clients)
        notify_clients(x, client_space, client_name, args);
    if (tell_box && hops < kMaxBoxHops)
        notify_object(box, message, data, hops + 1);
    return 0;
}

kro_int object_notify(void *x, t_symbol *s, void *data)
{
    return notify_object(static_cast<t_object *>(x), s, data, 0);
}
