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
// All free-list and bump edits hold the heap lock with the lock-out flag
// set. Blocks of getbytes (sysmem.cpp) are main-heap blocks with a header.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kro/kro_types.h"

struct t_memchunk;  // one large block of a heap; defined in memheap.cpp

// One heap. The fields after the counters are set once by memoryheap_new.
typedef struct _memoryheap {
    char *mh_bump;          // next free byte of the current large block (granularity-aligned); under g_memheap_critical
    char *mh_end;           // end of the current large block; under g_memheap_critical
    char *mh_lowwater;      // mh_end - 1024: below it the heap is about to run out; under g_memheap_critical
    t_memchunk *mh_spare;   // a large block held ready, or null; owned; under g_memheap_critical
    t_memchunk *mh_chunks;  // every large block of the heap, newest first; owned, released by memoryheap_dispose
    void **mh_lists;        // heads of the free lists, mh_nlists entries, index = rounded size >> mh_shift; owned
    std::atomic<int64_t> mh_handedout;  // bytes handed out since start or utils_resetcount (rounded); written under the lock
    std::atomic<int64_t> mh_givenback;  // bytes given back likewise
    kro_int mh_blocksize;   // bytes of one large block (a multiple of 4096)
    kro_int mh_granularity; // rounding unit in bytes: a power of two, at least 16
    kro_int mh_nlists;      // number of free lists
    kro_int mh_limit;       // mh_granularity * mh_nlists: rounded sizes from here on are system blocks
    kro_int mh_shift;       // log2(mh_granularity)
    uint8_t mh_id;          // tag of the heap's pages in the page map (1..255)
} t_memoryheap;

// The 16 bytes in front of every block of getbytes and sysmem_newptr (the
// words are described in kro/sysmem.h). Written when the block is handed out;
// the validity word is cleared when it is freed.
struct t_memheader {
    uint32_t size;      // the size the caller asked for
    uint32_t kind;      // SYSMEM_KIND_SMALL or SYSMEM_KIND_LARGE
    uint32_t validity;  // SYSMEM_VALID while allocated
    uint32_t reserved;  // 0
};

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
// Bytes on the heap's free lists.
int64_t memoryheap_total(t_memoryheap *x);
// Releases the heap, its large blocks and lists. Blocks still handed out become
// invalid. Only when no other thread uses the heap. Null does nothing.
void memoryheap_dispose(t_memoryheap *x);
// The heap whose large blocks hold the address, or null. Lock-free, reads no
// memory at the address. Any thread.
t_memoryheap *memoryheap_owner(const void *p);

// Bytes on the free lists of both heaps.
int64_t freelist_total(void);
// Releases both heaps (main thread, when nothing uses them any more).
void utils_free(void);
// Posts each heap's bytes handed out ("gb") and given back ("fb").
void utils_report(void);
// Zeroes those counters.
void utils_resetcount(void);

KRO_EXTERN_C_END

// The system allocator as the memory modules call it: 16-byte aligned blocks
// (null when the system has none, or when a test made it fail). Any thread.
void *memoryheap_sysalloc(size_t bytes);
void *memoryheap_sysrealloc(void *p, size_t bytes);
void memoryheap_sysfree(void *p);
