// memheap.h - small-block heaps: large blocks carved into blocks of size classes.
//
// A heap serves blocks whose size, rounded up to its granularity, is below its
// size limit: first from the free list of that rounded size, else by bumping a
// pointer through its current large block, else from its spare large block.
// Larger requests go to the system allocator (as sysmem_newptr makes them).
// Invariants: every block handed out is aligned to the granularity (16 or
// more); large blocks are never returned to the system while the heap lives;
// every page of a heap's large blocks is tagged with the heap in the page map,
// so memoryheap_owner tells a heap block from anything else without reading it.
// All edits of a heap's free lists and bump pointer hold the heap lock with the
// lock-out flag set. Blocks of getbytes (sysmem.cpp) are main-heap blocks with
// a header. Besides, each thread keeps a cache of free getbytes blocks of up
// to 256 bytes (memoryheap_getsmall, memoryheap_freesmall): free lists of its
// own, used without lock, refilled from and flushed to the main heap in
// batches under the lock and given back to the heap when the thread ends.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kro/kro_types.h"
#include "kro/sysmem.h"

// KRO_ASAN: built with AddressSanitizer (g++ says so with a macro, clang
// through __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define KRO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KRO_ASAN 1
#endif
#endif
#if defined(KRO_ASAN)
#include <sanitizer/asan_interface.h>
#endif

struct t_memchunk;  // one large block of a heap; defined in memheap.cpp

// The 16 bytes in front of every block of getbytes and sysmem_newptr (the
// words are described in kro/sysmem.h). Written when the block is handed out;
// the validity word is cleared when it is freed.
struct t_memheader {
    uint32_t size;      // the size the caller asked for
    uint32_t kind;      // SYSMEM_KIND_SMALL or SYSMEM_KIND_LARGE
    uint32_t validity;  // SYSMEM_VALID while allocated
    uint32_t reserved;  // 0
};

// Thread caches (see the end of this file).
constexpr size_t kMemCacheSize = 256;   // largest getbytes size a thread caches
constexpr unsigned kMemCacheShift = 4;  // the main heap's granularity, 16, as a shift
// Lists of a cache, index = rounded size (with the header) / 16.
constexpr size_t kMemCacheLists = ((kMemCacheSize + sizeof(t_memheader)) >> kMemCacheShift) + 1;
constexpr int64_t kMemCacheMax = 64;    // blocks on one list when half of them go back to the heap
constexpr uint16_t kMemNoHeap = 256;    // tc_heapid of a cache that serves no heap: no page-map id (0 .. 255) is it

// One heap. The fields after the counters are set once by memoryheap_new.
typedef struct _memoryheap {
    char *mh_bump;          // next free byte of the current large block (granularity-aligned); under g_memheap_critical
    char *mh_end;           // end of the current large block; under g_memheap_critical
    char *mh_lowwater;      // mh_end - 1024: below it the heap is about to run out; under g_memheap_critical
    t_memchunk *mh_spare;   // a large block held ready, or null; owned; under g_memheap_critical
    t_memchunk *mh_chunks;  // every large block of the heap, newest first; owned, released by memoryheap_dispose
    void **mh_lists;        // heads of the free lists, mh_nlists entries, index = rounded size >> mh_shift; owned
    void *mh_batches[kMemCacheLists];  // by rounded size >> 4 as mh_lists, a stack of batches of free blocks that
                                       // thread caches sent back, each a free list of 32 blocks linked through
                                       // the first word after its first block's header; under g_memheap_critical
    std::atomic<int64_t> mh_handedout;  // bytes handed out since start or utils_resetcount (rounded), less those
                                        // that the threads' caches count themselves (the sum is the total); under
                                        // the lock
    std::atomic<int64_t> mh_givenback;  // bytes given back likewise
    kro_int mh_blocksize;   // bytes of one large block (a multiple of 4096)
    kro_int mh_granularity; // rounding unit in bytes: a power of two, at least 16
    kro_int mh_nlists;      // number of free lists
    kro_int mh_limit;       // mh_granularity * mh_nlists: rounded sizes from here on are system blocks
    kro_int mh_shift;       // log2(mh_granularity)
    uint8_t mh_id;          // tag of the heap's pages in the page map (1..255)
    char *mh_arena;         // next large block of the heap's current arena, or null; under g_memheap_critical
    char *mh_arenaend;      // end of that arena; under g_memheap_critical
    void *mh_arenas;        // the heap's arenas, newest first (see memheap.cpp); owned, released by
                            // memoryheap_dispose; under g_memheap_critical
} t_memoryheap;

