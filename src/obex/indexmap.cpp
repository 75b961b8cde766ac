// indexmap.cpp - the index map: data pointers numbered densely from 0, found
// by index through an array and by pointer through an open-addressed hash
// table of entries.
//
// Invariant (between calls): entries[i]->index == i for every i below
// count, and the table holds exactly the entries entries[0 .. count - 1],
// each in the first free slot of the linear probe from the hash of its data
// pointer (deletion shifts later entries of a probe back, so no slot is a
// tombstone). Every change that removes or reorders entries ends by
// renumbering them from 0. Entries live in blocks of the map and go back to
// its spare chain when removed; clear and free release the blocks.
#include "kro/indexmap.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "kro/class.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "obex/indexmap_internal.h"

using kro_native::as_method;

static constexpr kro_int k_grow = 100;        // start capacity of the array
static constexpr kro_int k_start_bits = 6;    // 64 table slots at start
static constexpr kro_int k_block_entries = 256;  // entries per block

static t_class *s_indexmap_class = nullptr;  // made once by indexmap_initclass; never freed
static std::once_flag s_indexmap_once;

namespace {

// Holds a map's mutex for a scope.
class MapLock {
public:
    explicit MapLock(t_indexmap *x) : m_(x->mutex) { systhread_mutex_lock(m_); }
    ~MapLock() { systhread_mutex_unlock(m_); }
    MapLock(const MapLock &) = delete;
    MapLock &operator=(const MapLock &) = delete;

private:
    t_systhread_mutex m_;
};

// A block of entries: the chain word, then the entries.
struct EntryBlock {
    EntryBlock *next;
    t_indexmap_entry entries[k_block_entries];
};

kro_int slot_count(const t_indexmap *x) { return kro_int(1) << x->slotbits; }

// The home slot of a data pointer (Fibonacci hashing of the address).
kro_int home_of(const t_indexmap *x, const void *data)
{
    const uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(data)) * 0x9E3779B97F4A7C15ull;
    return kro_int(h >> (64 - x->slotbits));
}

// The slot holding data's entry, or the free slot where it would go.
kro_int probe(const t_indexmap *x, const void *data)
{
    const kro_int mask = slot_count(x) - 1;
    kro_int i = home_of(x, data);
    while (x->slots[i] && x->slots[i]->data != data)
        i = (i + 1) & mask;
    return i;
}

t_indexmap_entry *entry_of(const t_indexmap *x, const void *data)
{
    if (!x || !data || !x->slots)
        return nullptr;
    return x->slots[probe(x, data)];
}

// Empties slot i and moves back the entries after it in the probe whose
// home lies at or before it, so that every probe stays unbroken.
void slot_remove(t_indexmap *x, kro_int i)
{
    const kro_int mask = slot_count(x) - 1;
    kro_int hole = i;
    for (kro_int j = (i + 1) & mask; x->slots[j]; j = (j + 1) & mask) {
        const kro_int home = home_of(x, x->slots[j]->data);
        // j's entry may fill the hole when its home is not in (hole, j].
        const bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!stays) {
            x->slots[hole] = x->slots[j];
            hole = j;
        }
    }
    x->slots[hole] = nullptr;
}

// A table of 2^bits empty slots holding the first count entries; false when
// memory runs out (the old table stays).
bool slots_rebuild(t_indexmap *x, kro_int bits)
{
    auto *fresh = static_cast<t_indexmap_entry **>(
        sysmem_newptrclear((kro_int(1) << bits) * kro_int(sizeof(t_indexmap_entry *))));
    if (!fresh)
        return false;
    sysmem_freeptr(x->slots);
    x->slots = fresh;
    x->slotbits = bits;
    for (kro_int i = 0; i < x->count; i++)
        x->slots[probe(x, x->entries[i]->data)] = x->entries[i];
    return true;
}

// A spare entry, from a new block when none is left; null when memory runs out.
t_indexmap_entry *entry_take(t_indexmap *x)
{
    if (!x->spare) {
        auto *b = static_cast<EntryBlock *>(sysmem_newptr(kro_int(sizeof(EntryBlock))));
        if (!b)
            return nullptr;
        b->next = static_cast<EntryBlock *>(x->blocks);
        x->blocks = b;
        for (kro_int i = k_block_entries - 1; i >= 0; i--) {
            b->entries[i].data = x->spare;
            x->spare = &b->entries[i];
        }
    }
    t_indexmap_entry *e = x->spare;
    x->spare = static_cast<t_indexmap_entry *>(e->data);
    return e;
}

