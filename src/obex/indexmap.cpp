// indexmap.cpp - the index map: data pointers numbered densely from 0, found
// by index through an array and by pointer through a hash table.
//
// Invariant (between calls): entries[i]->index == i for every i below
// count, and the table maps entries[i]->data to entries[i]. Every change
// that removes or reorders entries ends by renumbering them from 0.
#include "kro/indexmap.h"

#include <algorithm>
#include <mutex>

#include "kro/class.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"

using kro_native::as_method;

static constexpr kro_int k_table_slots = 1021;  // slots of the data -> entry table
static constexpr kro_int k_grow = 100;          // start capacity and growth of the array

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
    x->table = hashtab_new(k_table_slots);
    x->entries = new_array();
    x->capacity = x->entries ? k_grow : 0;
    x->count = 0;
    systhread_mutex_new(&x->mutex, 0);
    if (!x->table || !x->entries || !x->mutex) {
        object_free(x);
        return nullptr;
    }
    hashtab_flags(x->table, HASHTAB_FLAG_DATA);
    return x;
}

// Frees every entry block and empties the table; the array keeps its size.
static void drop_entries(t_indexmap *x)
{
    for (kro_int i = 0; i < x->count; i++)
        sysmem_freeptr(x->entries[i]);
    x->count = 0;
    if (x->table)
        hashtab_clear(x->table);
}

void indexmap_free(t_indexmap *x)
{
    if (x->entries)
        drop_entries(x);
    if (x->table)
        hashtab_chuck(x->table);
    sysmem_freeptr(x->entries);
    systhread_mutex_free(x->mutex);
}

void indexmap_clear(t_indexmap *x)
{
    if (!x)
        return;
    MapLock lock(x);
    drop_entries(x);
    t_indexmap_entry **fresh = new_array();
    if (fresh) {
        sysmem_freeptr(x->entries);
        x->entries = fresh;
        x->capacity = k_grow;
    }
}

//==============================================================================
// Adding and removing

// Room for one more entry; false when memory runs out.
static bool make_room(t_indexmap *x)
{
    if (x->count < x->capacity)
        return true;
    if (x->capacity > INT32_MAX / kro_int(sizeof(void *)) - k_grow)
        return false;
    kro_int capacity = x->capacity + k_grow;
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

static t_indexmap_entry *entry_of(t_indexmap *x, void *data)
{
    t_object *e = nullptr;
    if (!x || hashtab_lookup(x->table, static_cast<t_symbol *>(data), &e) != 0)
        return nullptr;
    return reinterpret_cast<t_indexmap_entry *>(e);
}

void indexmap_append(t_indexmap *x, void *data)
{
    if (!x)
        return;
    MapLock lock(x);
    if (entry_of(x, data) || !make_room(x))  // a pointer is numbered once
        return;
    auto *e = static_cast<t_indexmap_entry *>(sysmem_newptrclear(kro_int(sizeof(t_indexmap_entry))));
    if (!e)
        return;
    e->index = x->count;
    e->data = data;
    if (hashtab_store(x->table, static_cast<t_symbol *>(data), reinterpret_cast<t_object *>(e)) != 0) {
        sysmem_freeptr(e);
        return;
    }
    x->entries[x->count++] = e;
}

kro_int indexmap_delete(t_indexmap *x, void *data)
{
    if (!x)
        return -1;
    MapLock lock(x);
    t_indexmap_entry *e = entry_of(x, data);
    if (!e)
        return -1;
    kro_int at = e->index;
    hashtab_chuckkey(x->table, static_cast<t_symbol *>(data));
    std::copy(x->entries + at + 1, x->entries + x->count, x->entries + at);
    x->count--;
    sysmem_freeptr(e);
    renumber(x, at);
    return 0;
}

kro_int indexmap_delete_index(t_indexmap *x, kro_int index)
{
    if (!x || index < 0 || index >= x->count)
        return -1;
    return indexmap_delete(x, x->entries[index]->data);
}

// Removes every marked entry in one sweep, keeping the others' order.
static void sweep_marked(t_indexmap *x)
{
    kro_int kept = 0;
    for (kro_int i = 0; i < x->count; i++) {
        t_indexmap_entry *e = x->entries[i];
        if (e->mark) {
            hashtab_chuckkey(x->table, static_cast<t_symbol *>(e->data));
            sysmem_freeptr(e);
        } else {
            x->entries[kept++] = e;
        }
    }
    x->count = kept;
    renumber(x, 0);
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
    for (kro_int i = 0; i < x->count; i++)
        x->entries[i] = entry_of(x, linklist_getindex(order, i));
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