// The two heaps of utils_init (null before it and after utils_free).
// Main heap: 256 KB large blocks, 16-byte granularity, 1024 lists (limit 16384).
extern std::atomic<t_memoryheap *> s_util_heap_kro_mem;
// 16-byte heap: 32 KB large blocks, 16-byte granularity, 512 lists (limit 8192).
extern std::atomic<t_memoryheap *> s_util_heap_kro_16mem;
// 1 while the heaps exist: from then on small sysmem_newptr requests use them.
extern std::atomic<kro_int> g_util_heap_init;
// The lock-out flag (defined in sysmem.cpp; lockout_set is its public face).
// Written without a lock: each user saves the value it found and restores it.
extern std::atomic<kro_int> lockout;

KRO_EXTERN_C_BEGIN

// A heap of large blocks of blocksize bytes (a multiple of 4096) serving rounded
// sizes below granularity * nlists; granularity must be 1 << shift and at least
// 16. Makes the first large block at once. Null for bad parameters or no memory.
// Caller frees with memoryheap_dispose.
t_memoryheap *memoryheap_new(kro_int blocksize, kro_int granularity, kro_int nlists, kro_int shift);
// A block of at least size bytes aligned to the granularity, without header, or
// null for size < 1 or no memory. Sizes rounding to the limit or more come from
// sysmem_newptr. Any thread.
void *memoryheap_getbytes(t_memoryheap *x, kro_int size);
// Puts back a block of memoryheap_getbytes; size must be the size it was asked
// with. Any thread.
void memoryheap_freebytes(t_memoryheap *x, void *block, kro_int size);
// Puts back a getbytes block whose header starts at header: checks and clears
// its validity word under the heap lock -> 0, or -1 when the header is not that
// of a live block of this heap (nothing is changed then). Any thread.
kro_int dofreebytes(t_memoryheap *x, void *header);
// Gives the heap a spare large block when it has none (system allocator
// called outside the lock). Any thread; normally the main thread's tick.
void memoryheap_poll(t_memoryheap *x);
// True when one of the kernel's two heaps lacks its spare large block, so
// that the tick's utils_poll has work. Any thread.
bool utils_pollwanted(void);
// Bytes of the heap's free blocks: its free lists and batches, and the
// threads' caches.
// Exact while no thread allocates or frees; an estimate otherwise.
int64_t memoryheap_total(t_memoryheap *x);
// Releases the heap, its large blocks and lists, and empties the threads'
// caches of its blocks. Blocks still handed out become invalid. Only when no
// other thread uses the heap. Null does nothing.
void memoryheap_dispose(t_memoryheap *x);
// The heap whose large blocks hold the address, or null. Lock-free, reads no
// memory at the address. Any thread.
t_memoryheap *memoryheap_owner(const void *p);

// memoryheap_total of both heaps.
int64_t freelist_total(void);
// Releases both heaps (main thread, when nothing uses them any more).
void utils_free(void);
// Posts each heap's bytes handed out ("gb") and given back ("fb"), the
// threads' caches included.
void utils_report(void);
// Zeroes those counters (the threads' own counts included).
void utils_resetcount(void);

KRO_EXTERN_C_END

// The system allocator as the memory modules call it: 16-byte aligned blocks
// (null when the system has none, or when a test made it fail). Any thread.
void *memoryheap_sysalloc(size_t bytes);
void *memoryheap_sysrealloc(void *p, size_t bytes);
void memoryheap_sysfree(void *p);

// Writes the header of a block of getbytes or sysmem_newptr at start, as two
// aligned 8-byte words: a free soon after reads single words of them, which
// the processor then forwards from the stores instead of waiting for them.
inline void memoryheap_writeheader(void *start, uint32_t size, uint32_t kind)
{
    static_assert(std::endian::native == std::endian::little, "header words are packed low word first");
    uint64_t words[2] = {uint64_t(size) | uint64_t(kind) << 32, uint64_t(SYSMEM_VALID)};
    std::memcpy(start, words, sizeof(words));
}

// Marks n bytes at p as not to be touched (a free block's contents), or as
// usable again, under AddressSanitizer; nothing otherwise.
inline void memoryheap_poison(const volatile void *p, size_t n)
{
#if defined(KRO_ASAN)
    __asan_poison_memory_region(p, n);
#else
    (void)p, (void)n;
#endif
}

inline void memoryheap_unpoison(const volatile void *p, size_t n)
{
#if defined(KRO_ASAN)
    __asan_unpoison_memory_region(p, n);
#else
    (void)p, (void)n;
#endif
}

//==============================================================================
// Page map: one byte per 4 KB page of the 48-bit address space, the id of the
// heap whose large block holds the page (0: none). Two levels: the root holds
// leaves of 2^20 pages (4 GB of addresses), made on first use and never freed.

constexpr unsigned kMemPageShift = 12;
constexpr unsigned kMemLeafBits = 20;
constexpr unsigned kMemRootBits = 48 - kMemPageShift - kMemLeafBits;

using t_pageleaf = std::atomic<uint8_t>;

