// sysmem.cpp - memory blocks with headers, small blocks, handles and the lock-out flag.
//
// Every block handed out carries the 16-byte header of kro/sysmem.h. Small
// blocks ('SMAL') are main-heap blocks (memheap.cpp); those of up to 256 bytes
// mostly come from and go back to the calling thread's cache of free blocks
// (inline in memheap.h). The others ('LARG') come from the system allocator
// and are listed in a registry of live large blocks.
// Key invariant: a free function never reads or frees memory it cannot vouch
// for. A pointer is a heap block only when the page map says so (heap memory
// is never returned to the system, so its header can always be read), and a
// large block only while it is in the registry; anything else, a block freed
// twice included, gets the "trying to free bad ptr" line on standard output.
// A handle is a record from sysmem_newptr whose first field is the data
// pointer, so the handle is the address of that field.
#include "kro/sysmem.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "kernel/memheap.h"
#include "kro/console.h"
#include "kernel/sysmem_internal.h"

std::atomic<kro_int> lockout{0};

//==============================================================================
// Headers.

constexpr size_t kBlockHeaderBytes = sizeof(t_memheader);
static_assert(kBlockHeaderBytes == 16, "blocks keep a 16-byte header");

static t_memheader *header_of(const void *block)
{
    return reinterpret_cast<t_memheader *>(const_cast<char *>(static_cast<const char *>(block)) - kBlockHeaderBytes);
}

static void header_write(void *start, kro_int size, uint32_t kind)
{
    memoryheap_writeheader(start, uint32_t(size), kind);
}

static bool is_aligned(const void *p)
{
    return (uintptr_t(p) & 15) == 0 && uintptr_t(p) >= kBlockHeaderBytes;
}

//==============================================================================
// Large blocks: the system allocator, and the registry of those alive.

// The registry: live large blocks (the addresses handed out). Made on first use
// and never destroyed, so blocks freed during exit still find it.
struct t_largeregistry {
    std::mutex lr_lock;                   // guards lr_blocks; any thread
    std::unordered_set<void *> lr_blocks; // addresses handed out, not yet freed
};

static t_largeregistry &large_registry()
{
    static t_largeregistry *registry = new t_largeregistry;
    return *registry;
}

static bool large_register(void *block)
{
    t_largeregistry &r = large_registry();
    try {
        std::lock_guard<std::mutex> lock(r.lr_lock);
        r.lr_blocks.insert(block);
        return true;
    } catch (...) {
        return false;
    }
}

static bool large_unregister(void *block)
{
    t_largeregistry &r = large_registry();
    std::lock_guard<std::mutex> lock(r.lr_lock);
    return r.lr_blocks.erase(block) == 1;
}

static bool large_contains(const void *block)
{
    t_largeregistry &r = large_registry();
    std::lock_guard<std::mutex> lock(r.lr_lock);
    return r.lr_blocks.count(const_cast<void *>(block)) == 1;
}

// A 'LARG' block of size bytes, or null when the system has none.
static void *large_new(kro_int size)
{
    char *start = static_cast<char *>(memoryheap_sysalloc(size_t(size) + kBlockHeaderBytes));
    if (!start)
        return nullptr;
    header_write(start, size, SYSMEM_KIND_LARGE);
    if (!large_register(start + kBlockHeaderBytes)) {
        memoryheap_sysfree(start);
        return nullptr;
    }
    return start + kBlockHeaderBytes;
}

// Frees a live large block -> false (nothing done) when block is not one.
static bool large_free(void *block)
{
    if (!large_unregister(block))
        return false;
    t_memheader *h = header_of(block);
    h->validity = 0;
    memoryheap_sysfree(h);
    return true;
}

//==============================================================================
// Small blocks.

// A 'SMAL' block of size bytes (1 .. SYSMEM_SMALL_LIMIT - 1), or a 'LARG' one
// when the heaps do not exist or size + header reaches the main heap's limit.
static void *small_new(kro_int size)
{
    if (char *block = memoryheap_getsmall(size))
        return block;
    t_memoryheap *heap = s_util_heap_kro_mem.load(std::memory_order_acquire);
    if (!heap)
        return large_new(size);
    kro_int total = size + kro_int(kBlockHeaderBytes);
    kro_int mask = heap->mh_granularity - 1;
    if (((total + mask) & ~mask) >= heap->mh_limit)
        return large_new(size);
    char *start = static_cast<char *>(memoryheap_getbytes(heap, total));
    if (!start)
        return nullptr;
    header_write(start, size, SYSMEM_KIND_SMALL);
    return start + kBlockHeaderBytes;
}

