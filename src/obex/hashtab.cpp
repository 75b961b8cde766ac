// hashtab.cpp - the hash table: keys to values in a fixed number of slots,
// each slot a linked list of "hashtab_entry" objects, with notification of
// every change to the table's clients.
//
// A table of up to kSharedSlots slots starts on one shared array of empty
// slots (s_noslots), read like its own and never written, and makes its own
// array with its first slot list: most small tables (the extension table of
// every object, for one) never hold an entry.
//
// A table's own slot array is preceded by a slot_head that gives its slot
// count, so a reader that loads the array has the count that goes with it.
// A table made by hashtab_new_growing moves its entries into an array of
// about four times the slots once it holds two entries a slot, so a look-up
// never walks a long list however many entries it gets. The arrays and lists
// it leaves are kept (emptied of nothing) until the table is freed: a reader
// in another thread that loaded the old array still finds every entry the
// table held when it grew. It does not grow while it is being visited.
//
// Invariants: one entry per key; the entries of a slot stand in the order in
// which their keys were first stored (a table that grew: in the order of the
// slots they came from); the slot count is odd and changes only when a
// growing table grows; a slot list, once made, lives until the table is
// cleared or freed (a growing table's until it is freed).
// Values are released by one rule (value_release): never with flag 1 or 2 in
// the table or the entry, with sysmem_freeptr under flag 4, else with
// object_free when the value is an object. A value stored over itself is
// never released. Values and entries are freed with no slot list locked, so
// their free functions may use the table again.
#include "kro/hashtab.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/linklist_internal.h"
#include "kernel/varargs.h"
#include "obex/hashtab_internal.h"
#include "obex/obex_internal.h"
#include "obex/objmethod_internal.h"

using kro_native::as_method;
template <class F>
static F from_method(method fn) { return kro_native::fn_cast<F>(fn); }

// The class records, made once by hashtab_init (never freed).
static std::atomic<t_class *> s_hashtab_class{nullptr};
static std::atomic<t_class *> s_hashtab_entry_class{nullptr};
static std::once_flag s_hashtab_once;

// Selectors made by hashtab_init, never freed.
static t_symbol *ps_forward = nullptr;  // "forward": hashtab_methodall's message to entries
static t_symbol *ps_objfun = nullptr;   // "objfun": hashtab_objfunall's message to entries

// ---------------------------------------------------------------------------
// Values and slots

// Whether p is a live object: a plausible, aligned address whose header
// carries the magic word. Small integers stored as values are not objects.
static bool is_object_pointer(const void *p)
{
    auto addr = reinterpret_cast<uintptr_t>(p);
    if (addr < 4096 || addr % alignof(t_object) != 0)
        return false;
    return static_cast<const t_object *>(p)->o_magic == OBJ_MAGIC;
}

// Frees a value that the table and entry flags (or-ed together) let it free.
static void value_release(kro_int flags, t_object *value)
{
    if (!value || (flags & (HASHTAB_FLAG_REFERENCE | HASHTAB_FLAG_DATA)))
        return;
    if (flags & HASHTAB_FLAG_MEMORY)
        sysmem_freeptr(value);
    else if (is_object_pointer(value))
        object_free(value);
}

// What precedes every slot array (32 bytes, so the slots stay aligned).
struct slot_head {
    t_linklist **older;  // a growing table: the array it grew from, kept until the table is freed; else null
    int32_t count;       // slots of this array, odd (the shared empty array: 1)
    int32_t growing;     // non-zero: made by hashtab_new_growing
    int32_t entries;     // a growing table: the entries it holds (changed by the table's writer only)
    std::atomic<int32_t> visiting;  // a growing table: visits under way (no growing meanwhile)
    int64_t spare;       // not used
};
constexpr size_t kHeadBytes = sizeof(slot_head);
static_assert(kHeadBytes % 16 == 0);

// The slots of every table of up to kSharedSlots slots that has no slot list
// yet: all null, never written (slot_set writes only a table's own array).
// Its head says one slot: every key falls on an empty slot 0, and a walk
// over it visits one empty slot, whatever the table's own count.
constexpr kro_int kSharedSlots = 64;
static struct {
    slot_head head;
    t_linklist *slots[kSharedSlots];
} s_noslots_block = {{nullptr, 1, 0, 0, {0}, 0}, {}};
static t_linklist **const s_noslots = s_noslots_block.slots;

// A growing table holds at most this many entries a slot before it grows.
constexpr int32_t kEntriesPerSlot = 2;

static slot_head *head_of(t_linklist **slots)
{
    return reinterpret_cast<slot_head *>(reinterpret_cast<char *>(slots) - kHeadBytes);
}