// Leaves of the page map; written under the heap lock, read lock-free.
extern std::atomic<t_pageleaf *> g_memheap_pagemap[size_t(1) << kMemRootBits];
// Heaps by page-map id (index 0 stays null); written under the heap lock.
extern std::atomic<t_memoryheap *> g_memheap_heaps[256];

// The page-map id of the heap whose large block holds p (0: none); what
// memoryheap_owner looks up. Lock-free, reads no memory at p.
inline uint8_t memoryheap_pageid(const void *p)
{
    uintptr_t page = uintptr_t(p) >> kMemPageShift;
    if (page >> (kMemRootBits + kMemLeafBits)) [[unlikely]]
        return 0;
    t_pageleaf *leaf = g_memheap_pagemap[page >> kMemLeafBits].load(std::memory_order_acquire);
    if (!leaf) [[unlikely]]
        return 0;
    return leaf[page & ((uintptr_t(1) << kMemLeafBits) - 1)].load(std::memory_order_relaxed);
}

//==============================================================================
// Thread caches: the fast paths of getbytes and freebytes (and of
// sysmem_newptr and sysmem_freeptr), inline so that in the common case they
// make no call, take no lock and make no atomic
// read-modify-write. Each thread keeps free lists of its own of main-heap
// blocks of getbytes of 1 .. 256 bytes, refilled from the heap and flushed to
// it in batches under the heap lock, and given back to it when the thread ends
// (memheap.cpp has those slow paths and the registry of caches). A cached
// block is a free block like any other: its link lies over its validity word,
// its contents are poisoned, and memoryheap_total counts it.

// One size class of a thread's cache. The counts only grow while the cache
// serves a heap and only the owner thread writes them (a plain load and
// store, no read-modify-write); other threads read them under the heap lock.
// The blocks on the list number cc_puts - cc_gets. Refills count as puts and
// flushes as gets; the heap's own counters take them off again, so that the
// sums stay the bytes handed out to callers and given back by them. 32 bytes,
// so that a list is found by a shift.
struct alignas(32) t_cacheclass {
    void *cc_head = nullptr;           // first free block, linked like the heap's lists; owner thread
    std::atomic<uint64_t> cc_gets{0};  // blocks taken off the list
    std::atomic<uint64_t> cc_puts{0};  // blocks put on the list
};

// One thread's cache of free blocks of the main heap. Trivially destroyed and
// constant-initialised, so that the fast path reaches it with no guard.
// While tc_heap is null every list is empty.
struct t_memcache {
    t_cacheclass tc_classes[kMemCacheLists];  // free lists by rounded size / 16 (first: at the cache's own address)
    uint16_t tc_heapid = kMemNoHeap;          // page-map id of tc_heap, or kMemNoHeap; owner thread
    bool tc_ended = false;                    // set at thread exit: caching is over for this thread; owner thread
    t_memoryheap *tc_heap = nullptr;          // the main heap it serves, or null; owner thread, memoryheap_dispose
    t_memcache *tc_prev = nullptr;            // neighbours in the registry while tc_heap is set; under the heap lock
    t_memcache *tc_next = nullptr;            // likewise
};

// The calling thread's cache. On ELF systems initial-exec TLS, so that it is
// one load off the thread pointer (the general model's access costs more than
// all the rest of getbytes on some processors); the library is linked into
// programs, never loaded with dlopen.
#if defined(_WIN32)
// Windows: the compiler's thread-local objects are emulated there, and their
// storage is freed before a thread's exit destructors run; so each thread's
// cache is a block of its own, found through a system thread-local slot and
// given back by a thread-key destructor (memheap.cpp). Never null.
t_memcache &memoryheap_thiscache();
#else
#if defined(__ELF__)
#define MEMHEAP_TLS_MODEL __attribute__((tls_model("initial-exec")))
#else
#define MEMHEAP_TLS_MODEL
#endif
extern constinit thread_local t_memcache g_memcache MEMHEAP_TLS_MODEL;
inline t_memcache &memoryheap_thiscache() { return g_memcache; }
#endif

// The link of a free block to the next on its list: its second 8-byte word,
// over the validity word (a 16-aligned address or null never reads 'GOOD').
inline char *&memoryheap_link(void *block)
{
    return *reinterpret_cast<char **>(static_cast<char *>(block) + 8);
}

// The cache list of getbytes blocks of size bytes (1 .. kMemCacheSize).
inline size_t memoryheap_cacheindex(uint32_t size)
{
    return (size + sizeof(t_memheader) + 15) >> kMemCacheShift;
}

// Sends half of a list of the calling thread's cache back to the heap.
void memoryheap_cacheflush(t_cacheclass &k);

