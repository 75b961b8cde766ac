// linklist.cpp - the linked list: a doubly linked list of untyped items that
// is an object of the "nobox" class "linklist", with its own lock (a
// t_lightlock kept inside the list object, so that making a list allocates
// once).
//
// Invariants (under the list's mutex, or with the list read-only): head and
// tail are both null or both set; head has no previous and tail no next
// element; l_count is the number of elements; the cursor and every walk's
// next and current element are null or elements of this list. Every removal
// goes through detach(), which clears the cursor when it pointed at the
// removed element and moves each walk on past it, so walks that unlock around
// their calls (funall, funall_break, methodall, prune) survive callbacks that
// remove any element. The element last reached by index (l_indexed) is
// forgotten by every change of the links, and a read-only list keeps none.
// Walks may nest and may run on several threads at once:
// each keeps its own record in the chain l_walks.
//
// Items are freed only by deleting operations, always after the list is
// unlocked, so an item's free function may use the list again.
#include "kro/linklist.h"

#include "kernel/linklist_internal.h"
#include "kernel/lightlock.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>

#include "kro/class.h"
#include "kro/classic.h"
#include "kro/console.h"
#include "kro/kutils.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "kernel/varargs.h"
#include "obex/objmethod_internal.h"

using kro_native::as_method;
template <class F>
static F from_method(method fn) { return kro_native::fn_cast<F>(fn); }

namespace {

// One walk under way on a list; lives on the walking thread's stack and is
// linked into the list's chain while the walk runs (list's lock).
struct llwalk {
    t_llelem *next;  // element to visit next; moved on when it is removed
    t_llelem *cur;   // element being visited; null once it has been removed
    llwalk *outer;   // next record of the chain (an enclosing or another thread's walk)
};

}  // namespace

// The list object. Fields after the header are set by linklist_new; all are
// guarded by l_mutex unless the list is read-only.
struct _linklist {
    t_object l_ob;                      // object header
    kro_int l_count;                    // number of elements
    t_llelem *l_head;                   // first element, null when empty; owned
    t_llelem *l_tail;                   // last element, null when empty
    std::atomic<kro_int> l_readonly;    // non-zero: no operation locks (read without the lock)
    t_lightlock l_mutex;                // the list's lock; made by linklist_new, ended by linklist_free
    t_llelem *l_cursor;                 // element last reached by next/prev/last, or null
    t_llelem *l_indexed;                // element last reached by index, or null (lists that lock only)
    kro_int l_indexpos;                 // its index
    kro_int l_flags;                    // list flags (LINKLIST_FLAG_...)
    llwalk *l_walks;                    // walks under way, innermost first, or null
    std::atomic<uint64_t> l_keys;       // filter of the items' keys (see key_bit), 0 when not made
    std::atomic<uint32_t> l_keymisses;  // key searches that found nothing since the last change
    std::unordered_map<void *, t_llelem *> *l_items;  // item -> its element, for a list that asked (linklist_indexitems) and holds each item once; owned; or null
};

// The class record, made once by linklist_init (never freed).
static std::atomic<t_class *> s_linklist_class{nullptr};
static std::once_flag s_linklist_once;

// ---------------------------------------------------------------------------
// Locking

namespace {

// Holds the list's mutex unless the list is read-only; unlock() and lock()
// let walks release it around their calls.
class ListLock {
public:
    explicit ListLock(t_linklist *x) : x_(x) { lock(); }
    ~ListLock() { unlock(); }
    ListLock(const ListLock &) = delete;
    ListLock &operator=(const ListLock &) = delete;

    void lock()
    {
        if (held_ || x_->l_readonly.load(std::memory_order_acquire))
            return;
        x_->l_mutex.lock();
        held_ = true;
    }
    void unlock()
    {
        if (!held_)
            return;
        held_ = false;
        x_->l_mutex.unlock();
    }

private:
    t_linklist *x_;      // the list; not owned
    bool held_ = false;  // this guard holds the mutex
};

// Links a walk record into the list's chain for its lifetime; unlinks it even
// when a call out unwinds (stack-overflow recovery passes through walks).
class WalkRecord {
public:
    WalkRecord(t_linklist *x, ListLock &lock) : x_(x), lock_(lock)
    {
        w.next = x->l_head;
        w.cur = nullptr;
        w.outer = x->l_walks;
        x->l_walks = &w;
    }
    ~WalkRecord()
    {
        lock_.lock();
        for (llwalk **p = &x_->l_walks; *p; p = &(*p)->outer) {
            if (*p == &w) {
                *p = w.outer;
                break;
            }
        }
    }
    WalkRecord(const WalkRecord &) = delete;
    WalkRecord &operator=(const WalkRecord &) = delete;

    llwalk w;  // the record in the chain

private:
    t_linklist *x_;   // the list; not owned
    ListLock &lock_;  // the walk's lock guard
};

}  // namespace