// A new own slot array of slotcount empty slots, or null when memory runs out
// or it would be too large.
static t_linklist **slots_alloc(kro_int slotcount, bool growing)
{
    int64_t bytes = static_cast<int64_t>(slotcount) * static_cast<int64_t>(sizeof(t_linklist *)) + int64_t(kHeadBytes);
    if (slotcount <= 0 || bytes > INT32_MAX)
        return nullptr;
    auto *block = static_cast<char *>(sysmem_newptrclear(static_cast<kro_int>(bytes)));
    if (!block)
        return nullptr;
    auto *head = new (block) slot_head{};
    head->count = static_cast<int32_t>(slotcount);
    head->growing = growing ? 1 : 0;
    return reinterpret_cast<t_linklist **>(block + kHeadBytes);
}

static void slots_release(t_linklist **slots)
{
    if (slots && slots != s_noslots)
        sysmem_freeptr(head_of(slots));
}

namespace {

// A table's slot array as one reader sees it, with its own count.
struct slot_view {
    t_linklist **slots;  // null for a table without an array
    kro_int count;
};

}  // namespace

// The slot array and the slot pointers are published atomically: a reader in
// another slot never races the store that makes a slot list or the array.
static t_linklist **slots_of(t_hashtab *x)
{
    return std::atomic_ref<t_linklist **>(x->ht_slots).load(std::memory_order_acquire);
}

// The array and its slot count, read together (an empty table on the shared
// array: one empty slot).
static slot_view view_of(t_hashtab *x)
{
    t_linklist **slots = slots_of(x);
    return {slots, slots ? head_of(slots)->count : 0};
}

static t_linklist *slot_at(t_linklist **slots, kro_int i)
{
    return std::atomic_ref<t_linklist *>(slots[i]).load(std::memory_order_acquire);
}

// The slot list of key (null when the slot has none). x has an array (usable).
static t_linklist *key_list(t_hashtab *x, const void *key)
{
    t_linklist **slots = slots_of(x);
    return slot_at(slots, hashtab_keyslot(key, head_of(slots)->count));
}

// The head of a growing table's array, else null.
static slot_head *growing_head(t_hashtab *x)
{
    t_linklist **slots = slots_of(x);
    slot_head *head = slots ? head_of(slots) : nullptr;
    return head && head->growing ? head : nullptr;
}

// Writers of growing tables, one at a time (readers take no lock): a store
// appended to a slot list that another thread is moving into a wider array
// would be lost there, and an entry taken out of it meanwhile would stay in
// the wider one after it is freed. The registry's region is no lock while
// overdrive is off, so a systhread and the main thread do store at once.
static std::mutex s_growing_writers;

// Holds s_growing_writers while it changes a growing table; nothing else.
class GrowingWrite {
public:
    explicit GrowingWrite(t_hashtab *x) : lock_(s_growing_writers, std::defer_lock)
    {
        if (growing_head(x))
            lock_.lock();
    }

private:
    std::unique_lock<std::mutex> lock_;
};

// Marks a visit of a growing table (none of any other), so that a call made
// during it cannot move the entries being visited.
class VisitGuard {
public:
    explicit VisitGuard(t_hashtab *x) : table_(x), slots_(slots_of(x)), head_(growing_head(x))
    {
        if (head_)
            head_->visiting.fetch_add(1, std::memory_order_relaxed);
    }
    ~VisitGuard()
    {
        // A table cleared out of its array by a call during the visit
        // (hashtab_free) has no head to count on any more.
        if (head_ && slots_of(table_) == slots_)
            head_->visiting.fetch_sub(1, std::memory_order_relaxed);
    }
    VisitGuard(const VisitGuard &) = delete;
    VisitGuard &operator=(const VisitGuard &) = delete;

private:
    t_hashtab *table_;
    t_linklist **slots_;
    slot_head *head_;
};

// Stores into slot i of the table's own array (slots_own made it).
static void slot_set(t_hashtab *x, kro_int i, t_linklist *list)
{
    std::atomic_ref<t_linklist *>(slots_of(x)[i]).store(list, std::memory_order_release);
}

// The table's own slot array, made in place of the shared empty one when the
// table still reads that; null when memory runs out (nothing changed).
static t_linklist **slots_own(t_hashtab *x)
{
    t_linklist **slots = slots_of(x);
    if (slots != s_noslots)
        return slots;
    t_linklist **own = slots_alloc(x->ht_slotcount, false);
    if (!own)
        return nullptr;
    if (!std::atomic_ref<t_linklist **>(x->ht_slots).compare_exchange_strong(slots, own, std::memory_order_acq_rel)) {
        slots_release(own);  // another thread made the array first
        return slots;
    }
    return own;
}

// The slot list of key in the table's own array (made first when the table
// still reads the shared one), made (read-only when the table is) when
// missing; *head = the array's head. Null when memory runs out.
static t_linklist *slot_enforce(t_hashtab *x, const void *key, slot_head **head)
{
    t_linklist **slots = slots_own(x);
    if (!slots)
        return nullptr;
    *head = head_of(slots);
    kro_int i = hashtab_keyslot(key, (*head)->count);
    t_linklist *list = slot_at(slots, i);
    if (list)
        return list;
    list = linklist_newreadonly(x->ht_readonly ? 1 : 0);
    if (!list)
        return nullptr;
    slot_set(x, i, list);
    return list;
}

