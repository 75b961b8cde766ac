// memheap.cpp - small-block heaps, the page map that recognises their blocks,
// and the gateway to the system allocator.
//
// A heap hands out blocks of rounded sizes from free lists (one per size
// class), else from the bump pointer of its current large block, else from its
// spare large block. A free block keeps its link to the next free block in its
// second 8-byte word (offset 8), so a freed getbytes block keeps the size and
// kind words of its header, and its validity word is overwritten by a
// 16-aligned address, which can never read 'GOOD'. Large blocks are never
// returned to the system while the heap lives. One short lock,
// g_memheap_critical, guards every heap. Under AddressSanitizer the free part
// of every block is poisoned, so a use after free is caught.
//
// Thread caches (their fast paths are inline in memheap.h): each thread keeps
// free lists of its own of main-heap blocks of getbytes of up to 256 bytes, so
// that most getbytes/freebytes pairs take no lock and make no atomic
// read-modify-write. An empty list takes a batch of kCacheBatch blocks from
// the heap; a list that reaches kMemCacheMax blocks sends half of them back as
// one batch, kept whole on the heap's batch stack of that size, so that the
// next refill takes it without walking its blocks under the lock. The whole
// cache goes back to the heap when its thread ends. A cached block is a free
// block like any other: its link lies over its validity word, its contents are
// poisoned, and memoryheap_total counts it. The caches count their own traffic;
// the counters are summed when read.
#include "kernel/memheap.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef _WIN32
#include <pthread.h>
#include <windows.h>
#endif

#include "kernel/kroglobals.h"
#include "kernel/memheap_testing.h"
#include "kro/console.h"
#include "kro/sysmem.h"
#include "kernel/console_internal.h"
#include "kernel/sysmem_internal.h"

static_assert(alignof(std::max_align_t) >= 16, "the system allocator must give 16-aligned blocks");

constexpr unsigned kPageShift = kMemPageShift;
constexpr size_t kPageSize = size_t(1) << kPageShift;
constexpr unsigned kLeafBits = kMemLeafBits;
constexpr unsigned kRootBits = kMemRootBits;
constexpr size_t kHeaderBytes = sizeof(t_memheader);
constexpr size_t kLowWater = 1024;    // room left when a heap is "about to run out"
constexpr uint32_t kCacheBatch = 32;  // blocks moved by one refill or flush of a thread cache
static_assert(kCacheBatch * 2 == kMemCacheMax, "a flush sends half of a full cache list back");

// One large block. The record sits at the start of the block's usable area.
struct t_memchunk {
    void *mc_raw;         // what the system allocator gave (freed by memoryheap_dispose); owned
    t_memchunk *mc_next;  // the heap's next large block (mh_chunks chain)
};

// A lock for very short sections: one atomic exchange to take it, one plain
// store to release it (a futex mutex costs a second atomic and a call each
// way, a third of the time of getbytes). A waiter spins briefly, then yields,
// then sleeps, so a holder that was preempted, even by a higher-priority
// waiter on its own core, always gets to run and release it.
class t_heaplock {
public:
    void lock()
    {
        if (m_taken.exchange(true, std::memory_order_acquire))
            lock_contended();
    }
    void unlock() { m_taken.store(false, std::memory_order_release); }

private:
    void lock_contended();
    std::atomic<bool> m_taken{false};  // true while a thread holds the lock
};