// ---------------------------------------------------------------------------
// Elements (all with the list locked)

// A new unlinked element holding item, every field set (so no clearing
// pass is needed); null when memory runs out.
static t_llelem *elem_new(void *item)
{
    auto *e = static_cast<t_llelem *>(sysmem_newptr(sizeof(t_llelem)));
    if (e)
        *e = t_llelem{item, nullptr, nullptr, 0};
    return e;
}

// Any change of the links moves indexes and may change the items: the element
// last reached by index and the filter of the items' keys are forgotten.
static void forget_index(t_linklist *x)
{
    x->l_indexed = nullptr;
    x->l_keys.store(0, std::memory_order_relaxed);
    x->l_keymisses.store(0, std::memory_order_relaxed);
}

// Links e before `before`, or at the tail when before is null.
static void items_drop(t_linklist *x)
{
    delete x->l_items;
    x->l_items = nullptr;
}

// e was linked (or moved): the item index finds it; an item listed twice
// ends the index (the list searches by walking again).
static void items_linked(t_linklist *x, t_llelem *e)
{
    if (!x->l_items || !e->thing)
        return;
    auto [at, made] = x->l_items->try_emplace(e->thing, e);
    if (!made && at->second != e)
        items_drop(x);
}

static void items_gone(t_linklist *x, t_llelem *e)
{
    if (!x->l_items || !e->thing)
        return;
    auto at = x->l_items->find(e->thing);
    if (at != x->l_items->end() && at->second == e)
        x->l_items->erase(at);
}

static void link_before(t_linklist *x, t_llelem *e, t_llelem *before)
{
    forget_index(x);
    items_linked(x, e);
    e->next = before;
    e->prev = before ? before->prev : x->l_tail;
    if (e->prev)
        e->prev->next = e;
    else
        x->l_head = e;
    if (before)
        before->prev = e;
    else
        x->l_tail = e;
    x->l_count++;
}

// Unlinks e. Walks about to visit e move on to its successor; when e leaves
// the list (not only moves inside it) the cursor and the walks' current
// element forget it too.
static void detach(t_linklist *x, t_llelem *e, bool leaving)
{
    forget_index(x);
    for (llwalk *w = x->l_walks; w; w = w->outer) {
        if (w->next == e)
            w->next = e->next;
        if (leaving && w->cur == e)
            w->cur = nullptr;
    }
    if (leaving && x->l_cursor == e)
        x->l_cursor = nullptr;
    if (leaving)
        items_gone(x, e);
    if (e->prev)
        e->prev->next = e->next;
    else
        x->l_head = e->next;
    if (e->next)
        e->next->prev = e->prev;
    else
        x->l_tail = e->prev;
    e->next = e->prev = nullptr;
    x->l_count--;
}

// True when e is plausibly linked into this list: its neighbours point back
// at it, or it is the head or tail where it has none.
static bool linked_here(t_linklist *x, t_llelem *e)
{
    if (!e || x->l_count == 0)
        return false;
    bool prev_ok = e->prev ? e->prev->next == e : x->l_head == e;
    bool next_ok = e->next ? e->next->prev == e : x->l_tail == e;
    return prev_ok && next_ok;
}

// The element at index, reached from the nearest of head, tail and the
// element last reached by index, so that a loop over the indexes steps once
// an item. A read-only list is read by several threads without the lock: it
// remembers nothing.
static t_llelem *elem_at(t_linklist *x, kro_int index)
{
    if (index < 0 || index >= x->l_count)
        return nullptr;
    const bool remember = x->l_readonly.load(std::memory_order_relaxed) == 0;
    t_llelem *e = x->l_head;
    kro_int at = 0;
    if (x->l_count - 1 - index < index) {
        e = x->l_tail;
        at = x->l_count - 1;
    }
    auto distance = [index](kro_int from) { return from > index ? from - index : index - from; };
    if (remember && x->l_indexed && distance(x->l_indexpos) < distance(at)) {
        e = x->l_indexed;
        at = x->l_indexpos;
    }
    for (; at < index; at++)
        e = e->next;
    for (; at > index; at--)
        e = e->prev;
    if (remember) {
        x->l_indexed = e;
        x->l_indexpos = index;
    }
    return e;
}

// The element holding p: the cursor first, then a walk from the head.
static t_llelem *elem_of(t_linklist *x, void *p)
{
    if (!p)
        return nullptr;
    if (x->l_cursor && x->l_cursor->thing == p)
        return x->l_cursor;
    for (t_llelem *e = x->l_head; e; e = e->next)
        if (e->thing == p)
            return e;
    return nullptr;
}

static kro_int index_of(t_linklist *x, t_llelem *target)
{
    kro_int i = 0;
    for (t_llelem *e = x->l_head; e; e = e->next, i++)
        if (e == target)
            return i;
    return -1;
}