// Frees any block of ours -> false (nothing done) when block is not a live one.
static bool block_free(void *block)
{
    if (!is_aligned(block))
        return false;
    t_memoryheap *heap = memoryheap_owner(header_of(block));
    if (heap)
        return heap == s_util_heap_kro_mem.load(std::memory_order_acquire) && dofreebytes(heap, header_of(block)) == 0;
    return large_free(block);
}

static void post_negative(const char *who)
{
    error("%s: trying to alloc negative number of bytes", who);
}

// getbytes when the thread's cache has no block at hand.
[[gnu::noinline]] static char *getbytes_slow(int16_t size)
{
    if (size < 0) {
        post_negative("getbytes");
        return nullptr;
    }
    if (size == 0)
        return nullptr;
    if (size >= SYSMEM_SMALL_LIMIT)
        return static_cast<char *>(large_new(size));
    return static_cast<char *>(small_new(size));
}

// getbytes and freebytes try the thread's cache inline and call nothing else
// when it serves, as it does for most blocks of up to 256 bytes.
char *getbytes(int16_t size)
{
    if (char *block = memoryheap_cacheget(size)) [[likely]]
        return block;
    return getbytes_slow(size);
}

// freebytes when the thread's cache could not take the block.
[[gnu::noinline]] static void freebytes_slow(void *block)
{
    if (memoryheap_freesmall(block))
        return;
    if (block && !block_free(block))
        cpost("freebytes: trying to free bad ptr %p\n", block);
}

void freebytes(void *block, int16_t size)
{
    if (memoryheap_cacheput(block)) [[likely]]
        return;
    freebytes_slow(block);
}

char *getbytes16(int16_t size)
{
    if (size < 0) {
        post_negative("getbytes16");
        return nullptr;
    }
    if (size == 0)
        return nullptr;
    t_memoryheap *heap = s_util_heap_kro_16mem.load(std::memory_order_acquire);
    if (!heap)
        return static_cast<char *>(sysmem_newptr(size));
    return static_cast<char *>(memoryheap_getbytes(heap, size));
}

void freebytes16(char *block, int16_t size)
{
    if (!block || size <= 0)
        return;
    t_memoryheap *heap = s_util_heap_kro_16mem.load(std::memory_order_acquire);
    if (heap && memoryheap_owner(block) == heap)
        memoryheap_freebytes(heap, block, size);
    else
        sysmem_freeptr(block);  // made by sysmem_newptr, or not ours (then the bad-ptr line)
}

//==============================================================================
// Pointer blocks.

// sysmem_newptr when the thread's cache has no block at hand.
void *sysmem_newptr_slow(kro_int size)
{
    if (size < 0) {
        post_negative("getbytes");
        return nullptr;
    }
    if (size == 0)
        return nullptr;
    if (size < SYSMEM_SMALL_LIMIT && g_util_heap_init.load(std::memory_order_acquire))
        return small_new(size);
    return large_new(size);
}

void *sysmem_newptr(kro_int size) { return memoryheap_newptr(size); }

void *sysmem_newptrclear(kro_int size)
{
    void *block = memoryheap_newptr(size);  // sysmem_newptr, inline
    if (block)
        std::memset(block, 0, size_t(size));
    return block;
}

kro_int sysmem_ptrsize(void *ptr)
{
    if (!ptr || !is_aligned(ptr))
        return 0;
    t_memheader *h = header_of(ptr);
    t_memoryheap *heap = memoryheap_owner(h);
    if (heap) {
        bool live = heap == s_util_heap_kro_mem.load(std::memory_order_acquire) && h->validity == SYSMEM_VALID;
        return live ? kro_int(h->size) : 0;
    }
    return large_contains(ptr) ? kro_int(h->size) : 0;
}

// sysmem_freeptr when the thread's cache could not take the block.
[[gnu::noinline]] static void freeptr_slow(void *ptr)
{
    if (memoryheap_freesmall(ptr))
        return;
    if (ptr && !block_free(ptr))
        cpost("sysmem_freeptr: trying to free bad ptr %p\n", ptr);
}

void sysmem_freeptr(void *ptr)
{
    if (memoryheap_cacheput(ptr)) [[likely]]
        return;
    freeptr_slow(ptr);
}

void *sysmem_resizeptr(void *ptr, kro_int newsize)
{
    if (!ptr)
        return sysmem_newptr(newsize);
    if (newsize == 0) {
        sysmem_freeptr(ptr);
        return nullptr;
    }
    kro_int oldsize = sysmem_ptrsize(ptr);
    void *block = sysmem_newptr(newsize);
    if (!block)
        return nullptr;  // the old block stays the caller's, untouched
    sysmem_copyptr(ptr, block, std::min(oldsize, newsize));
    sysmem_freeptr(ptr);
    return block;
}