void t_heaplock::lock_contended()
{
    for (unsigned tries = 0;; tries++) {
        if (!m_taken.load(std::memory_order_relaxed) && !m_taken.exchange(true, std::memory_order_acquire))
            return;
        if (tries < 64)
            __builtin_ia32_pause();
        else if (tries < 128)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// The heap lock: every free-list, bump, spare, page-map and counter edit holds
// it, and so does every change of the cache registry. On the paths of getbytes
// it is never held across a call of the system allocator.
static t_heaplock g_memheap_critical;
// Every cache that serves a heap (a list through tc_next); under the lock.
static t_memcache *s_caches = nullptr;
// System allocations still to fail (test hook).
static std::atomic<kro_int> s_failallocs{0};

std::atomic<t_pageleaf *> g_memheap_pagemap[size_t(1) << kRootBits];
std::atomic<t_memoryheap *> g_memheap_heaps[256];
#ifndef _WIN32
constinit thread_local t_memcache g_memcache MEMHEAP_TLS_MODEL{};
#endif

std::atomic<t_memoryheap *> s_util_heap_kro_mem{nullptr};
std::atomic<t_memoryheap *> s_util_heap_kro_16mem{nullptr};
std::atomic<kro_int> g_util_heap_init{0};

//==============================================================================
// System allocator.

void memoryheap_testing_failallocs(kro_int count)
{
    s_failallocs.store(count > 0 ? count : 0);
}

// True (and one failure used up) while a test wants allocations to fail.
static bool sysalloc_should_fail()
{
    kro_int n = s_failallocs.load(std::memory_order_relaxed);
    while (n > 0) {
        if (s_failallocs.compare_exchange_weak(n, n - 1))
            return true;
    }
    return false;
}

void *memoryheap_sysalloc(size_t bytes)
{
    if (sysalloc_should_fail())
        return nullptr;
    return std::malloc(bytes ? bytes : 1);
}

void *memoryheap_sysrealloc(void *p, size_t bytes)
{
    if (sysalloc_should_fail())
        return nullptr;
    return std::realloc(p, bytes ? bytes : 1);
}

void memoryheap_sysfree(void *p)
{
    std::free(p);
}

//==============================================================================
// Page map.

// Tags the pages [start, start + bytes) with id (0 clears). Lock held. False
// when a leaf cannot be made or the range lies beyond 48 bits.
static bool pagemap_set(const char *start, size_t bytes, uint8_t id)
{
    uintptr_t first = uintptr_t(start) >> kPageShift;
    uintptr_t last = (uintptr_t(start) + bytes - 1) >> kPageShift;
    if (last >> (kRootBits + kLeafBits))
        return false;
    for (uintptr_t page = first; page <= last; page++) {
        std::atomic<t_pageleaf *> &slot = g_memheap_pagemap[page >> kLeafBits];
        t_pageleaf *leaf = slot.load(std::memory_order_relaxed);
        if (!leaf) {
            if (!id)
                continue;
            // Zero bytes from the system, not zeroed here: a leaf covers 4 GB
            // of addresses, of which a process touches few pages (a lock-free
            // one-byte atomic is its byte).
            static_assert(sizeof(t_pageleaf) == 1 && t_pageleaf::is_always_lock_free);
            leaf = static_cast<t_pageleaf *>(std::calloc(size_t(1) << kLeafBits, sizeof(t_pageleaf)));
            if (!leaf)
                return false;
            slot.store(leaf, std::memory_order_release);
        }
        leaf[page & ((uintptr_t(1) << kLeafBits) - 1)].store(id, std::memory_order_relaxed);
    }
    return true;
}

t_memoryheap *memoryheap_owner(const void *p)
{
    return g_memheap_heaps[memoryheap_pageid(p)].load(std::memory_order_relaxed);
}

//==============================================================================
// Large blocks.

// Start of a chunk's usable area: page-aligned, mh_blocksize bytes, the chunk
// record in its first granule.
static char *chunk_area(t_memchunk *c)
{
    return reinterpret_cast<char *>(c);
}

// Arenas. On Linux a heap of large blocks (the main heap) takes its blocks
// one after the other from arenas of 8 MB aligned to 2 MB, which the system
// is asked to back with huge pages: a heap that grows by megabytes (a big
// document, a long search) then takes one page fault per 2 MB instead of one
// per 4 KB, and on a virtual machine each fault costs many microseconds.
// Where the system gives no huge pages the arena is ordinary memory. A large
// block of an arena keeps no system block of its own (mc_raw null); the
// arenas are released with the heap. An arena's record sits in the page
// before its aligned room.
#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr bool kArenas = true;
#else
constexpr bool kArenas = false;
#endif
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kArenaBytes = size_t(8) << 20;
constexpr kro_int kArenaMinBlock = 128 << 10;  // heaps of smaller large blocks stay as they are

struct t_arena {
    void *ar_raw;       // what the system allocator gave; owned
    t_arena *ar_next;   // the heap's next (older) arena
};

// A new arena: its aligned room, its record chained into *arenas by the
// caller. Null when the system has no memory.
static t_arena *arena_alloc(char **room)
{
    void *raw = memoryheap_sysalloc(kArenaBytes + kHugePage + kPageSize);
    if (!raw)
        return nullptr;
    uintptr_t area = (uintptr_t(raw) + kPageSize + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    (void)madvise(reinterpret_cast<void *>(area), kArenaBytes, MADV_HUGEPAGE);
#endif
    auto *a = reinterpret_cast<t_arena *>(area - kPageSize);
    a->ar_raw = raw;
    a->ar_next = nullptr;
    *room = reinterpret_cast<char *>(area);
    return a;
}

// The next large block of the heap's arena, a new arena when it is used up
// (no lock held by the caller). Null when the system has no memory.
static char *arena_take(t_memoryheap *x)
{
    const size_t bytes = size_t(x->mh_blocksize);
    {
        std::lock_guard<t_heaplock> lock(g_memheap_critical);
        if (x->mh_arena && x->mh_arena + bytes <= x->mh_arenaend) {
            char *block = x->mh_arena;
            x->mh_arena += bytes;
            return block;
        }
    }
    char *room = nullptr;
    t_arena *a = arena_alloc(&room);
    if (!a)
        return nullptr;
    std::lock_guard<t_heaplock> lock(g_memheap_critical);
    // Another thread may have made an arena meanwhile: the rest of either is
    // left unused, which costs address space only.
    a->ar_next = static_cast<t_arena *>(x->mh_arenas);
    x->mh_arenas = a;
    x->mh_arena = room + bytes;
    x->mh_arenaend = room + kArenaBytes;
    return room;
}

// Gives the heap's arenas back to the system (the heap is going).
static void arenas_release(t_memoryheap *x)
{
    for (auto *a = static_cast<t_arena *>(x->mh_arenas); a;) {
        t_arena *next = a->ar_next;
        memoryheap_sysfree(a->ar_raw);
        a = next;
    }
    x->mh_arenas = nullptr;
    x->mh_arena = x->mh_arenaend = nullptr;
}

// Allocates a large block and puts its record at the start (no lock needed).
// Null when the system has no memory. Not yet tagged in the page map.
static t_memchunk *chunk_alloc(t_memoryheap *x)
{
    if (kArenas && x->mh_blocksize >= kArenaMinBlock && size_t(x->mh_blocksize) <= kArenaBytes) {
        char *block = arena_take(x);
        if (!block)
            return nullptr;
        auto *c = reinterpret_cast<t_memchunk *>(block);
        c->mc_raw = nullptr;
        c->mc_next = nullptr;
        memoryheap_poison(chunk_area(c) + x->mh_granularity, size_t(x->mh_blocksize - x->mh_granularity));
        return c;
    }
    void *raw = memoryheap_sysalloc(size_t(x->mh_blocksize) + kPageSize);
    if (!raw)
        return nullptr;
    uintptr_t area = (uintptr_t(raw) + kPageSize - 1) & ~uintptr_t(kPageSize - 1);
    t_memchunk *c = reinterpret_cast<t_memchunk *>(area);
    c->mc_raw = raw;
    c->mc_next = nullptr;
    memoryheap_poison(chunk_area(c) + x->mh_granularity, size_t(x->mh_blocksize - x->mh_granularity));
    return c;
}

// A large block of an arena stays in it (the arena goes with the heap).
static void chunk_release(t_memoryheap *x, t_memchunk *c)
{
    memoryheap_unpoison(chunk_area(c), size_t(x->mh_blocksize));
    if (c->mc_raw)
        memoryheap_sysfree(c->mc_raw);
}

// Tags a new chunk's pages and chains it into the heap. Lock held. False (the
// chunk untagged, for the caller to release) when the page map cannot hold it.
static bool chunk_adopt(t_memoryheap *x, t_memchunk *c)
{
    if (!pagemap_set(chunk_area(c), size_t(x->mh_blocksize), x->mh_id)) {
        pagemap_set(chunk_area(c), size_t(x->mh_blocksize), 0);
        return false;
    }
    c->mc_next = x->mh_chunks;
    x->mh_chunks = c;
    return true;
}

// Makes c the current block: carving starts after its record. Lock held.
static void chunk_install(t_memoryheap *x, t_memchunk *c)
{
    x->mh_bump = chunk_area(c) + x->mh_granularity;
    x->mh_end = chunk_area(c) + x->mh_blocksize;
    x->mh_lowwater = x->mh_end - kLowWater;
}

//==============================================================================
// Free lists. Every function here runs with the lock held.

static char *&block_link(void *block)
{
    return memoryheap_link(block);
}

static size_t round_size(const t_memoryheap *x, size_t size)
{
    size_t mask = size_t(x->mh_granularity) - 1;
    return (size + mask) & ~mask;
}

// Links a free block of r bytes at the head of the list and poisons its
// contents. For a heap list, lock held; for a cache list, its owner thread.
static void link_push(void **head, void *block, size_t r)
{
    memoryheap_unpoison(block, kHeaderBytes);
    block_link(block) = static_cast<char *>(*head);
    *head = block;
    memoryheap_poison(static_cast<char *>(block) + kHeaderBytes, r - kHeaderBytes);
}

// Links a free block of r bytes at the head of its heap list.
static void list_push(t_memoryheap *x, void *block, size_t r)
{
    link_push(&x->mh_lists[r >> x->mh_shift], block, r);
}

// The link of a batch to the next batch of its stack: the first word after
// the header of the batch's first block (every cached size has one).
static void *batch_next(void *batch)
{
    char *word = static_cast<char *>(batch) + kHeaderBytes;
    memoryheap_unpoison(word, sizeof(void *));
    void *next;
    std::memcpy(&next, word, sizeof(next));
    memoryheap_poison(word, sizeof(void *));
    return next;
}

static void batch_setnext(void *batch, void *next)
{
    char *word = static_cast<char *>(batch) + kHeaderBytes;
    memoryheap_unpoison(word, sizeof(void *));
    std::memcpy(word, &next, sizeof(next));
    memoryheap_poison(word, sizeof(void *));
}

// The top batch of the stack i, unlinked (a list of kCacheBatch blocks), or null.
static void *batch_pop(t_memoryheap *x, size_t i)
{
    void *batch = i < kMemCacheLists ? x->mh_batches[i] : nullptr;
    if (batch)
        x->mh_batches[i] = batch_next(batch);
    return batch;
}

// The first block of the list for r, unlinked, or null. An empty list takes
// a batch first.
static void *list_pop(t_memoryheap *x, size_t r)
{
    void **head = &x->mh_lists[r >> x->mh_shift];
    if (!*head)
        *head = batch_pop(x, r >> x->mh_shift);
    void *block = *head;
    if (block)
        *head = block_link(block);
    return block;
}

// Holds the heap lock with the lock-out flag set; restores the flag it found.
class t_heapsection {
public:
    t_heapsection() : m_oldlockout(lockout.load(std::memory_order_relaxed))
    {
        lockout.store(1, std::memory_order_relaxed);
        g_memheap_critical.lock();
    }
    ~t_heapsection()
    {
        g_memheap_critical.unlock();
        lockout.store(m_oldlockout, std::memory_order_relaxed);
    }
    t_heapsection(const t_heapsection &) = delete;
    t_heapsection &operator=(const t_heapsection &) = delete;

private:
    kro_int m_oldlockout;  // the lock-out flag as it was found
};

// What the slow path found that must be posted once the lock is released.
struct t_carvenote {
    bool memislow = false;     // the heap is about to run out with no spare
    void *ate = nullptr;       // the spare block that became the current one
};

// Carves r bytes from the current large block, moving to the spare block when
// the current one is full (the rest of the old one goes on its free list).
// Null when neither has room.
static void *carve(t_memoryheap *x, size_t r, t_carvenote &note)
{
    if (!x->mh_spare && x->mh_bump + r > x->mh_lowwater)
        note.memislow = true;
    if (x->mh_bump + r > x->mh_end) {
        t_memchunk *spare = x->mh_spare;
        if (!spare)
            return nullptr;
        size_t rest = size_t(x->mh_end - x->mh_bump);
        if (rest >= size_t(x->mh_granularity))
            list_push(x, x->mh_bump, rest);
        chunk_install(x, spare);
        x->mh_spare = nullptr;
        note.ate = spare;
    }
    char *block = x->mh_bump;
    x->mh_bump += r;
    return block;
}

static void post_carvenote(const t_carvenote &note)
{
    if (note.memislow) {
        g_kro_memislow.store(1);
        if (g_kro_debug.load(std::memory_order_relaxed))
            post("setting g_kro_memislow");
    }
    if (note.ate && g_kro_debug.load(std::memory_order_relaxed))
        post("ate new alloc %p", note.ate);
}

// Adds to a counter that one thread writes at a time (the lock holder, or a
// cache's owner): a plain load and store, no read-modify-write.
static void count_add(std::atomic<int64_t> &counter, int64_t bytes)
{
    counter.store(counter.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
}

//==============================================================================
// Heaps.

static bool heap_params_ok(kro_int blocksize, kro_int granularity, kro_int nlists, kro_int shift)
{
    if (shift < 4 || shift > 12 || granularity != (kro_int(1) << shift))
        return false;
    if (blocksize <= 0 || blocksize % kro_int(kPageSize) != 0 || nlists <= 0)
        return false;
    // The largest block served must fit in a large block after its record.
    return int64_t(granularity) * nlists <= int64_t(blocksize) - granularity;
}

// A free page-map id for x, registered; 0 when all 255 are taken. Lock held.
static uint8_t heap_register(t_memoryheap *x)
{
    for (unsigned id = 1; id < 256; id++) {
        if (!g_memheap_heaps[id].load(std::memory_order_relaxed)) {
            g_memheap_heaps[id].store(x, std::memory_order_relaxed);
            return uint8_t(id);
        }
    }
    return 0;
}

static t_memoryheap *heap_alloc(kro_int blocksize, kro_int granularity, kro_int nlists, kro_int shift)
{
    t_memoryheap *x = new (std::nothrow) t_memoryheap();
    if (!x)
        return nullptr;
    x->mh_lists = new (std::nothrow) void *[size_t(nlists)]();
    if (!x->mh_lists) {
        delete x;
        return nullptr;
    }
    x->mh_blocksize = blocksize;
    x->mh_granularity = granularity;
    x->mh_nlists = nlists;
    x->mh_limit = granularity * nlists;
    x->mh_shift = shift;
    return x;
}

t_memoryheap *memoryheap_new(kro_int blocksize, kro_int granularity, kro_int nlists, kro_int shift)
{
    if (!heap_params_ok(blocksize, granularity, nlists, shift))
        return nullptr;
    t_memoryheap *x = heap_alloc(blocksize, granularity, nlists, shift);
    if (!x)
        return nullptr;
    t_memchunk *first = chunk_alloc(x);
    bool made = false;
    if (first) {
        std::lock_guard<t_heaplock> lock(g_memheap_critical);
        x->mh_id = heap_register(x);
        made = x->mh_id && chunk_adopt(x, first);
        if (made)
            chunk_install(x, first);
        else if (x->mh_id)
            g_memheap_heaps[x->mh_id].store(nullptr, std::memory_order_relaxed);
    }
    if (!made) {
        if (first)
            chunk_release(x, first);
        arenas_release(x);
        delete[] x->mh_lists;
        delete x;
        return nullptr;
    }
    return x;
}

// A block of r bytes (below the limit) from the lists or the large blocks.
// When the heap is about to run out and has no spare block, the spare is made
// with the lock released, and when the spare was used up, a new one likewise.
static void *heap_take(t_memoryheap *x, size_t r, t_carvenote &note)
{
    void *block;
    bool refill;
    {
        t_heapsection section;
        count_add(x->mh_handedout, r);
        block = list_pop(x, r);
        refill = !block && !x->mh_spare && x->mh_bump + r > x->mh_lowwater;
        if (!block && !refill)
            block = carve(x, r, note);
    }
    if (refill) {
        memoryheap_poll(x);
        t_heapsection section;
        block = list_pop(x, r);
        if (!block)
            block = carve(x, r, note);
    }
    if (note.ate)
        memoryheap_poll(x);
    return block;
}

void *memoryheap_getbytes(t_memoryheap *x, kro_int size)
{
    if (size < 1)
        return nullptr;
    size_t r = round_size(x, size_t(size));
    if (r >= size_t(x->mh_limit)) {
        {
            std::lock_guard<t_heaplock> lock(g_memheap_critical);
            count_add(x->mh_handedout, r);
        }
        return sysmem_newptr(size);
    }
    t_carvenote note;
    void *block = heap_take(x, r, note);
    if (block)
        memoryheap_unpoison(block, size_t(size));
    if (note.memislow || note.ate)
        post_carvenote(note);
    return block;
}

void memoryheap_freebytes(t_memoryheap *x, void *block, kro_int size)
{
    if (!block || size < 1)
        return;
    size_t r = round_size(x, size_t(size));
    if (r >= size_t(x->mh_limit)) {
        {
            std::lock_guard<t_heaplock> lock(g_memheap_critical);
            count_add(x->mh_givenback, r);
        }
        sysmem_freeptr(block);
        return;
    }
    t_heapsection section;
    count_add(x->mh_givenback, r);
    list_push(x, block, r);
}

//==============================================================================
// Thread caches. Every function here runs on the cache's owner thread unless
// it says otherwise.

// Adds n to a count of a cache class (only one thread writes it at a time).
static void class_add(std::atomic<uint64_t> &count, uint64_t n)
{
    count.store(count.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// Blocks on the list of a cache class, and the bytes of its gets and puts;
// any thread (estimates from another thread unless the lock is held and the
// owner is idle).
static int64_t class_blocks(const t_cacheclass &k)
{
    return int64_t(k.cc_puts.load(std::memory_order_relaxed) - k.cc_gets.load(std::memory_order_relaxed));
}

static int64_t class_getbytes(const t_cacheclass &k, size_t i)
{
    return int64_t(k.cc_gets.load(std::memory_order_relaxed) * (i << kMemCacheShift));
}

static int64_t class_putbytes(const t_cacheclass &k, size_t i)
{
    return int64_t(k.cc_puts.load(std::memory_order_relaxed) * (i << kMemCacheShift));
}

// Puts the cache's every block back on its heap's lists, its counts on the
// heap's counters (or, when the heap is going away, drops both), and takes it
// out of the registry. Lock held; any thread.
static void cache_detach(t_memcache &c, bool giveback)
{
    t_memoryheap *x = c.tc_heap;
    for (size_t i = 0; i < kMemCacheLists; i++) {
        t_cacheclass &k = c.tc_classes[i];
        for (void *block = k.cc_head; giveback && block; block = k.cc_head) {
            k.cc_head = block_link(block);
            link_push(&x->mh_lists[i], block, i << kMemCacheShift);
        }
        if (giveback) {
            count_add(x->mh_handedout, class_getbytes(k, i));
            count_add(x->mh_givenback, class_putbytes(k, i));
        }
        k.cc_head = nullptr;
        k.cc_gets.store(0, std::memory_order_relaxed);
        k.cc_puts.store(0, std::memory_order_relaxed);
    }
    (c.tc_prev ? c.tc_prev->tc_next : s_caches) = c.tc_next;
    if (c.tc_next)
        c.tc_next->tc_prev = c.tc_prev;
    c.tc_prev = c.tc_next = nullptr;
    c.tc_heap = nullptr;
    c.tc_heapid = kMemNoHeap;
}

#ifdef _WIN32
// The cache of a thread that has ended, and of one whose own could not be
// made: it serves no heap, so the fast paths only ever read its empty lists.
constinit t_memcache s_endedcache{.tc_classes = {}, .tc_ended = true};

// Each thread's cache in a system thread-local slot, and the thread key whose
// destructor gives it back when the thread ends (the key holds the same
// block; the thread library calls the destructor on every thread that set
// it, its own threads and others).
struct t_cacheslots {
    DWORD tls = TlsAlloc();
    pthread_key_t key{};
    bool keyed = false;
    t_cacheslots() { keyed = pthread_key_create(&key, cache_threadend) == 0; }

    static void cache_threadend(void *block)
    {
        t_memcache &c = *static_cast<t_memcache *>(block);
        {
            t_heapsection section;
            if (c.tc_heap)
                cache_detach(c, true);
        }
        TlsSetValue(slots().tls, &s_endedcache);  // no caching from here on
        c.~t_memcache();
        std::free(block);
    }
    static t_cacheslots &slots()
    {
        static t_cacheslots s;
        return s;
    }
};

t_memcache &memoryheap_thiscache()
{
    t_cacheslots &s = t_cacheslots::slots();
    if (void *c = s.tls != TLS_OUT_OF_INDEXES ? TlsGetValue(s.tls) : &s_endedcache)
        return *static_cast<t_memcache *>(c);
    void *block = s.keyed ? std::malloc(sizeof(t_memcache)) : nullptr;
    t_memcache *c = block ? new (block) t_memcache{} : &s_endedcache;
    if (block && pthread_setspecific(s.key, block) != 0) {
        std::free(block);
        c = &s_endedcache;
    }
    TlsSetValue(s.tls, c);
    return *c;
}
#else
// Gives the thread's cache back to its heap when the thread ends; from then
// on the thread's blocks go straight to and from the heap's lists.
struct t_cacheguard {
    ~t_cacheguard()
    {
        g_memcache.tc_ended = true;
        t_heapsection section;
        if (g_memcache.tc_heap)
            cache_detach(g_memcache, true);
    }
};
#endif

static bool cache_attach(t_memcache &c, t_memoryheap *x)
{
    if (c.tc_heap == x)
        return true;
    if (c.tc_heap || c.tc_ended)
        return false;
#ifndef _WIN32
    static thread_local t_cacheguard guard;
    (void)guard;
#endif
    t_heapsection section;
    c.tc_heap = x;
    c.tc_heapid = x->mh_id;
    c.tc_prev = nullptr;
    c.tc_next = s_caches;
    if (s_caches)
        s_caches->tc_prev = &c;
    s_caches = &c;
    return true;
}

// Carves a whole batch of blocks of r bytes off the current large block onto
// the empty cache list when the heap's list of that size is empty and the
// batch ends below the low-water mark -> true. The blocks go on the list as
// the block-by-block carving below would put them (the last carved first).
// Lock held.
static bool carve_batch(t_cacheclass &k, t_memoryheap *x, size_t r)
{
    if (x->mh_lists[r >> x->mh_shift] || x->mh_bump > x->mh_lowwater ||
        size_t(x->mh_lowwater - x->mh_bump) < kCacheBatch * r)
        return false;
    char *first = x->mh_bump;
    x->mh_bump += kCacheBatch * r;
    for (uint32_t n = 0; n < kCacheBatch; n++)
        link_push(&k.cc_head, first + n * r, r);
    return true;
}

// Moves up to kCacheBatch blocks of r bytes from the heap's list, else from
// its current large block, onto the empty cache list -> how many. Stops
// before the low-water mark when there is no spare block (heap_take then
// makes one, or sets the low-memory flag).
static uint32_t cache_refill(t_cacheclass &k, t_memoryheap *x, size_t r, t_carvenote &note)
{
    t_heapsection section;
    // A whole batch at once, without reading its blocks.
    if (void *batch = batch_pop(x, r >> kMemCacheShift)) {
        k.cc_head = batch;
        class_add(k.cc_puts, kCacheBatch);
        count_add(x->mh_givenback, -int64_t(kCacheBatch * r));
        return kCacheBatch;
    }
    uint32_t n = carve_batch(k, x, r) ? kCacheBatch : 0;
    for (; n < kCacheBatch; n++) {
        void *block = list_pop(x, r);
        if (!block && (x->mh_spare || x->mh_bump + r <= x->mh_lowwater))
            block = carve(x, r, note);
        if (!block)
            break;
        link_push(&k.cc_head, block, r);
    }
    class_add(k.cc_puts, n);
    count_add(x->mh_givenback, -int64_t(n * r));
    return n;
}

// Walks the first kCacheBatch blocks (recently freed, so at hand) and pushes
// them on the heap's batch stack.
void memoryheap_cacheflush(t_cacheclass &k)
{
    t_memcache &c = memoryheap_thiscache();
    size_t i = size_t(&k - c.tc_classes);
    t_memoryheap *x = c.tc_heap;
    char *first = static_cast<char *>(k.cc_head);
    char *last = first;
    for (uint32_t n = 1; n < kCacheBatch; n++)
        last = block_link(last);
    k.cc_head = block_link(last);
    block_link(last) = nullptr;
    t_heapsection section;
    class_add(k.cc_gets, kCacheBatch);
    count_add(x->mh_handedout, -int64_t(kCacheBatch * (i << kMemCacheShift)));
    batch_setnext(first, x->mh_batches[i]);
    x->mh_batches[i] = first;
}

char *memoryheap_getsmall(kro_int size)
{
    if (char *block = memoryheap_cacheget(size))
        return block;
    t_memoryheap *x = s_util_heap_kro_mem.load(std::memory_order_acquire);
    t_memcache &c = memoryheap_thiscache();
    if (size < 1 || size > kro_int(kMemCacheSize) || !x || !cache_attach(c, x))
        return nullptr;
    t_carvenote note;
    size_t i = memoryheap_cacheindex(uint32_t(size));
    uint32_t n = cache_refill(c.tc_classes[i], x, i << kMemCacheShift, note);
    if (note.ate)
        memoryheap_poll(x);
    if (note.memislow || note.ate)
        post_carvenote(note);
    return n ? memoryheap_cacheget(size) : nullptr;
}

bool memoryheap_freesmall(void *block)
{
    if (memoryheap_cacheput(block))
        return true;
    t_memoryheap *x = s_util_heap_kro_mem.load(std::memory_order_acquire);
    t_memcache &c = memoryheap_thiscache();
    const void *header = reinterpret_cast<const void *>(uintptr_t(block) - kHeaderBytes);
    if (c.tc_heap || !x || memoryheap_pageid(header) != x->mh_id || !cache_attach(c, x))
        return false;
    return memoryheap_cacheput(block);
}

kro_int dofreebytes(t_memoryheap *x, void *header)
{
    t_memheader *h = static_cast<t_memheader *>(header);
    t_heapsection section;
    size_t r = round_size(x, size_t(h->size) + kHeaderBytes);
    if (h->validity != SYSMEM_VALID || h->kind != SYSMEM_KIND_SMALL || r >= size_t(x->mh_limit))
        return -1;
    if (h->size != 0) {
        h->validity = 0;
        count_add(x->mh_givenback, r);
        list_push(x, header, r);
    }
    return 0;
}

// Bytes of x's blocks in the threads' caches. Lock held.
static int64_t cache_bytes(const t_memoryheap *x)
{
    int64_t total = 0;
    for (const t_memcache *c = s_caches; c; c = c->tc_next) {
        for (size_t i = 0; c->tc_heap == x && i < kMemCacheLists; i++)
            total += class_blocks(c->tc_classes[i]) * int64_t(i << kMemCacheShift);
    }
    return total;
}

// The byte counters of x with those of the threads' caches. Lock held.
static void heap_counters(const t_memoryheap *x, int64_t &handedout, int64_t &givenback)
{
    handedout = x->mh_handedout.load(std::memory_order_relaxed);
    givenback = x->mh_givenback.load(std::memory_order_relaxed);
    for (const t_memcache *c = s_caches; c; c = c->tc_next) {
        for (size_t i = 0; c->tc_heap == x && i < kMemCacheLists; i++) {
            handedout += class_getbytes(c->tc_classes[i], i);
            givenback += class_putbytes(c->tc_classes[i], i);
        }
    }
}

void memoryheap_poll(t_memoryheap *x)
{
    if (!x)
        return;
    {
        std::lock_guard<t_heaplock> lock(g_memheap_critical);
        if (x->mh_spare)
            return;
    }
    t_memchunk *c = chunk_alloc(x);
    if (!c)
        return;
    bool kept;
    {
        std::lock_guard<t_heaplock> lock(g_memheap_critical);
        kept = !x->mh_spare && chunk_adopt(x, c);
        if (kept)
            x->mh_spare = c;
    }
    if (!kept)
        chunk_release(x, c);
}

int64_t memoryheap_total(t_memoryheap *x)
{
    if (!x)
        return 0;
    std::lock_guard<t_heaplock> lock(g_memheap_critical);
    int64_t total = 0;
    for (kro_int i = 0; i < x->mh_nlists; i++) {
        for (char *b = static_cast<char *>(x->mh_lists[i]); b; b = block_link(b))
            total += int64_t(i) << x->mh_shift;
    }
    for (size_t i = 0; i < kMemCacheLists; i++) {
        for (void *b = x->mh_batches[i]; b; b = batch_next(b))
            total += int64_t(kCacheBatch) * int64_t(i << x->mh_shift);
    }
    return total + cache_bytes(x);
}

void memoryheap_dispose(t_memoryheap *x)
{
    if (!x)
        return;
    std::lock_guard<t_heaplock> lock(g_memheap_critical);
    for (t_memcache *cache = s_caches; cache;) {
        t_memcache *next = cache->tc_next;
        if (cache->tc_heap == x)
            cache_detach(*cache, false);
        cache = next;
    }
    for (t_memchunk *c = x->mh_chunks; c;) {
        t_memchunk *next = c->mc_next;
        pagemap_set(chunk_area(c), size_t(x->mh_blocksize), 0);
        chunk_release(x, c);
        c = next;
    }
    arenas_release(x);
    g_memheap_heaps[x->mh_id].store(nullptr, std::memory_order_relaxed);
    delete[] x->mh_lists;
    delete x;
}

//==============================================================================
// The two heaps of the kernel.

void utils_init(void)
{
    if (g_util_heap_init.load())
        return;
    t_memoryheap *main_heap = memoryheap_new(262144, 16, 1024, 4);
    t_memoryheap *heap16 = memoryheap_new(32768, 16, 512, 4);
    if (!main_heap || !heap16) {
        memoryheap_dispose(main_heap);
        memoryheap_dispose(heap16);
        hate("utils_init: no memory for the small-block heaps");
        return;
    }
    s_util_heap_kro_mem.store(main_heap);
    s_util_heap_kro_16mem.store(heap16);
    g_util_heap_init.store(1);
}

void utils_poll(void)
{
    if (g_timer_in_isr.load(std::memory_order_relaxed) || inISR.load(std::memory_order_relaxed))
        return;
    memoryheap_poll(s_util_heap_kro_mem.load());
    memoryheap_poll(s_util_heap_kro_16mem.load());
}

static bool lacks_spare(t_memoryheap *x)
{
    if (!x)
        return false;
    std::lock_guard<t_heaplock> lock(g_memheap_critical);
    return !x->mh_spare;
}

bool utils_pollwanted(void)
{
    return lacks_spare(s_util_heap_kro_mem.load()) || lacks_spare(s_util_heap_kro_16mem.load());
}

int64_t freelist_total(void)
{
    return memoryheap_total(s_util_heap_kro_mem.load()) + memoryheap_total(s_util_heap_kro_16mem.load());
}

void utils_free(void)
{
    g_util_heap_init.store(0);
    memoryheap_dispose(s_util_heap_kro_mem.exchange(nullptr));
    memoryheap_dispose(s_util_heap_kro_16mem.exchange(nullptr));
}

static void report_heap(const char *name, t_memoryheap *x)
{
    if (!x)
        return;
    int64_t handedout, givenback;
    {
        std::lock_guard<t_heaplock> lock(g_memheap_critical);
        heap_counters(x, handedout, givenback);
    }
    post("%s: gb %lld, fb %lld", name, (long long)handedout, (long long)givenback);
}

void utils_report(void)
{
    report_heap("s_util_heap_kro_mem", s_util_heap_kro_mem.load());
    report_heap("s_util_heap_kro_16mem", s_util_heap_kro_16mem.load());
}

static void reset_heap(t_memoryheap *x)
{
    if (!x)
        return;
    // The caches' counters belong to their threads: the heap's own take the
    // opposite value, so that the sums start again from 0.
    std::lock_guard<t_heaplock> lock(g_memheap_critical);
    x->mh_handedout.store(0, std::memory_order_relaxed);
    x->mh_givenback.store(0, std::memory_order_relaxed);
    int64_t handedout, givenback;
    heap_counters(x, handedout, givenback);
    x->mh_handedout.store(-handedout, std::memory_order_relaxed);
    x->mh_givenback.store(-givenback, std::memory_order_relaxed);
}

void utils_resetcount(void)
{
    reset_heap(s_util_heap_kro_mem.load());
    reset_heap(s_util_heap_kro_16mem.load());
}