void entry_give(t_indexmap *x, t_indexmap_entry *e)
{
    e->data = x->spare;
    e->mark = 0;
    x->spare = e;
}

}  // namespace

void indexmap_initclass(void)
{
    std::call_once(s_indexmap_once, [] {
        s_indexmap_class = class_new("indexmap", as_method(indexmap_new), as_method(indexmap_free),
                                     kro_int(sizeof(t_indexmap)), nullptr, 0);
    });
}

//==============================================================================
// Life

// An empty array of the start capacity, or null.
static t_indexmap_entry **new_array()
{
    return static_cast<t_indexmap_entry **>(sysmem_newptrclear(k_grow * kro_int(sizeof(void *))));
}

t_indexmap *indexmap_new(void)
{
    indexmap_initclass();
    auto *x = s_indexmap_class ? static_cast<t_indexmap *>(object_alloc(s_indexmap_class)) : nullptr;
    if (!x)
        return nullptr;
    x->count = 0;
    x->blocks = nullptr;
    x->spare = nullptr;
    x->slots = nullptr;
    x->entries = new_array();
    x->capacity = x->entries ? k_grow : 0;
    systhread_mutex_new(&x->mutex, 0);
    if (!x->entries || !x->mutex || !slots_rebuild(x, k_start_bits)) {
        object_free(x);
        return nullptr;
    }
    return x;
}

// Releases every entry block and the table; the array keeps its size.
static void drop_entries(t_indexmap *x)
{
    x->count = 0;
    x->spare = nullptr;
    for (auto *b = static_cast<EntryBlock *>(x->blocks); b;) {
        EntryBlock *next = b->next;
        sysmem_freeptr(b);
        b = next;
    }
    x->blocks = nullptr;
    sysmem_freeptr(x->slots);
    x->slots = nullptr;
}

void indexmap_free(t_indexmap *x)
{
    drop_entries(x);
    sysmem_freeptr(x->entries);
    systhread_mutex_free(x->mutex);
}

void indexmap_clear(t_indexmap *x)
{
    if (!x)
        return;
    MapLock lock(x);
    drop_entries(x);
    slots_rebuild(x, k_start_bits);
    t_indexmap_entry **fresh = new_array();
    if (fresh) {
        sysmem_freeptr(x->entries);
        x->entries = fresh;
        x->capacity = k_grow;
    }
}

//==============================================================================
// Adding and removing

// Room for one more entry in the array and the table; false when memory runs out.
static bool make_room(t_indexmap *x)
{
    if (!x->slots && !slots_rebuild(x, k_start_bits))
        return false;
    // The table stays at most half full, so probes stay short.
    if (2 * (x->count + 1) > slot_count(x) && !slots_rebuild(x, x->slotbits + 1))
        return false;
    if (x->count < x->capacity)
        return true;
    if (x->capacity > INT32_MAX / kro_int(2 * sizeof(void *)))
        return false;
    kro_int capacity = x->capacity + std::max(k_grow, x->capacity / 2);
    auto *grown = static_cast<t_indexmap_entry **>(sysmem_newptrclear(capacity * kro_int(sizeof(void *))));
    if (!grown)
        return false;
    std::copy(x->entries, x->entries + x->count, grown);
    sysmem_freeptr(x->entries);
    x->entries = grown;
    x->capacity = capacity;
    return true;
}

// Gives every entry from first on the index of its place.
static void renumber(t_indexmap *x, kro_int first)
{
    for (kro_int i = first; i < x->count; i++)
        x->entries[i]->index = i;
}

void indexmap_append(t_indexmap *x, void *data)
{
    if (!x || !data)
        return;
    MapLock lock(x);
    if (!make_room(x))
        return;
    const kro_int slot = probe(x, data);
    if (x->slots[slot])  // a pointer is numbered once
        return;
    t_indexmap_entry *e = entry_take(x);
    if (!e)
        return;
    e->index = x->count;
    e->data = data;
    e->mark = 0;
    x->slots[slot] = e;
    x->entries[x->count++] = e;
}