static t_hashtab_entry *entry_find(t_hashtab *x, t_symbol *key)
{
    t_linklist *list = key_list(x, key);
    return static_cast<t_hashtab_entry *>(list ? linklist_findentry(list, key) : nullptr);
}

static bool usable(const t_hashtab *x)
{
    return x && x->ht_slots;
}

// Notifies the table's clients unless the table or the entry flags are silent.
static void notify(t_hashtab *x, kro_int entryflags, t_symbol *message, void *data)
{
    if ((x->ht_flags | entryflags) & HASHTAB_FLAG_SILENT)
        return;
    object_notify(x, message, data);
}

// Frees every slot list with its entries (and so their values), leaving the
// slots null. Each slot is emptied before its list is freed.
static void free_slots(t_hashtab *x)
{
    slot_view v = view_of(x);
    for (kro_int i = 0; v.slots && i < v.count; i++) {
        t_linklist *list = slot_at(v.slots, i);
        if (!list)
            continue;
        slot_set(x, i, nullptr);
        object_free(list);
    }
    if (slot_head *head = growing_head(x))
        head->entries = 0;
}

// Frees the arrays a growing table grew from, with their lists but not the
// entries (the table's present lists hold those, or freed them).
static void free_older(t_linklist **slots)
{
    if (!slots || slots == s_noslots)
        return;
    t_linklist **older = head_of(slots)->older;
    while (older) {
        slot_head *head = head_of(older);
        for (int32_t i = 0; i < head->count; i++)
            if (older[i])
                linklist_chuck(older[i]);
        t_linklist **next = head->older;
        slots_release(older);
        older = next;
    }
}

namespace {

// Where grow moves the entries.
struct regrow {
    t_linklist **slots;  // the new array
    kro_int count;       // its slots
    kro_int readonly;    // the table's read-only mode
    bool failed;         // a list or a node could not be made
};

}  // namespace

// linklist_funall callback of grow: appends one entry to its slot in the new array.
static void *regrow_entry(void *entry, void *arg)
{
    auto *r = static_cast<regrow *>(arg);
    auto *e = static_cast<t_hashtab_entry *>(entry);
    kro_int i = hashtab_keyslot(e->key, r->count);
    if (!r->slots[i])
        r->slots[i] = linklist_newreadonly(r->readonly ? 1 : 0);
    if (!r->slots[i] || linklist_append(r->slots[i], e) < 0)
        r->failed = true;
    return nullptr;
}

// Moves a growing table that holds more than kEntriesPerSlot entries a slot
// into an array of four times the slots (and one). The old array and its
// lists stay as they were, kept for readers that loaded them. When memory
// runs out the table keeps its array and works on, only slower.
static void grow(t_hashtab *x, slot_head *head)
{
    if (head->entries <= kEntriesPerSlot * head->count || head->visiting.load(std::memory_order_relaxed) > 0)
        return;
    t_linklist **old = slots_of(x);
    int64_t wider = 4 * static_cast<int64_t>(head->count) + 1;
    if (wider > INT32_MAX / static_cast<int64_t>(sizeof(t_linklist *)))
        return;
    t_linklist **slots = slots_alloc(static_cast<kro_int>(wider), true);
    if (!slots)
        return;
    regrow r{slots, static_cast<kro_int>(wider), x->ht_readonly, false};
    for (int32_t i = 0; i < head->count && !r.failed; i++)
        if (old[i])
            linklist_funall(old[i], as_method(regrow_entry), &r);
    if (r.failed) {
        for (kro_int i = 0; i < r.count; i++)
            if (slots[i])
                linklist_chuck(slots[i]);
        slots_release(slots);
        return;
    }
    slot_head *grown = head_of(slots);
    grown->older = old;
    grown->entries = head->entries;
    std::atomic_ref<t_linklist **>(x->ht_slots).store(slots, std::memory_order_release);
    x->ht_slotcount = r.count;
}

// ---------------------------------------------------------------------------
// Entries

t_hashtab_entry *hashtab_entry_new(t_symbol *key, t_object *val)
{
    hashtab_init();
    t_class *c = hashtab_entry_class();
    auto *x = c ? static_cast<t_hashtab_entry *>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->key = key;
    x->value = val;
    x->flags = 0;
    x->parent = nullptr;
    return x;
}

void hashtab_entry_free(t_hashtab_entry *x)
{
    if (!x)
        return;
    kro_int flags = x->flags | (x->parent ? x->parent->ht_flags : 0);
    t_object *value = x->value;
    x->value = nullptr;
    x->flags = 0;
    x->parent = nullptr;
    value_release(flags, value);
}

