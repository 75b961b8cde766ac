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
#include "kernel/memheap.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "kernel/kroglobals.h"
#include "kernel/memheap_testing.h"
#include "kro/console.h"
#include "kro/sysmem.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HEAP_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define HEAP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define HEAP_POISON(p, n) ((void)(p), (void)(n))
#define HEAP_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

static_assert(alignof(std::max_align_t) >= 16, "the system allocator must give 16-aligned blocks");

// Page map: one byte per 4 KB page of the 48-bit address space, the id of the
// heap whose large block holds the page (0: none). Two levels: the root holds
// leaves of 2^20 pages (4 GB of addresses) made on first use and never freed.
constexpr unsigned kPageShift = 12;
constexpr size_t kPageSize = size_t(1) << kPageShift;
constexpr unsigned kLeafBits = 20;
constexpr unsigned kRootBits = 48 - kPageShift - kLeafBits;
constexpr size_t kHeaderBytes = sizeof(t_memheader);
constexpr size_t kLinkOffset = 8;     // where a free block keeps its link
constexpr size_t kLowWater = 1024;    // room left when a heap is "about to run out"

using t_pageleaf = std::atomic<uint8_t>;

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
// it. On the paths of getbytes it is never held across a call of the system
// allocator.
static t_heaplock g_memheap_critical;
// Leaves of the page map; written under g_memheap_critical, read lock-free.
static std::atomic<t_pageleaf *> s_pagemap[size_t(1) << kRootBits];
// Heaps by page-map id (index 0 unused); written under g_memheap_critical.
static std::atomic<t_memoryheap *> s_heaps[256];
// System allocations still to fail (test hook).
static std::atomic<kro_int> s_failallocs{0};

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
        std::atomic<t_pageleaf *> &slot = s_pagemap[page >> kLeafBits];
        t_pageleaf *leaf = slot.load(std::memory_order_relaxed);
        if (!leaf) {
            if (!id)
                continue;
            leaf = new (std::nothrow) t_pageleaf[size_t(1) << kLeafBits]();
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
    uintptr_t page = uintptr_t(p) >> kPageShift;
    if (page >> (kRootBits + kLeafBits))
        return nullptr;
    t_pageleaf *leaf = s_pagemap[page >> kLeafBits].load(std::memory_order_acquire);
    if (!leaf)
        return nullptr;
    uint8_t id = leaf[page & ((uintptr_t(1) << kLeafBits) - 1)].load(std::memory_order_relaxed);
    return id ? s_heaps[id].load(std::memory_order_relaxed) : nullptr;
}

//==============================================================================
// Large blocks.

// Start of a chunk's usable area: page-aligned, mh_blocksize bytes, the chunk
// record in its first granule.
static char *chunk_area(t_memchunk *c)
{
    return reinterpret_cast<char *>(c);
}

// Allocates a large block and puts its record at the start (no lock needed).
// Null when the system has no memory. Not yet tagged in the page map.
static t_memchunk *chunk_alloc(t_memoryheap *x)
{
    void *raw = memoryheap_sysalloc(size_t(x->mh_blocksize) + kPageSize);
    if (!raw)
        return nullptr;
    uintptr_t area = (uintptr_t(raw) + kPageSize - 1) & ~uintptr_t(kPageSize - 1);
    t_memchunk *c = reinterpret_cast<t_memchunk *>(area);
    c->mc_raw = raw;
    c->mc_next = nullptr;
    HEAP_POISON(chunk_area(c) + x->mh_granularity, size_t(x->mh_blocksize - x->mh_granularity));
    return c;
}

static void chunk_release(t_memoryheap *x, t_memchunk *c)
{
    HEAP_UNPOISON(chunk_area(c), size_t(x->mh_blocksize));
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
    return *reinterpret_cast<char **>(static_cast<char *>(block) + kLinkOffset);
}

static size_t round_size(const t_memoryheap *x, size_t size)
{
    size_t mask = size_t(x->mh_granularity) - 1;
    return (size + mask) & ~mask;
}

// Links a free block of r bytes at the head of its list and poisons its contents.
static void list_push(t_memoryheap *x, void *block, size_t r)
{
    HEAP_UNPOISON(block, kHeaderBytes);
    void **head = &x->mh_lists[r >> x->mh_shift];
    block_link(block) = static_cast<char *>(*head);
    *head = block;
    HEAP_POISON(static_cast<char *>(block) + kHeaderBytes, r - kHeaderBytes);
}

// The first block of the list for r, unlinked, or null.
static void *list_pop(t_memoryheap *x, size_t r)
{
    void **head = &x->mh_lists[r >> x->mh_shift];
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

// Adds to a counter that is only written with the lock held.
static void count_add(std::atomic<int64_t> &counter, size_t bytes)
{
    counter.store(counter.load(std::memory_order_relaxed) + int64_t(bytes), std::memory_order_relaxed);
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
        if (!s_heaps[id].load(std::memory_order_relaxed)) {
            s_heaps[id].store(x, std::memory_order_relaxed);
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
            s_heaps[x->mh_id].store(nullptr, std::memory_order_relaxed);
    }
    if (!made) {
        if (first)
            chunk_release(x, first);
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
        HEAP_UNPOISON(block, size_t(size));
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
    return total;
}

void memoryheap_dispose(t_memoryheap *x)
{
    if (!x)
        return;
    std::lock_guard<t_heaplock> lock(g_memheap_critical);
    for (t_memchunk *c = x->mh_chunks; c;) {
        t_memchunk *next = c->mc_next;
        pagemap_set(chunk_area(c), size_t(x->mh_blocksize), 0);
        chunk_release(x, c);
        c = next;
    }
    s_heaps[x->mh_id].store(nullptr, std::memory_order_relaxed);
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
    post("%s: gb %lld, fb %lld", name, (long long)x->mh_handedout.load(std::memory_order_relaxed),
         (long long)x->mh_givenback.load(std::memory_order_relaxed));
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
    std::lock_guard<t_heaplock> lock(g_memheap_critical);
    x->mh_handedout.store(0, std::memory_order_relaxed);
    x->mh_givenback.store(0, std::memory_order_relaxed);
}

void utils_resetcount(void)
{
    reset_heap(s_util_heap_kro_mem.load());
    reset_heap(s_util_heap_kro_16mem.load());
}