// Returns p, hidden from the optimiser, so that the address stays in a
// register: GCC otherwise works a thread-local address out again from the
// thread pointer after each store, two more instructions on a fast path
// of about twenty.
template <typename T>
inline T *memoryheap_keep(T *p)
{
    __asm__("" : "+r"(p));
    return p;
}

// A main-heap block of size bytes (1 .. 256) from the calling thread's cache,
// header written -> the address after the header, or null when the list is
// empty or the size is not cached. Any thread.
inline char *memoryheap_cacheget(kro_int size)
{
    if (uint32_t(size) - 1 >= kMemCacheSize) [[unlikely]]
        return nullptr;
    t_cacheclass &k = *memoryheap_keep(&memoryheap_thiscache().tc_classes[memoryheap_cacheindex(uint32_t(size))]);
    void *block = k.cc_head;
    if (!block) [[unlikely]]
        return nullptr;
    k.cc_head = memoryheap_link(block);
    k.cc_gets.store(k.cc_gets.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    memoryheap_unpoison(block, sizeof(t_memheader) + size_t(size));
    memoryheap_writeheader(block, uint32_t(size), SYSMEM_KIND_SMALL);
    return static_cast<char *>(block) + sizeof(t_memheader);
}

// Puts a live main-heap block of getbytes of 1 .. 256 bytes (block is the
// address after its header) on the calling thread's cache -> true, or false,
// with nothing done, for anything else (larger blocks, null, bad or freed
// pointers, a cache that serves no heap). A block freed twice is caught by
// the second free, since a free block never reads 'GOOD'; but two frees of
// one block racing on two threads are the caller's data race, as with any
// allocator, and may both pass. Any thread.
inline bool memoryheap_cacheput(void *block)
{
    t_memcache &c = memoryheap_thiscache();
    // Integer arithmetic: block may be null or no block at all.
    char *header = reinterpret_cast<char *>(uintptr_t(block) - sizeof(t_memheader));
    uint8_t id = memoryheap_pageid(header);
    if ((uintptr_t(block) & 15) || id != c.tc_heapid) [[unlikely]]
        return false;
    // Only now is it known that the header can be read. Its first word holds
    // the size and the kind: one comparison checks that the kind is 'SMAL'
    // and the size 1 .. kMemCacheSize.
    uint64_t sizekind;
    std::memcpy(&sizekind, header, sizeof(sizekind));
    const t_memheader *h = reinterpret_cast<const t_memheader *>(header);
    uint64_t sizeoff = sizekind - (uint64_t(SYSMEM_KIND_SMALL) << 32) - 1;  // below kMemCacheSize when it fits
    if (h->validity != SYSMEM_VALID || sizeoff >= kMemCacheSize) [[unlikely]]
        return false;
    size_t i = memoryheap_cacheindex(uint32_t(sizekind));
    t_cacheclass &k = *memoryheap_keep(&c.tc_classes[i]);
    memoryheap_link(header) = static_cast<char *>(k.cc_head);  // the block reads as free from here on
    k.cc_head = header;
    memoryheap_poison(header + sizeof(t_memheader), (i << kMemCacheShift) - sizeof(t_memheader));
    // The new count stays in a register: reading it back would wait for the store.
    uint64_t puts = k.cc_puts.load(std::memory_order_relaxed) + 1;
    k.cc_puts.store(puts, std::memory_order_relaxed);
    if (int64_t(puts - k.cc_gets.load(std::memory_order_relaxed)) >= kMemCacheMax) [[unlikely]]
        memoryheap_cacheflush(k);
    return true;
}

// sysmem_newptr when the thread's cache has no block at hand (sysmem.cpp):
// the checks, the heap's lists and the system allocator. Any thread.
[[gnu::noinline]] void *sysmem_newptr_slow(kro_int size);

// sysmem_newptr, inline for callers that make many blocks: like getbytes,
// the thread's cache first (sizes it does not cache, 0 and negative ones
// included, find nothing there), the rest out of line. A block on a cache
// list means that the cache serves the live main heap, so the test of
// g_util_heap_init that the slow path makes would pass: utils_free empties
// every cache before anything can allocate again once it cleared the flag.
// Any thread.
inline void *memoryheap_newptr(kro_int size)
{
    if (char *block = memoryheap_cacheget(size)) [[likely]]
        return block;
    return sysmem_newptr_slow(size);
}

// getbytes through the cache: memoryheap_cacheget, else the cache attached to
// the main heap and refilled in a batch -> the block, or null when the cache
// cannot serve (other sizes, no heap yet, no room, the thread ending): the
// caller then takes the general path. Any thread.
char *memoryheap_getsmall(kro_int size);
// freebytes through the cache: memoryheap_cacheput, else the cache attached to
// the main heap -> true, or false with nothing done (the caller then takes the
// general path, which also reports bad pointers). The thread that frees need
// not be the one that allocated. Any thread.
bool memoryheap_freesmall(void *block);