void *sysmem_resizeptrclear(void *ptr, kro_int newsize)
{
    kro_int oldsize = sysmem_ptrsize(ptr);
    char *block = static_cast<char *>(sysmem_resizeptr(ptr, newsize));
    if (block && newsize > oldsize)
        std::memset(block + oldsize, 0, size_t(newsize - oldsize));
    return block;
}

void sysmem_copyptr(const void *src, void *dst, kro_int bytes)
{
    if (bytes >= 1 && src && dst)
        std::memmove(dst, src, size_t(bytes));
}

void BlockMoveData(const void *src, void *dst, kro_int bytes)
{
    sysmem_copyptr(src, dst, bytes);
}

//==============================================================================
// Handles.

constexpr uint32_t kHandleMagic = 0x48414E44u;  // 'HAND'

// A handle's record; the handle is &h_data. Made with sysmem_newptrclear.
struct t_handlerec {
    char *h_data;      // the contents, h_cap bytes (null when h_cap is 0); owned
    kro_int h_size;    // bytes in use
    kro_int h_cap;     // bytes allocated at h_data; h_size <= h_cap
    uint32_t h_magic;  // kHandleMagic while the handle lives, 0 once freed
    kro_int h_locked;  // 1 while locked: h_data does not move
};

// The record of a live handle, or null (a line on standard output for a
// non-null handle that is not one).
static t_handlerec *handle_rec(t_handle h, const char *who)
{
    if (!h)
        return nullptr;
    t_handlerec *rec = reinterpret_cast<t_handlerec *>(h);
    if (sysmem_ptrsize(rec) == kro_int(sizeof(t_handlerec)) && rec->h_magic == kHandleMagic)
        return rec;
    cpost("%s: bad handle %p\n", who, static_cast<void *>(h));
    return nullptr;
}

// Gives back room when an unlocked handle uses less than half of it.
static void handle_shrink(t_handlerec *rec, kro_int size)
{
    if (rec->h_locked || size >= rec->h_cap / 2)
        return;
    if (size == 0) {
        memoryheap_sysfree(rec->h_data);
        rec->h_data = nullptr;
        rec->h_cap = 0;
        return;
    }
    char *data = static_cast<char *>(memoryheap_sysrealloc(rec->h_data, size_t(size)));
    if (data) {
        rec->h_data = data;
        rec->h_cap = size;
    }
}

// Sets the size -> 0 or a SYSMEM_ERR_ code (the handle unchanged then).
static int16_t handle_setsize(t_handlerec *rec, kro_int size)
{
    if (size < 0)
        return SYSMEM_ERR_BADSIZE;
    if (size <= rec->h_cap) {
        handle_shrink(rec, size);
        rec->h_size = size;
        return 0;
    }
    if (rec->h_locked)
        return SYSMEM_ERR_MEMFULL;
    // Grow by half again, so that repeated appends copy little.
    int64_t cap = std::max<int64_t>(size, int64_t(rec->h_cap) + rec->h_cap / 2);
    cap = std::min<int64_t>(cap, INT32_MAX);
    char *data = static_cast<char *>(memoryheap_sysrealloc(rec->h_data, size_t(cap)));
    if (!data)
        return SYSMEM_ERR_MEMFULL;
    rec->h_data = data;
    rec->h_cap = kro_int(cap);
    rec->h_size = size;
    return 0;
}

static t_handle handle_make(kro_int size, bool clear)
{
    t_handlerec *rec = nullptr;
    if (size >= 0)
        rec = static_cast<t_handlerec *>(sysmem_newptrclear(sizeof(t_handlerec)));
    if (rec && handle_setsize(rec, size) != 0) {
        sysmem_freeptr(rec);
        rec = nullptr;
    }
    if (!rec) {
        cpost("sysmem_newhandle: allocsize %d is not equal to requested size %d\n", 0, size);
        return nullptr;
    }
    rec->h_magic = kHandleMagic;
    if (clear && size > 0)
        std::memset(rec->h_data, 0, size_t(size));
    return &rec->h_data;
}

t_handle sysmem_newhandle(kro_int size)
{
    return handle_make(size, false);
}

t_handle sysmem_newhandleclear(kro_int size)
{
    return handle_make(size, true);
}

t_handle newhandle(kro_int size)
{
    return handle_make(size, false);
}

int16_t sysmem_resizehandle(t_handle h, kro_int newsize)
{
    t_handlerec *rec = handle_rec(h, "sysmem_resizehandle");
    int16_t err = rec ? handle_setsize(rec, newsize) : int16_t(SYSMEM_ERR_NILHANDLE);
    if (err)
        cpost("sysmem_resizehandle: allocsize %d is not equal to requested size %d\n", rec ? rec->h_size : 0,
              newsize);
    return err;
}