void hashtab_entry_null(t_hashtab_entry *x)
{
    if (x)
        x->value = nullptr;
}

// Whether the entry's value may receive messages.
static bool entry_sendable(const t_hashtab_entry *x)
{
    kro_int flags = x->flags | (x->parent ? x->parent->ht_flags : 0);
    return is_object_pointer(x->value) && !(flags & (HASHTAB_FLAG_DATA | HASHTAB_FLAG_MEMORY));
}

void *hashtab_entry_forward(t_hashtab_entry *x, t_symbol *s, kro_word w0, kro_word w1, kro_word w2,
                            kro_word w3, kro_word w4, kro_word w5, kro_word w6, kro_word w7, kro_word w8,
                            kro_word w9, kro_word w10, kro_word w11, kro_word w12, kro_word w13, kro_word w14)
{
    if (!x || !s || !entry_sendable(x))
        return nullptr;
    const kro_word words[16] = {w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, 0};
    return object_method_words(x->value, s, words);
}

void *hashtab_entry_objfun(t_hashtab_entry *x, method fun, void *arg)
{
    if (!x || !fun || !is_object_pointer(x->value))
        return nullptr;
    return from_method<void *(*)(void *, void *)>(fun)(x->value, arg);
}

kro_int entry_symcompare(t_hashtab_entry *x, t_symbol *key)
{
    return x && key && x->key == key;
}

// ---------------------------------------------------------------------------
// Classes

// The "methodall" method: the dispatcher calls "cant" methods with 16 words.
static void *ht_methodall_method(t_hashtab *x, t_symbol *s, kro_word w0, kro_word w1, kro_word w2,
                                 kro_word w3, kro_word w4, kro_word w5, kro_word w6, kro_word w7,
                                 kro_word w8, kro_word w9, kro_word w10, kro_word w11, kro_word w12,
                                 kro_word w13, kro_word w14)
{
    const kro_word words[16] = {w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, 0};
    return reinterpret_cast<void *>(static_cast<intptr_t>(hashtab_methodall_words(x, s, words)));
}

namespace {

struct ht_method {
    const char *name;  // selector text
    method fn;         // the function, called with native words
};

}  // namespace

#define HT_METHOD(name, fn) {name, as_method(fn)}

// The methods of "hashtab", in their order; all are "cant" (code only).
static const ht_method k_hashtab_methods[] = {
    HT_METHOD("class_hashtab", method_true),
    HT_METHOD("store", hashtab_store),
    HT_METHOD("lookup", hashtab_lookup),
    HT_METHOD("delete", hashtab_delete),
    HT_METHOD("clear", hashtab_clear),
    HT_METHOD("chuckkey", hashtab_chuckkey),
    HT_METHOD("chuck", hashtab_chuck),
    HT_METHOD("getsize", hashtab_getsize),
    HT_METHOD("print", hashtab_print),
    HT_METHOD("findfirst", hashtab_findfirst),
    HT_METHOD("methodall", ht_methodall_method),
    HT_METHOD("funall", hashtab_funall),
    HT_METHOD("objfunall", hashtab_objfunall),
    HT_METHOD("getkeys", hashtab_getkeys),
    HT_METHOD("readonly", hashtab_readonly),
    HT_METHOD("flags", hashtab_flags),
    HT_METHOD("getflags", hashtab_getflags),
    HT_METHOD("storeflags", hashtab_storeflags),
    HT_METHOD("lookupflags", hashtab_lookupflags),
    HT_METHOD("lookupentry", hashtab_lookupentry),
    HT_METHOD("keyflags", hashtab_keyflags),
    HT_METHOD("getkeyflags", hashtab_getkeyflags),
    {nullptr, nullptr},
};

// The methods of "hashtab_entry".
static const ht_method k_ht_entry_methods[] = {
    HT_METHOD("forward", hashtab_entry_forward),
    HT_METHOD("objfun", hashtab_entry_objfun),
    {nullptr, nullptr},
};

#undef HT_METHOD

// A class whose constructor sets every field (no zero-filling), with its
// "cant" methods.
static t_class *hashtab_make_class(const char *name, method mnew, method mfree, size_t size, const ht_method *methods)
{
    t_class *c = class_new(name, mnew, mfree, static_cast<kro_int>(size), nullptr, 0);
    if (!c)
        return nullptr;
    c->c_flags |= CLASS_FLAG_DO_NOT_ZERO;
    for (const ht_method *m = methods; m->name; m++)
        class_addmethod(c, m->fn, m->name, A_CANT, 0);
    return c;
}

static void make_hashtab_classes()
{
    ps_forward = gensym("forward");
    ps_objfun = gensym("objfun");
    s_hashtab_class.store(hashtab_make_class("hashtab", as_method(hashtab_new),
                                     as_method(hashtab_free), sizeof(t_hashtab),
                                     k_hashtab_methods),
                          std::memory_order_release);
    s_hashtab_entry_class.store(hashtab_make_class("hashtab_entry", as_method(hashtab_entry_new),
                                           as_method(hashtab_entry_free),
                                           sizeof(t_hashtab_entry), k_ht_entry_methods),
                                std::memory_order_release);
}

