/*
 * sysmem.h - memory blocks, small blocks, relocatable handles and the lock-out flag.
 *
 * Every block handed out by sysmem_newptr and getbytes is 16-byte aligned and
 * sits right after a 16-byte header of four 32-bit words:
 *
 *     block - 16   size      the size the caller asked for
 *     block - 12   kind      'SMAL' (from a small-block heap) or 'LARG' (system)
 *     block -  8   validity  'GOOD' while allocated, something else once freed
 *     block -  4   reserved  0
 *
 * so one free function (sysmem_freeptr, or freebytes) serves every block. A
 * block that is not a live block of ours (freed twice, never allocated here)
 * is never read through or freed: the free function writes a "trying to free
 * bad ptr" line to standard output and leaves memory as it was.
 *
 * Small blocks come from pre-allocated large blocks and free lists, so the
 * timer thread can allocate without calling the system allocator. All
 * functions here may be called from any thread unless noted.
 */
#ifndef KRO_SYSMEM_H
#define KRO_SYSMEM_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* A relocatable block: a pointer to the pointer to the data. *h may change when
 * the handle is resized, unless the handle is locked. */
typedef char **t_handle;

/* Header words of a block, as 32-bit values. */
#define SYSMEM_KIND_SMALL 0x534D414Cu /* 'SMAL': from a small-block heap */
#define SYSMEM_KIND_LARGE 0x4C415247u /* 'LARG': from the system allocator */
#define SYSMEM_VALID 0x474F4F44u      /* 'GOOD': the block is allocated */

/* Sizes below this come from the small-block heaps once they exist. */
#define SYSMEM_SMALL_LIMIT 32752

/* Errors of the handle functions (16-bit, like the platform's). */
enum {
    SYSMEM_ERR_BADSIZE = -116,  /* negative or too large size */
    SYSMEM_ERR_MEMFULL = -108,  /* no memory, or a locked handle cannot grow in place */
    SYSMEM_ERR_NILHANDLE = -109 /* null or invalid handle */
};

/* ---- Pointer blocks ------------------------------------------------------ */

/* A block of size bytes (contents undefined), or null for size 0, a negative
 * size (after the getbytes error line) or no memory. Caller frees with
 * sysmem_freeptr. */
void *sysmem_newptr(kro_int size);
/* The same, zero-filled. */
void *sysmem_newptrclear(kro_int size);
/* The size recorded for a live block; 0 for null or anything else. */
kro_int sysmem_ptrsize(void *ptr);
/* Frees a block of sysmem_newptr or getbytes. Null does nothing; a pointer that
 * is not a live block writes "sysmem_freeptr: trying to free bad ptr %p\n" to
 * standard output and frees nothing. */
void sysmem_freeptr(void *ptr);
/* A new block of newsize bytes holding the first min(old, new) bytes of ptr;
 * ptr is freed. Null ptr acts as sysmem_newptr; newsize 0 frees ptr and gives
 * null. When the new block cannot be had the result is null and ptr is kept
 * untouched (the caller still owns it). */
void *sysmem_resizeptr(void *ptr, kro_int newsize);
/* The same, and the bytes from the old size up to newsize are zero. */
void *sysmem_resizeptrclear(void *ptr, kro_int newsize);
/* Copies bytes bytes from src to dst; the areas may overlap. Nothing for a
 * count below 1 or a null pointer. */
void sysmem_copyptr(const void *src, void *dst, kro_int bytes);

/* ---- Small blocks -------------------------------------------------------- */

/* A block of size bytes with the header above, or null for 0, a negative size
 * (posts "getbytes: trying to alloc negative number of bytes") or no memory.
 * Caller frees with freebytes or sysmem_freeptr. */
char *getbytes(int16_t size);
/* Frees a block of getbytes or sysmem_newptr; size is ignored (the header
 * decides). A pointer that is not a live block writes
 * "freebytes: trying to free bad ptr %p\n" to standard output. */
void freebytes(void *block, int16_t size);
/* A headerless 16-byte aligned block of the 16-byte heap, or null for size 0 or
 * less. Caller frees with freebytes16 giving the same size. */
char *getbytes16(int16_t size);
/* Frees a block of getbytes16; size must be the size it was asked with (0 does
 * nothing). */
void freebytes16(char *block, int16_t size);

/* ---- Handles --------------------------------------------------------------- */

/* A handle of size bytes (contents undefined), or null when there is no
 * memory. A handle whose size is not the one asked for (null included) also
 * writes "sysmem_newhandle: allocsize %d is not equal to requested size %d\n"
 * to standard output. Caller frees with sysmem_freehandle. */
t_handle sysmem_newhandle(kro_int size);
/* The same, zero-filled. */
t_handle sysmem_newhandleclear(kro_int size);
/* The same as sysmem_newhandle. */
t_handle newhandle(kro_int size);
/* Sets the handle's size (contents kept up to the smaller size) -> 0 or a
 * SYSMEM_ERR_ code; on error the handle is as it was and
 * "sysmem_resizehandle: allocsize %d is not equal to requested size %d\n" goes
 * to standard output. A locked handle never moves: it grows only within the
 * room it already has. */
int16_t sysmem_resizehandle(t_handle h, kro_int newsize);
/* sysmem_resizehandle -> 1 when it failed, else 0. */
int16_t growhandle(t_handle h, kro_int size);
/* The handle's size; 0 for null or an invalid handle. */
kro_int sysmem_handlesize(t_handle h);
/* Frees the handle and its data. Null does nothing. */
void sysmem_freehandle(t_handle h);
/* The same as sysmem_freehandle. */
void disposhandle(t_handle h);
/* Locks (lock non-zero) or unlocks the handle -> 1 when it was locked before,
 * else 0. A lock is a state, not a count, so "old = sysmem_lockhandle(h, 1);
 * ...; sysmem_lockhandle(h, old);" nests. */
kro_int sysmem_lockhandle(t_handle h, kro_int lock);
/* Appends size bytes at p (which may lie in the handle itself) -> 0, -1 for a
 * null or invalid argument or a size below 1, or the resize error. */
kro_int sysmem_ptrandhand(const void *p, t_handle h, kro_int size);
/* Puts size bytes at p in front of the contents -> the same codes. */
kro_int sysmem_ptrbeforehand(const void *p, t_handle h, kro_int size);
/* Makes the last byte a NUL, growing the handle by one byte when it is empty
 * or does not end with one -> 0, -1 for null, or the resize error. */
kro_int sysmem_nullterminatehandle(t_handle h);

/* ---- Lock-out flag --------------------------------------------------------- */

/* Sets the lock-out flag -> its previous value. Code that edits the clock
 * queue, the low-priority queue or a heap's free lists sets it and restores
 * the value it found afterwards. */
kro_int lockout_set(kro_int value);

KRO_EXTERN_C_END

#endif /* KRO_SYSMEM_H */