// Takes every element off the list (the caller frees the returned chain).
static t_llelem *detach_all(t_linklist *x)
{
    t_llelem *chain = x->l_head;
    for (llwalk *w = x->l_walks; w; w = w->outer)
        w->next = w->cur = nullptr;
    x->l_head = x->l_tail = x->l_cursor = nullptr;
    x->l_count = 0;
    forget_index(x);
    if (x->l_items)
        x->l_items->clear();
    return chain;
}

// ---------------------------------------------------------------------------
// Freeing items (with the list unlocked)

// Whether deleting e frees its item under the list flags.
static bool item_owned(kro_int listflags, const t_llelem *e)
{
    return e->thing && !(listflags & (LINKLIST_FLAG_REFERENCE | LINKLIST_FLAG_DATA)) &&
           !(e->flags & 3);
}

// Frees a detached element, and its item when `withitem` and the flags say so.
static void elem_free(t_llelem *e, kro_int listflags, bool withitem)
{
    void *item = (withitem && item_owned(listflags, e)) ? e->thing : nullptr;
    sysmem_freeptr(e);
    if (!item)
        return;
    if (listflags & LINKLIST_FLAG_MEMORY)
        sysmem_freeptr(item);
    else
        freeobject(static_cast<t_object *>(item));
}

static void chain_free(t_llelem *e, kro_int listflags, bool withitems)
{
    while (e) {
        t_llelem *next = e->next;
        elem_free(e, listflags, withitems);
        e = next;
    }
}

// ---------------------------------------------------------------------------
// Walks that call out

namespace {

// What a walk does after a call.
enum class step { go_on, stop, remove };

}  // namespace

// Visits every element from the head (skipping null items when skipnull),
// calling call(item) with the list unlocked. A call answering step::remove
// has its element removed (deleted, or chucked when chuck) unless a callback
// removed it already. Returns true when a call answered step::stop.
template <typename Call>
static bool walk(t_linklist *x, bool skipnull, bool chuck, Call call)
{
    ListLock lock(x);
    WalkRecord rec(x, lock);
    llwalk &w = rec.w;
    while (w.next) {
        t_llelem *e = w.next;
        w.cur = e;
        w.next = e->next;
        void *item = e->thing;
        if (skipnull && !item)
            continue;
        lock.unlock();
        step answer = call(item);
        lock.lock();
        if (answer == step::stop)
            return true;
        if (answer != step::remove || !w.cur)
            continue;
        t_llelem *gone = w.cur;
        kro_int flags = x->l_flags;
        detach(x, gone, true);
        lock.unlock();
        elem_free(gone, flags, !chuck);
        lock.lock();
    }
    return false;
}

// ---------------------------------------------------------------------------
// Class

// Adapters for the methods that take native words: the dispatcher calls
// every "cant" method with the object and 16 words.
static void *ll_methodall_method(t_linklist *x, t_symbol *s, kro_word w0, kro_word w1, kro_word w2,
                                 kro_word w3, kro_word w4, kro_word w5, kro_word w6, kro_word w7,
                                 kro_word w8, kro_word w9, kro_word w10, kro_word w11, kro_word w12,
                                 kro_word w13, kro_word w14)
{
    const kro_word words[16] = {w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, 0};
    linklist_methodall_words(x, s, words);
    return nullptr;
}

static void *ll_methodindex_method(t_linklist *x, kro_word index, t_symbol *s, kro_word w0, kro_word w1,
                                   kro_word w2, kro_word w3, kro_word w4, kro_word w5, kro_word w6,
                                   kro_word w7, kro_word w8, kro_word w9, kro_word w10, kro_word w11,
                                   kro_word w12, kro_word w13)
{
    const kro_word words[16] = {w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, 0, 0};
    return linklist_methodindex_words(x, static_cast<kro_int>(index), s, words);
}

namespace {

struct ll_method {
    const char *name;  // selector text
    method fn;         // the function, called with native words
};

}  // namespace

#define LL_METHOD(name, fn) {name, as_method(fn)}

// The methods of "linklist", in their order; all are "cant" (code only).
static const ll_method k_linklist_methods[] = {
    LL_METHOD("chuck", linklist_chuck),
    LL_METHOD("getsize", linklist_getsize),
    LL_METHOD("getindex", linklist_getindex),
    LL_METHOD("objptr2index", linklist_objptr2index),
    LL_METHOD("append", linklist_append),
    LL_METHOD("insert", linklist_insertindex),
    LL_METHOD("delete", linklist_deleteindex),
    LL_METHOD("clear", linklist_clear),
    LL_METHOD("makearray", linklist_makearray),
    LL_METHOD("reverse", linklist_reverse),
    LL_METHOD("rotate", linklist_rotate),
    LL_METHOD("shuffle", linklist_shuffle),
    LL_METHOD("swap", linklist_swap),
    LL_METHOD("findfirst", linklist_findfirst),
    LL_METHOD("findall", linklist_findall),
    LL_METHOD("methodall", ll_methodall_method),
    LL_METHOD("methodindex", ll_methodindex_method),
    LL_METHOD("sort", linklist_sort),
    LL_METHOD("funall", linklist_funall),
    LL_METHOD("funall_break", linklist_funall_break),
    LL_METHOD("funindex", linklist_funindex),
    LL_METHOD("substitute", linklist_substitute),
    LL_METHOD("prev", linklist_prev),
    LL_METHOD("next", linklist_next),
    LL_METHOD("last", linklist_last),
    LL_METHOD("readonly", linklist_readonly),
    LL_METHOD("flags", linklist_flags),
    LL_METHOD("getflags", linklist_getflags),
    LL_METHOD("objptrflags", linklist_objptrflags),
    LL_METHOD("getobjptrflags", linklist_getobjptrflags),
    {nullptr, nullptr},
};