int16_t growhandle(t_handle h, kro_int size)
{
    return sysmem_resizehandle(h, size) != 0 ? 1 : 0;
}

kro_int sysmem_handlesize(t_handle h)
{
    t_handlerec *rec = handle_rec(h, "sysmem_handlesize");
    return rec ? rec->h_size : 0;
}

void sysmem_freehandle(t_handle h)
{
    t_handlerec *rec = handle_rec(h, "sysmem_freehandle");
    if (!rec)
        return;
    memoryheap_sysfree(rec->h_data);
    rec->h_magic = 0;
    sysmem_freeptr(rec);
}

void disposhandle(t_handle h)
{
    sysmem_freehandle(h);
}

kro_int sysmem_lockhandle(t_handle h, kro_int lock)
{
    t_handlerec *rec = handle_rec(h, "sysmem_lockhandle");
    if (!rec)
        return 0;
    kro_int was = rec->h_locked;
    rec->h_locked = lock ? 1 : 0;
    return was;
}

void sysmem_hlock(t_handle h)
{
    sysmem_lockhandle(h, 1);
}

void sysmem_hunlock(t_handle h)
{
    sysmem_lockhandle(h, 0);
}

// Offset of p inside the handle's contents, or -1 when it lies outside, so a
// source inside the handle can be found again after the handle moved.
static int64_t offset_inside(const t_handlerec *rec, const void *p)
{
    uintptr_t at = uintptr_t(p), start = uintptr_t(rec->h_data);
    return (rec->h_data && at >= start && at < start + uintptr_t(rec->h_size)) ? int64_t(at - start) : -1;
}

// Resizes the handle -> 0 or the error; a size beyond 32 bits is a size error.
static kro_int handle_grow(t_handle h, int64_t newsize)
{
    if (newsize > INT32_MAX)
        return sysmem_resizehandle(h, -1);
    return sysmem_resizehandle(h, kro_int(newsize));
}

kro_int sysmem_ptrandhand(const void *p, t_handle h, kro_int size)
{
    if (!p || !h || size < 1)
        return -1;
    t_handlerec *rec = handle_rec(h, "sysmem_ptrandhand");
    if (!rec)
        return -1;
    kro_int oldsize = rec->h_size;
    int64_t inside = offset_inside(rec, p);
    kro_int err = handle_grow(h, int64_t(oldsize) + size);
    if (err)
        return err;
    const char *src = inside >= 0 ? rec->h_data + inside : static_cast<const char *>(p);
    std::memmove(rec->h_data + oldsize, src, size_t(size));
    return 0;
}

kro_int sysmem_ptrbeforehand(const void *p, t_handle h, kro_int size)
{
    if (!p || !h || size < 1)
        return -1;
    t_handlerec *rec = handle_rec(h, "sysmem_ptrbeforehand");
    if (!rec)
        return -1;
    kro_int oldsize = rec->h_size;
    int64_t inside = offset_inside(rec, p);
    kro_int err = handle_grow(h, int64_t(oldsize) + size);
    if (err)
        return err;
    std::memmove(rec->h_data + size, rec->h_data, size_t(oldsize));
    // A source inside the handle has just moved up by size bytes too.
    const char *src = inside >= 0 ? rec->h_data + inside + size : static_cast<const char *>(p);
    std::memmove(rec->h_data, src, size_t(size));
    return 0;
}

kro_int sysmem_appendtextptrtohand(const char *text, t_handle h)
{
    if (!text || !h)
        return -1;
    t_handlerec *rec = handle_rec(h, "sysmem_appendtextptrtohand");
    if (!rec)
        return -1;
    size_t length = std::strlen(text);
    kro_int start = rec->h_size;
    if (start > 0 && rec->h_data[start - 1] == '\0')
        start--;
    int64_t inside = offset_inside(rec, text);
    kro_int err = handle_grow(h, int64_t(start) + int64_t(length) + 1);
    if (err)
        return err;
    const char *src = inside >= 0 ? rec->h_data + inside : text;
    std::memmove(rec->h_data + start, src, length + 1);
    return 0;
}

kro_int sysmem_nullterminatehandle(t_handle h)
{
    t_handlerec *rec = handle_rec(h, "sysmem_nullterminatehandle");
    if (!rec)
        return -1;
    kro_int size = rec->h_size;
    if (size > 0 && rec->h_data[size - 1] == '\0')
        return 0;
    kro_int err = handle_grow(h, int64_t(size) + 1);
    if (err)
        return err;
    rec->h_data[size] = '\0';
    return 0;
}

//==============================================================================
// Lock-out flag.

kro_int lockout_set(kro_int value)
{
    return lockout.exchange(value);
}