kro_int indexmap_delete(t_indexmap *x, void *data)
{
    if (!x || !data || !x->slots)
        return -1;
    MapLock lock(x);
    const kro_int slot = probe(x, data);
    t_indexmap_entry *e = x->slots[slot];
    if (!e)
        return -1;
    kro_int at = e->index;
    slot_remove(x, slot);
    std::copy(x->entries + at + 1, x->entries + x->count, x->entries + at);
    x->count--;
    entry_give(x, e);
    renumber(x, at);
    return 0;
}

kro_int indexmap_delete_index(t_indexmap *x, kro_int index)
{
    if (!x || index < 0 || index >= x->count)
        return -1;
    return indexmap_delete(x, x->entries[index]->data);
}

// Removes every marked entry in one sweep, keeping the others' order, and
// builds the table again from the entries kept.
static void sweep_marked(t_indexmap *x)
{
    kro_int kept = 0, removed = 0;
    for (kro_int i = 0; i < x->count; i++) {
        t_indexmap_entry *e = x->entries[i];
        if (e->mark) {
            entry_give(x, e);
            removed++;
        } else {
            x->entries[kept++] = e;
        }
    }
    x->count = kept;
    renumber(x, 0);
    if (removed)
        slots_rebuild(x, x->slotbits);
}

kro_int indexmap_delete_multi(t_indexmap *x, kro_int n, void **datas)
{
    if (!x || n <= 0 || !datas)
        return 0;
    MapLock lock(x);
    for (kro_int i = 0; i < n; i++)
        if (t_indexmap_entry *e = entry_of(x, datas[i]))
            e->mark = 1;
    sweep_marked(x);
    return 0;
}

kro_int indexmap_delete_index_multi(t_indexmap *x, kro_int n, kro_int *indexes)
{
    if (!x || n <= 0 || !indexes)
        return 0;
    MapLock lock(x);
    for (kro_int i = 0; i < n; i++)
        if (indexes[i] >= 0 && indexes[i] < x->count)
            x->entries[indexes[i]]->mark = 1;
    sweep_marked(x);
    return 0;
}

//==============================================================================
// Order

kro_int indexmap_move(t_indexmap *x, void *data, kro_int index)
{
    t_indexmap_entry *e = entry_of(x, data);
    if (!e)
        return -1;
    index = std::clamp(index, kro_int(0), x->count - 1);
    kro_int from = e->index;
    if (index < from)
        std::rotate(x->entries + index, x->entries + from, x->entries + from + 1);
    else if (index > from)
        std::rotate(x->entries + from, x->entries + from + 1, x->entries + index + 1);
    renumber(x, 0);
    return 0;
}

void indexmap_sort(t_indexmap *x, t_linklist_cmpfn cmp)
{
    if (!x || !cmp)
        return;
    MapLock lock(x);
    t_linklist *order = linklist_new();
    if (!order)
        return;
    linklist_flags(order, 2);  // plain data: never freed by the list
    for (kro_int i = 0; i < x->count; i++)
        linklist_append(order, x->entries[i]->data);
    linklist_sort(order, cmp);
    // The sorted data into the array's room (its entries are found again by data).
    auto **sorted = reinterpret_cast<void **>(x->entries);
    const kro_int n = linklist_makearray(order, sorted, x->count);
    for (kro_int i = 0; i < n; i++)
        x->entries[i] = entry_of(x, sorted[i]);
    renumber(x, 0);
    object_free(order);
}

//==============================================================================
// Lookups

void *indexmap_datafromindex(t_indexmap *x, kro_int index)
{
    if (!x || index < 0 || index >= x->count)
        return nullptr;
    return x->entries[index]->data;
}

kro_int indexmap_indexfromdata(t_indexmap *x, void *data, kro_int *index)
{
    t_indexmap_entry *e = entry_of(x, data);
    if (!e || !index)
        return -1;
    *index = e->index;
    return 0;
}

kro_int indexmap_getsize(t_indexmap *x) { return x ? x->count : 0; }