#undef LL_METHOD

static void make_linklist_class()
{
    t_class *c = class_new("linklist", as_method(linklist_new),
                           as_method(linklist_free), (kro_int)sizeof(t_linklist), nullptr, 0);
    if (!c)
        return;
    // linklist_new sets every field itself.
    c->c_flags |= CLASS_FLAG_DO_NOT_ZERO;
    for (const ll_method *m = k_linklist_methods; m->name; m++)
        class_addmethod(c, m->fn, m->name, A_CANT, 0);
    s_linklist_class.store(c, std::memory_order_release);
}

void linklist_init(void)
{
    // The class is stored once it has all its methods.
    if (s_linklist_class.load(std::memory_order_acquire))
        return;
    std::call_once(s_linklist_once, make_linklist_class);
}

t_class *linklist_class(void)
{
    return s_linklist_class.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------
// Life

t_linklist *linklist_newreadonly(kro_int readonly)
{
    linklist_init();
    t_class *c = linklist_class();
    auto *x = c ? static_cast<t_linklist *>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->l_count = 0;
    x->l_head = x->l_tail = x->l_cursor = nullptr;
    x->l_indexed = nullptr;
    x->l_indexpos = 0;
    new (&x->l_readonly) std::atomic<kro_int>(readonly);
    new (&x->l_mutex) t_lightlock();
    x->l_flags = 0;
    x->l_walks = nullptr;
    new (&x->l_keys) std::atomic<uint64_t>(0);
    new (&x->l_keymisses) std::atomic<uint32_t>(0);
    x->l_items = nullptr;
    return x;
}

t_linklist *linklist_new(void)
{
    return linklist_newreadonly(0);
}

void linklist_free(t_linklist *x)
{
    if (!x)
        return;
    linklist_clear(x);
    items_drop(x);
    x->l_mutex.~t_lightlock();
}

void linklist_chuck(t_linklist *x)
{
    if (!x)
        return;
    t_llelem *chain;
    {
        ListLock lock(x);
        chain = detach_all(x);
    }
    chain_free(chain, 0, false);
    object_free(x);
}

void linklist_clear(t_linklist *x)
{
    if (!x)
        return;
    t_llelem *chain;
    kro_int flags;
    {
        ListLock lock(x);
        chain = detach_all(x);
        flags = x->l_flags;
    }
    chain_free(chain, flags, true);
}

// ---------------------------------------------------------------------------
// Adding

kro_int linklist_append(t_linklist *x, void *o)
{
    if (!x)
        return -1;
    t_llelem *e = elem_new(o);
    if (!e)
        return -1;
    ListLock lock(x);
    link_before(x, e, nullptr);
    return x->l_count;
}

kro_int linklist_insertindex(t_linklist *x, void *o, kro_int index)
{
    if (!x)
        return -1;
    t_llelem *e = elem_new(o);
    if (!e)
        return -1;
    return linklist_insertnodeindex(x, e, index);
}

kro_int linklist_insert_sorted(t_linklist *x, void *o, t_linklist_cmpfn cmp)
{
    if (!x || !cmp)
        return -1;
    t_llelem *e = elem_new(o);
    if (!e)
        return -1;
    ListLock lock(x);
    kro_int index = 0;
    t_llelem *before = x->l_head;
    while (before && !cmp(o, before->thing)) {
        before = before->next;
        index++;
    }
    link_before(x, e, before);
    return index;
}

// Inserts o next to the element holding objptr (after it when `after`).
static t_llelem *insert_next_to(t_linklist *x, void *o, void *objptr, bool after)
{
    if (!x)
        return nullptr;
    t_llelem *e = elem_new(o);
    if (!e)
        return nullptr;
    ListLock lock(x);
    t_llelem *other = elem_of(x, objptr);
    if (!other) {
        lock.unlock();
        sysmem_freeptr(e);
        return nullptr;
    }
    link_before(x, e, after ? other->next : other);
    return e;
}

t_llelem *linklist_insertafterobjptr(t_linklist *x, void *o, void *objptr)
{
    return insert_next_to(x, o, objptr, true);
}

t_llelem *linklist_insertbeforeobjptr(t_linklist *x, void *o, void *objptr)
{
    return insert_next_to(x, o, objptr, false);
}

// Moves the element holding o next to the element holding objptr.
static t_llelem *move_next_to(t_linklist *x, void *o, void *objptr, bool after)
{
    if (!x)
        return nullptr;
    ListLock lock(x);
    t_llelem *e = elem_of(x, o);
    t_llelem *other = elem_of(x, objptr);
    if (!e || !other)
        return nullptr;
    if (e == other)
        return e;
    detach(x, e, false);
    link_before(x, e, after ? other->next : other);
    return e;
}

t_llelem *linklist_moveafterobjptr(t_linklist *x, void *o, void *objptr)
{
    return move_next_to(x, o, objptr, true);
}

t_llelem *linklist_movebeforeobjptr(t_linklist *x, void *o, void *objptr)
{
    return move_next_to(x, o, objptr, false);
}

// ---------------------------------------------------------------------------
// Looking up

kro_int linklist_getsize(t_linklist *x)
{
    if (!x)
        return 0;
    ListLock lock(x);
    return x->l_count;
}

void *linklist_getindex(t_linklist *x, kro_int index)
{
    if (!x)
        return nullptr;
    ListLock lock(x);
    t_llelem *e = elem_at(x, index);
    return e ? e->thing : nullptr;
}

kro_int linklist_objptr2index(t_linklist *x, void *p)
{
    if (!x || !p)
        return -1;
    ListLock lock(x);
    kro_int i = 0;
    for (t_llelem *e = x->l_head; e; e = e->next, i++)
        if (e->thing == p)
            return i;
    return -1;
}

kro_int linklist_makearray(t_linklist *x, void **a, kro_int max)
{
    if (!x || !a)
        return -1;
    ListLock lock(x);
    if (x->l_count == 0)
        return -1;
    kro_int n = 0;
    for (t_llelem *e = x->l_head; e && n < max; e = e->next)
        a[n++] = e->thing;
    return n;
}

kro_int linklist_findfirst(t_linklist *x, void **o, t_linklist_cmpfn cmpfn, void *cmpdata)
{
    if (o)
        *o = nullptr;
    if (!x || !o || !cmpfn)
        return -1;
    ListLock lock(x);
    kro_int i = 0;
    for (t_llelem *e = x->l_head; e; e = e->next, i++) {
        if (e->thing && cmpfn(e->thing, cmpdata)) {
            *o = e->thing;
            return i;
        }
    }
    return -1;
}

// The key of an item of linklist_findfirst_hashkey: its first field after
// the object header (a hash-table entry's key).
static void *item_key(void *item)
{
    return reinterpret_cast<void **>(static_cast<char *>(item) + sizeof(t_object))[0];
}

// Test of linklist_findfirst_hashkey.
static kro_int match_hashkey(void *item, void *key) { return item_key(item) == key; }

kro_int linklist_findfirst_hashkey(t_linklist *x, void **o, t_symbol *key)
{
    return linklist_findfirst(x, o, match_hashkey, key);
}

// The bit of a key in a list's key filter: one of the low 63 bits (the top
// bit marks a filter as made).
static uint64_t key_bit(const void *key)
{
    const auto k = uint64_t(reinterpret_cast<uintptr_t>(key));
    return uint64_t(1) << ((k ^ (k >> 9)) % 63);
}
constexpr uint64_t k_keys_made = uint64_t(1) << 63;

void *linklist_findentry(t_linklist *x, const void *key)
{
    if (!x)
        return nullptr;
    ListLock lock(x);
    // Readers of a read-only list may search at once: each that makes the
    // filter makes the same one.
    const uint64_t known = x->l_keys.load(std::memory_order_acquire);
    if ((known & k_keys_made) && !(known & key_bit(key)))
        return nullptr;
    for (t_llelem *e = x->l_head; e; e = e->next)
        if (e->thing && item_key(e->thing) == key)
            return e->thing;
    if (!(known & k_keys_made) && x->l_keymisses.fetch_add(1, std::memory_order_relaxed) >= 1) {
        uint64_t keys = k_keys_made;
        for (t_llelem *e = x->l_head; e; e = e->next)
            if (e->thing)
                keys |= key_bit(item_key(e->thing));
        x->l_keys.store(keys, std::memory_order_release);
    }
    return nullptr;
}

void linklist_findall(t_linklist *x, t_linklist **out, t_linklist_cmpfn cmpfn, void *cmpdata)
{
    if (out)
        *out = nullptr;
    if (!x || !out || !cmpfn)
        return;
    ListLock lock(x);
    for (t_llelem *e = x->l_head; e; e = e->next) {
        if (!e->thing || !cmpfn(e->thing, cmpdata))
            continue;
        if (!*out && !(*out = linklist_new()))
            return;
        linklist_append(*out, e->thing);
    }
}

// The element to step from for p: next to the cursor or at the tail when it
// is there (a walk by next or prev, or a step from the newest item, costs no
// search), else as elem_of finds it.
static t_llelem *step_origin(t_linklist *x, void *p)
{
    if (t_llelem *c = p ? x->l_cursor : nullptr) {
        for (t_llelem *e : {c, c->next, c->prev})
            if (e && e->thing == p)
                return e;
    }
    if (p && x->l_tail && x->l_tail->thing == p)
        return x->l_tail;
    return elem_of(x, p);
}

// The item next to p (after it when `forward`); that element becomes the cursor.
static kro_int step_from(t_linklist *x, void *p, void **out, bool forward)
{
    if (out)
        *out = nullptr;
    if (!x || !out)
        return 0;
    ListLock lock(x);
    t_llelem *e = step_origin(x, p);
    t_llelem *reached = e ? (forward ? e->next : e->prev) : nullptr;
    if (reached) {
        x->l_cursor = reached;
        *out = reached->thing;
    }
    return 0;
}

kro_int linklist_next(t_linklist *x, void *p, void **next)
{
    return step_from(x, p, next, true);
}

kro_int linklist_prev(t_linklist *x, void *p, void **prev)
{
    return step_from(x, p, prev, false);
}

kro_int linklist_last(t_linklist *x, void **item)
{
    if (item)
        *item = nullptr;
    if (!x || !item)
        return 0;
    ListLock lock(x);
    if (x->l_tail) {
        x->l_cursor = x->l_tail;
        *item = x->l_tail->thing;
    }
    return 0;
}

t_llelem *linklist_objptr2nodeptr(t_linklist *x, void *p)
{
    if (!x)
        return nullptr;
    ListLock lock(x);
    return elem_of(x, p);
}

kro_int linklist_getobjptrflags(t_linklist *x, void *o)
{
    if (!x)
        return 0;
    ListLock lock(x);
    t_llelem *e = elem_of(x, o);
    return e ? e->flags : 0;
}

kro_int linklist_objptrflags(t_linklist *x, void *o, kro_int flags)
{
    if (!x)
        return -1;
    ListLock lock(x);
    t_llelem *e = elem_of(x, o);
    if (!e)
        return -1;
    e->flags = flags;
    return 0;
}

kro_int linklist_match(void *a, void *b)
{
    return a == b;
}

// ---------------------------------------------------------------------------
// Removing

// Removes the element at index; frees it (and its item when withitem) after unlocking.
static kro_int remove_index(t_linklist *x, kro_int index, bool withitem)
{
    if (!x)
        return -1;
    t_llelem *e;
    kro_int flags;
    {
        ListLock lock(x);
        e = elem_at(x, index);
        if (!e)
            return -1;
        flags = x->l_flags;
        detach(x, e, true);
    }
    elem_free(e, flags, withitem);
    return index;
}

kro_int linklist_deleteindex(t_linklist *x, kro_int index)
{
    return remove_index(x, index, true);
}

kro_int linklist_chuckindex(t_linklist *x, kro_int index)
{
    return remove_index(x, index, false);
}

kro_int linklist_chuckobject(t_linklist *x, void *o)
{
    if (!x || !o)
        return -1;
    t_llelem *e = nullptr;
    kro_int index = 0;
    {
        ListLock lock(x);
        for (e = x->l_head; e && e->thing != o; e = e->next)
            index++;
        if (!e)
            return -1;
        detach(x, e, true);
    }
    sysmem_freeptr(e);
    return index;
}

void linklist_indexitems(t_linklist *x)
{
    if (!x)
        return;
    ListLock lock(x);
    if (x->l_items)
        return;
    x->l_items = new std::unordered_map<void *, t_llelem *>();
    for (t_llelem *e = x->l_head; e && x->l_items; e = e->next)
        items_linked(x, e);
}

kro_int linklist_chuckunique(t_linklist *x, void *o)
{
    if (!x || !o)
        return -1;
    t_llelem *e = nullptr;
    {
        ListLock lock(x);
        if (x->l_items) {
            auto at = x->l_items->find(o);
            e = at == x->l_items->end() ? nullptr : at->second;
        } else {
            e = elem_of(x, o);
        }
        if (!e)
            return -1;
        detach(x, e, true);
    }
    sysmem_freeptr(e);
    return 0;
}

kro_int linklist_substitute(t_linklist *x, void *p, void *newp)
{
    if (!x)
        return -1;
    ListLock lock(x);
    t_llelem *e = elem_of(x, p);
    if (!e)
        return -1;
    items_gone(x, e);
    e->thing = newp;
    items_linked(x, e);
    forget_index(x);  // the items changed
    return 0;
}

kro_int linklist_prune(t_linklist *x, t_linklist_cmpfn cmpfn, void *cmpdata, kro_int flags)
{
    if (!x || !cmpfn)
        return 0;
    kro_int removed = 0;
    walk(x, false, (flags & LINKLIST_PRUNE_CHUCK) != 0, [&](void *item) {
        if (!cmpfn(item, cmpdata))
            return step::go_on;
        removed++;
        return step::remove;
    });
    return removed;
}

// ---------------------------------------------------------------------------
// Reordering

void linklist_reverse(t_linklist *x)
{
    if (!x)
        return;
    ListLock lock(x);
    for (t_llelem *e = x->l_head; e; e = e->prev) {
        t_llelem *next = e->next;
        e->next = e->prev;
        e->prev = next;
    }
    t_llelem *head = x->l_head;
    x->l_head = x->l_tail;
    x->l_tail = head;
    forget_index(x);
}

void linklist_rotate(t_linklist *x, kro_int n)
{
    if (!x)
        return;
    ListLock lock(x);
    if (x->l_count < 2 || n == 0)
        return;
    // Rotating count times gives the same order again.
    kro_int times = static_cast<kro_int>((n > 0 ? static_cast<int64_t>(n) : -static_cast<int64_t>(n)) % x->l_count);
    for (kro_int i = 0; i < times; i++) {
        t_llelem *e = n > 0 ? x->l_tail : x->l_head;
        detach(x, e, false);
        link_before(x, e, n > 0 ? x->l_head : nullptr);
    }
}

void linklist_swap(t_linklist *x, kro_int a, kro_int b)
{
    if (!x)
        return;
    ListLock lock(x);
    t_llelem *ea = elem_at(x, a);
    t_llelem *eb = elem_at(x, b);
    if (!ea || !eb)
        return;
    items_gone(x, ea);
    items_gone(x, eb);
    void *item = ea->thing;
    ea->thing = eb->thing;
    eb->thing = item;
    items_linked(x, ea);
    items_linked(x, eb);
}

void linklist_shuffle(t_linklist *x)
{
    kro_int n = linklist_getsize(x);
    for (kro_int i = 0; i < n; i++)
        linklist_swap(x, i, static_cast<kro_int>(static_cast<uint32_t>(rerand()) % static_cast<uint32_t>(n)));
}

void linklist_sort(t_linklist *x, t_linklist_cmpfn cmp)
{
    if (!x || !cmp)
        return;
    ListLock lock(x);
    // Insertion sort into a second chain: each element goes before the first
    // sorted element that does not go before it.
    t_llelem *head = nullptr;
    t_llelem *tail = nullptr;
    while (t_llelem *e = x->l_head) {
        x->l_head = e->next;
        t_llelem *at = head;
        while (at && cmp(at->thing, e->thing))
            at = at->next;
        e->next = at;
        e->prev = at ? at->prev : tail;
        if (e->prev)
            e->prev->next = e;
        else
            head = e;
        if (at)
            at->prev = e;
        else
            tail = e;
    }
    x->l_head = head;
    x->l_tail = tail;
    forget_index(x);
}

// ---------------------------------------------------------------------------
// Calling out

void linklist_funall(t_linklist *x, method fun, void *arg)
{
    if (!x || !fun)
        return;
    auto fn = from_method<void *(*)(void *, void *)>(fun);
    walk(x, false, false, [&](void *item) {
        fn(item, arg);
        return step::go_on;
    });
}

kro_int linklist_funall_break(t_linklist *x, method fun, void *arg)
{
    if (!x || !fun)
        return 0;
    auto fn = from_method<kro_int (*)(void *, void *)>(fun);
    bool stopped = walk(x, false, false, [&](void *item) { return fn(item, arg) ? step::stop : step::go_on; });
    return stopped ? 1 : 0;
}

void *linklist_funindex(t_linklist *x, kro_int index, method fun, void *arg)
{
    if (!x || !fun)
        return nullptr;
    void *item = linklist_getindex(x, index);
    if (!item)
        return nullptr;
    return from_method<void *(*)(void *, void *)>(fun)(item, arg);
}

// Sends s with the 16 words to item.
static void *send_words(void *item, t_symbol *s, const kro_word w[16])
{
    return object_method_words(item, s, w);
}

static bool sends_messages(t_linklist *x)
{
    return !(linklist_getflags(x) & (LINKLIST_FLAG_DATA | LINKLIST_FLAG_MEMORY));
}

void linklist_methodall_words(t_linklist *x, t_symbol *s, const kro_word words[16])
{
    if (!x || !s || !words || !sends_messages(x))
        return;
    walk(x, true, false, [&](void *item) {
        send_words(item, s, words);
        return step::go_on;
    });
}

void *linklist_methodindex_words(t_linklist *x, kro_int index, t_symbol *s, const kro_word words[16])
{
    if (!x || !s || !words || !sends_messages(x))
        return nullptr;
    void *item = linklist_getindex(x, index);
    return item ? send_words(item, s, words) : nullptr;
}

// The exported variadic forms read exactly 16 words.
void kro_c::linklist_methodall(t_linklist *x, t_symbol *s, ...)
{
    kro_word words[16];
    va_list ap;
    va_start(ap, s);
    varargs_words(ap, words, 16);
    va_end(ap);
    linklist_methodall_words(x, s, words);
}

void *kro_c::linklist_methodindex(t_linklist *x, kro_int index, t_symbol *s, ...)
{
    kro_word words[16];
    va_list ap;
    va_start(ap, s);
    varargs_words(ap, words, 16);
    va_end(ap);
    return linklist_methodindex_words(x, index, s, words);
}

// ---------------------------------------------------------------------------
// Flags and mode

void linklist_flags(t_linklist *x, kro_int flags)
{
    if (!x)
        return;
    std::lock_guard<t_lightlock> hold(x->l_mutex);
    x->l_flags = flags;
}

kro_int linklist_getflags(t_linklist *x)
{
    if (!x)
        return 0;
    std::lock_guard<t_lightlock> hold(x->l_mutex);
    return x->l_flags;
}

void linklist_readonly(t_linklist *x, kro_int readonly)
{
    if (!x)
        return;
    std::lock_guard<t_lightlock> hold(x->l_mutex);
    x->l_readonly.store(readonly, std::memory_order_release);
}

kro_int linklist_isreadonly(t_linklist *x)
{
    return x ? x->l_readonly.load(std::memory_order_acquire) : 0;
}

// ---------------------------------------------------------------------------
// Elements

t_llelem *linklist_insertptr(t_linklist *x, void *o, t_llelem *ptr)
{
    if (!x)
        return nullptr;
    t_llelem *e = elem_new(o);
    if (!e)
        return nullptr;
    if (linklist_insertnodeptr(x, e, ptr) < 0) {
        sysmem_freeptr(e);
        return nullptr;
    }
    return e;
}

kro_int linklist_insertnodeptr(t_linklist *x, t_llelem *newptr, t_llelem *ptr)
{
    if (!x || !newptr)
        return -1;
    ListLock lock(x);
    if (ptr && !linked_here(x, ptr))
        return -1;
    link_before(x, newptr, ptr);
    return index_of(x, newptr);
}

kro_int linklist_insertnodeindex(t_linklist *x, t_llelem *newptr, kro_int index)
{
    if (!x || !newptr)
        return -1;
    ListLock lock(x);
    if (index < 0)
        index = 0;
    if (index > x->l_count)
        index = x->l_count;
    link_before(x, newptr, elem_at(x, index));
    return index;
}

kro_int linklist_appendnode(t_linklist *x, t_llelem *newptr)
{
    if (!x || !newptr)
        return -1;
    ListLock lock(x);
    link_before(x, newptr, nullptr);
    return x->l_count;
}

kro_int linklist_removenode(t_linklist *x, t_llelem *ptr)
{
    if (!x)
        return -1;
    ListLock lock(x);
    if (!linked_here(x, ptr))
        return -1;
    detach(x, ptr, true);
    return x->l_count;
}

// Unlinks ptr and frees it (with its item when withitem) after unlocking.
static kro_int remove_node(t_linklist *x, t_llelem *ptr, bool withitem)
{
    if (!x)
        return -1;
    kro_int flags;
    {
        ListLock lock(x);
        if (!linked_here(x, ptr))
            return -1;
        flags = x->l_flags;
        detach(x, ptr, true);
    }
    elem_free(ptr, flags, withitem);
    return 0;
}

kro_int linklist_deleteptr(t_linklist *x, t_llelem *ptr)
{
    return remove_node(x, ptr, true);
}

kro_int linklist_chuckptr(t_linklist *x, t_llelem *ptr)
{
    return remove_node(x, ptr, false);
}

t_llelem *linklist_index2ptr(t_linklist *x, kro_int index)
{
    if (!x)
        return nullptr;
    ListLock lock(x);
    return elem_at(x, index);
}

kro_int linklist_ptr2index(t_linklist *x, t_llelem *ptr)
{
    if (!x || !ptr)
        return -1;
    ListLock lock(x);
    return index_of(x, ptr);
}

// ---------------------------------------------------------------------------
// Dump

void linklist_print(t_linklist *x)
{
    if (!x)
        return;
    ListLock lock(x);
    post("linklist: %p", static_cast<void *>(x));
    post("head: %p", static_cast<void *>(x->l_head));
    post("tail: %p", static_cast<void *>(x->l_tail));
    post("count: %d", x->l_count);
    post("readonly: %d", x->l_readonly.load(std::memory_order_relaxed));
    post("flags: %x", static_cast<unsigned>(x->l_flags));
    kro_int i = 0;
    for (t_llelem *e = x->l_head; e; e = e->next, i++)
        post("index[%d]: %p", i, e->thing);
}