void hashtab_init(void)
{
    // The entry class is stored last: once it is there, all is made.
    if (s_hashtab_entry_class.load(std::memory_order_acquire))
        return;
    std::call_once(s_hashtab_once, make_hashtab_classes);
}

t_class *hashtab_class(void)
{
    return s_hashtab_class.load(std::memory_order_acquire);
}

t_class *hashtab_entry_class(void)
{
    return s_hashtab_entry_class.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------
// Life

// The offset of the bytes that hashtab_new_extra adds after the table.
static kro_int extra_offset(const t_class *c)
{
    return (c->c_size + 15) & ~kro_int(15);
}

// hashtab_new, the table's block holding extra more bytes after the table.
static t_hashtab *table_new(kro_int slotcount, kro_int extra, bool growing = false)
{
    hashtab_init();
    t_class *c = hashtab_class();
    if (slotcount <= 0)
        slotcount = HASHTAB_DEFAULT_SLOTS;
    else if (slotcount % 2 == 0)
        slotcount++;  // at most INT32_MAX - 1 + 1: no overflow
    int64_t bytes = static_cast<int64_t>(slotcount) * static_cast<int64_t>(sizeof(t_linklist *));
    if (!c || bytes > INT32_MAX || extra < 0 || extra > 4096)
        return nullptr;
    auto *x = static_cast<t_hashtab *>(extra ? object_alloc_extra(c, extra_offset(c) - c->c_size + extra)
                                             : object_alloc(c));
    if (!x)
        return nullptr;
    x->ht_slotcount = slotcount;
    x->ht_readonly = 0;
    x->ht_flags = 0;
    x->ht_spare = nullptr;
    x->ht_slots = slotcount <= kSharedSlots && !growing ? s_noslots : slots_alloc(slotcount, growing);
    if (!x->ht_slots) {
        object_free(x);
        return nullptr;
    }
    return x;
}

t_hashtab *hashtab_new(kro_int slotcount)
{
    return table_new(slotcount, 0);
}

t_hashtab *hashtab_new_growing(kro_int slotcount)
{
    return table_new(slotcount, 0, true);
}

t_hashtab *hashtab_new_extra(kro_int slotcount, kro_int extra, void **room)
{
    t_hashtab *x = table_new(slotcount, extra);
    if (x && room) {
        *room = reinterpret_cast<char *>(x) + extra_offset(hashtab_class());
        std::memset(*room, 0, size_t(extra));
    }
    return x;
}

bool hashtab_isextra(t_hashtab *x, const void *p)
{
    return x && p == reinterpret_cast<char *>(x) + extra_offset(hashtab_class());
}

void hashtab_free(t_hashtab *x)
{
    if (!usable(x))
        return;
    free_slots(x);
    free_older(x->ht_slots);
    slots_release(x->ht_slots);
    x->ht_slots = nullptr;
    notify(x, 0, _common_symbols->s_hashtab_free, nullptr);
}

// funall callback of hashtab_chuck.
static void *entry_detach(void *entry, void *)
{
    hashtab_entry_null(static_cast<t_hashtab_entry *>(entry));
    return nullptr;
}

void hashtab_chuck(t_hashtab *x)
{
    if (!x)
        return;
    if (x->ht_slots) {
        // A table that stores references or data never frees its values, so
        // only a table that owns them needs the detaching pass.
        if (!(x->ht_flags & (HASHTAB_FLAG_REFERENCE | HASHTAB_FLAG_DATA)))
            hashtab_funall(x, as_method(entry_detach), nullptr);
        notify(x, 0, _common_symbols->s_hashtab_free, nullptr);
    }
    object_free(x);
}

kro_int hashtab_clear(t_hashtab *x)
{
    if (!usable(x))
        return -1;
    free_slots(x);
    notify(x, 0, _common_symbols->s_hashtab_free, nullptr);
    return 0;
}

// ---------------------------------------------------------------------------
// Storing

// A new entry of x for key, appended to its slot list; null when memory runs out.
static t_hashtab_entry *entry_add(t_hashtab *x, t_symbol *key, t_object *val, kro_int flags)
{
    GrowingWrite write(x);
    slot_head *head = nullptr;
    t_linklist *list = slot_enforce(x, key, &head);
    t_hashtab_entry *e = list ? hashtab_entry_new(key, val) : nullptr;
    if (!e)
        return nullptr;
    e->flags = flags;
    e->parent = x;
    if (linklist_append(list, e) < 0) {
        e->value = nullptr;  // not stored, so not ours to free
        object_free(e);
        return nullptr;
    }
    if (head->growing) {
        head->entries++;
        grow(x, head);
    }
    return e;
}

// Stores val under a key that x does not hold, and notifies.
static kro_int store_new(t_hashtab *x, t_symbol *key, t_object *val, kro_int flags)
{
    t_hashtab_entry *e = entry_add(x, key, val, flags);
    if (!e)
        return -1;
    notify(x, e->flags, _common_symbols->s_hashtab_entry_new, key);
    return 0;
}

// Stores val under key. `safe`: never release the old value and keep the
// entry's flags.
static kro_int store_entry(t_hashtab *x, t_symbol *key, t_object *val, kro_int flags, bool safe)
{
    if (!usable(x))
        return -1;
    t_hashtab_entry *e = entry_find(x, key);
    if (!e)
        return store_new(x, key, val, safe ? 0 : flags);
    t_object *old = e->value;
    kro_int oldflags = e->flags;
    e->value = val;
    if (!safe)
        e->flags = flags;
    kro_int nowflags = e->flags;  // read now: the release may free the entry
    // The new value is in place before the old one goes, so free
    // functions that look the key up see the new one.
    if (!safe && old != val)
        value_release(x->ht_flags | oldflags, old);
    notify(x, nowflags, _common_symbols->s_hashtab_entry_new, key);
    return 0;
}

kro_int hashtab_storeflags_unlessheld(t_hashtab *x, t_symbol *key, t_object *val, kro_int flags,
                                     t_hashtab_entry **held)
{
    *held = nullptr;
    if (!usable(x))
        return -1;
    *held = entry_find(x, key);
    if (*held)
        return 1;
    return store_new(x, key, val, flags);
}

kro_int hashtab_store(t_hashtab *x, t_symbol *key, t_object *val)
{
    return store_entry(x, key, val, 0, false);
}

kro_int hashtab_storeflags(t_hashtab *x, t_symbol *key, t_object *val, kro_int flags)
{
    return store_entry(x, key, val, flags, false);
}

kro_int hashtab_store_safe(t_hashtab *x, t_symbol *key, t_object *val)
{
    return store_entry(x, key, val, 0, true);
}

// ---------------------------------------------------------------------------
// Looking up

kro_int hashtab_lookup(t_hashtab *x, t_symbol *key, t_object **val)
{
    if (!val)
        return -1;
    *val = nullptr;
    t_hashtab_entry *e = usable(x) ? entry_find(x, key) : nullptr;
    if (!e)
        return -1;
    *val = e->value;
    return 0;
}

kro_int hashtab_lookupentry(t_hashtab *x, t_symbol *key, t_hashtab_entry **entry)
{
    if (!entry)
        return -1;
    *entry = usable(x) ? entry_find(x, key) : nullptr;
    return *entry ? 0 : -1;
}

kro_int hashtab_lookupflags(t_hashtab *x, t_symbol *key, t_object **val, kro_int *flags)
{
    if (!val || !flags)
        return -1;
    *val = nullptr;
    *flags = 0;
    t_hashtab_entry *e = usable(x) ? entry_find(x, key) : nullptr;
    if (!e)
        return -1;
    *val = e->value;
    *flags = e->flags;
    return 0;
}

kro_int hashtab_getsize(t_hashtab *x)
{
    if (!usable(x))
        return 0;
    if (slot_head *head = growing_head(x))
        return head->entries;
    slot_view v = view_of(x);
    kro_int n = 0;
    for (kro_int i = 0; i < v.count; i++)
        n += linklist_getsize(slot_at(v.slots, i));
    return n;
}

namespace {

// Where getkeys gathers the keys.
struct hashtab_key_sink {
    t_symbol **keys;  // the array; not owned here
    kro_int cap;      // its capacity
    kro_int n;        // keys stored so far
};

}  // namespace

static void *key_collect(void *entry, void *sink)
{
    auto *k = static_cast<hashtab_key_sink *>(sink);
    if (k->n < k->cap)
        k->keys[k->n++] = static_cast<t_hashtab_entry *>(entry)->key;
    return nullptr;
}

kro_int hashtab_getkeys(t_hashtab *x, kro_int *kc, t_symbol ***kv)
{
    if (!usable(x) || !kc || !kv)
        return -1;
    hashtab_key_sink sink{*kv, *kc, 0};
    bool allocate = !(sink.cap > 0 && sink.keys);
    if (allocate) {
        *kc = 0;
        *kv = nullptr;
        sink.cap = hashtab_getsize(x);
        if (sink.cap == 0)
            return 0;
        int64_t bytes = static_cast<int64_t>(sink.cap) * static_cast<int64_t>(sizeof(t_symbol *));
        if (bytes > INT32_MAX)
            return -1;
        sink.keys = static_cast<t_symbol **>(sysmem_newptr(static_cast<kro_int>(bytes)));
        if (!sink.keys)
            return -1;
    }
    hashtab_funall(x, as_method(key_collect), &sink);
    if (allocate && sink.n == 0) {
        sysmem_freeptr(sink.keys);
        sink.keys = nullptr;
    }
    *kc = sink.n;
    *kv = sink.keys;
    return 0;
}

kro_int hashtab_getflags(t_hashtab *x)
{
    return x ? x->ht_flags : 0;
}

kro_int hashtab_flags(t_hashtab *x, kro_int flags)
{
    if (!x)
        return -1;
    x->ht_flags = flags;
    return 0;
}

kro_int hashtab_getkeyflags(t_hashtab *x, t_symbol *key)
{
    t_hashtab_entry *e = usable(x) ? entry_find(x, key) : nullptr;
    return e ? e->flags : 0;
}

kro_int hashtab_keyflags(t_hashtab *x, t_symbol *key, kro_int flags)
{
    t_hashtab_entry *e = usable(x) ? entry_find(x, key) : nullptr;
    if (!e)
        return -1;
    e->flags = flags;
    return 0;
}

kro_int hashtab_readonly(t_hashtab *x, kro_int readonly)
{
    if (!usable(x))
        return -1;
    x->ht_readonly = readonly;
    slot_view v = view_of(x);
    for (kro_int i = 0; i < v.count; i++) {
        if (t_linklist *list = slot_at(v.slots, i))  // empty slots have no list yet
            linklist_readonly(list, readonly);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Removing

// Takes key's entry out of its slot and frees it; `keepvalue` detaches the
// value first. Notifies unless silent.
static kro_int remove_key(t_hashtab *x, t_symbol *key, bool keepvalue)
{
    if (!usable(x))
        return -1;
    t_hashtab_entry *e = nullptr;
    {
        GrowingWrite write(x);  // not while the entry is freed: its value's free may store in x
        t_linklist *list = key_list(x, key);
        void *found = list ? linklist_findentry(list, key) : nullptr;
        if (!found)
            return -1;
        e = static_cast<t_hashtab_entry *>(found);
        if (linklist_chuckobject(list, e) < 0)
            return -1;  // another caller took it meanwhile
        if (slot_head *head = growing_head(x))
            head->entries--;
    }
    kro_int flags = e->flags;
    if (keepvalue)
        e->value = nullptr;
    object_free(e);  // hashtab_entry_free releases the value as the flags say
    notify(x, flags, _common_symbols->s_hashtab_entry_free, key);
    return 0;
}

kro_int hashtab_delete(t_hashtab *x, t_symbol *key)
{
    return remove_key(x, key, false);
}

kro_int hashtab_chuckkey(t_hashtab *x, t_symbol *key)
{
    return remove_key(x, key, true);
}

// ---------------------------------------------------------------------------
// Visiting

kro_int hashtab_funall(t_hashtab *x, method fun, void *arg)
{
    if (!usable(x) || !fun)
        return -1;
    VisitGuard visit(x);
    // The array is read again for each slot: a call may have made the
    // table's own array, or freed the table's slots.
    for (kro_int i = 0;; i++) {
        slot_view v = view_of(x);
        if (!v.slots || i >= v.count)
            break;
        if (t_linklist *list = slot_at(v.slots, i))  // empty slots have no list yet
            linklist_funall(list, fun, arg);
    }
    return 0;
}

namespace {

// The test of hashtab_findfirst and its argument.
struct value_test {
    t_linklist_cmpfn fn;  // called with (value, arg)
    void *arg;            // not owned
};

}  // namespace

static kro_int entry_value_matches(void *entry, void *test)
{
    auto *t = static_cast<value_test *>(test);
    return t->fn(static_cast<t_hashtab_entry *>(entry)->value, t->arg);
}

kro_int hashtab_findfirst(t_hashtab *x, void **o, t_linklist_cmpfn cmpfn, void *cmpdata)
{
    if (o)
        *o = nullptr;
    if (!usable(x) || !o || !cmpfn)
        return -1;
    value_test test{cmpfn, cmpdata};
    VisitGuard visit(x);
    for (kro_int i = 0;; i++) {
        slot_view v = view_of(x);
        if (!v.slots || i >= v.count)
            break;
        void *found = nullptr;
        if (linklist_findfirst(slot_at(v.slots, i), &found, entry_value_matches, &test) >= 0) {
            *o = static_cast<t_hashtab_entry *>(found)->value;
            return 0;
        }
    }
    return -1;
}

// Sends selector s with the 16 words to every entry of every slot.
static kro_int send_entries(t_hashtab *x, t_symbol *s, const kro_word words[16])
{
    VisitGuard visit(x);
    for (kro_int i = 0;; i++) {
        slot_view v = view_of(x);
        if (!v.slots || i >= v.count)
            break;
        linklist_methodall_words(slot_at(v.slots, i), s, words);
    }
    return 0;
}

kro_int hashtab_methodall_words(t_hashtab *x, t_symbol *s, const kro_word words[16])
{
    if (!usable(x) || !s || !words)
        return -1;
    hashtab_init();
    const kro_word forward[16] = {reinterpret_cast<kro_word>(s), words[0], words[1], words[2], words[3],
                                  words[4], words[5], words[6], words[7], words[8], words[9], words[10],
                                  words[11], words[12], words[13], words[14]};
    return send_entries(x, ps_forward, forward);
}

kro_int kro_c::hashtab_methodall(t_hashtab *x, t_symbol *s, ...)
{
    kro_word words[16] = {};
    va_list ap;
    va_start(ap, s);
    varargs_words(ap, words, 15);
    va_end(ap);
    return hashtab_methodall_words(x, s, words);
}

kro_int hashtab_objfunall(t_hashtab *x, method fun, void *arg)
{
    if (!usable(x) || !fun)
        return -1;
    hashtab_init();
    const kro_word words[16] = {reinterpret_cast<kro_word>(fun), reinterpret_cast<kro_word>(arg)};
    return send_entries(x, ps_objfun, words);
}

kro_int hashtab_entriestolinklist(t_hashtab *x, t_linklist *list)
{
    if (!usable(x) || !list)
        return -1;
    kro_int count = 0;
    t_symbol **keys = nullptr;
    if (hashtab_getkeys(x, &count, &keys) != 0)
        return -1;
    for (kro_int i = 0; i < count; i++) {
        t_hashtab_entry *e = entry_find(x, keys[i]);
        if (e)
            linklist_append(list, e);
    }
    sysmem_freeptr(keys);
    return 0;
}

namespace {

// One entry of a sorted visit, noted before any call so that entries
// removed by earlier calls can be recognised without reading them.
struct sorted_entry {
    t_hashtab_entry *entry;  // not owned; may be freed by an earlier call
    t_hashtab *table;        // the table it was taken from
    t_symbol *key;           // its key
};

}  // namespace

// Calls fun(entry, arg) for each noted entry that its table still holds.
static void visit_sorted(const sorted_entry *v, kro_int n, method fun, void *arg)
{
    auto fn = from_method<void *(*)(void *, void *)>(fun);
    for (kro_int i = 0; i < n; i++) {
        t_hashtab_entry *now = nullptr;
        if (hashtab_lookupentry(v[i].table, v[i].key, &now) == 0 && now == v[i].entry)
            fn(now, arg);
    }
}

// Notes the entries of the tables (y may be null) in the order of cmp.
static sorted_entry *sorted_entries(t_hashtab *x, t_hashtab *y, t_linklist_cmpfn cmp, kro_int *n)
{
    *n = 0;
    t_linklist *list = linklist_new();
    if (!list)
        return nullptr;
    linklist_flags(list, LINKLIST_FLAG_REFERENCE);
    hashtab_entriestolinklist(x, list);
    if (y)
        hashtab_entriestolinklist(y, list);
    linklist_sort(list, cmp);
    kro_int count = linklist_getsize(list);
    auto *v = count ? static_cast<sorted_entry *>(sysmem_newptr(count * static_cast<kro_int>(sizeof(sorted_entry))))
                    : nullptr;
    for (kro_int i = 0; v && i < count; i++) {
        auto *e = static_cast<t_hashtab_entry *>(linklist_getindex(list, i));
        v[i] = {e, e->parent, e->key};
    }
    linklist_chuck(list);
    if (v)
        *n = count;
    return v;
}

kro_int hashtab_merge_funall_sorted(t_hashtab *x, t_hashtab *y, method fun, void *arg, t_linklist_cmpfn cmp)
{
    if (!usable(x) || (y && !usable(y)) || !fun || !cmp)
        return -1;
    kro_int n = 0;
    sorted_entry *v = sorted_entries(x, y, cmp, &n);
    visit_sorted(v, n, fun, arg);
    sysmem_freeptr(v);
    return 0;
}

kro_int hashtab_funall_sorted(t_hashtab *x, method fun, void *arg, t_linklist_cmpfn cmp)
{
    return hashtab_merge_funall_sorted(x, nullptr, fun, arg, cmp);
}

// ---------------------------------------------------------------------------
// Dump

void hashtab_print(t_hashtab *x)
{
    if (!usable(x))
        return;
    kro_int total = 0;
    kro_int used = 0;
    kro_int most = 0;
    slot_view v = view_of(x);
    for (kro_int i = 0; i < v.count; i++) {
        kro_int n = linklist_getsize(slot_at(v.slots, i));
        if (n == 0)
            continue;
        post("slot[%d] contains %d entries", i, n);
        total += n;
        used++;
        if (n > most)
            most = n;
    }
    post("total size is %d entries", total);
    post("using %d out of %d slots", used, x->ht_slotcount);
    post("average entries per non-empty slot is %f", used ? static_cast<double>(total) / used : 0.0);
    post("maximum entries in a slot is %d", most);
}
