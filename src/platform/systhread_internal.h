// systhread_internal.h - the calls of kro/systhread.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/systhread.h"

KRO_EXTERN_C_BEGIN

/* Start-up step of the thread layer: runs systhread_mainstacksetup. Main thread. */
void systhread_init(void);
/* Records the calling thread as the main thread, with its stack limit. */
void systhread_mainstacksetup(void);
/* Records the calling thread as the timer thread, with its stack limit, when
 * it is not the recorded one already. The scheduler poll calls it with
 * overdrive on. */
void systhread_timerstacksetup(void);
/* The stack limit of the calling thread: the low end of its stack plus a
 * 64 KB margin (stacks grow downwards), computed once per thread. Not owned;
 * an address to compare. */
void *systhread_getstackbase(void);
/* 1 when the calling thread's stack is exhausted (the caller's frame lies
 * below the calling thread's own limit), else 0. Any thread; the limit is
 * computed once per thread. */
kro_int systhread_stackcheck(void);

/* Allocates a record of the thread layer (mutexes, conditions, start
 * packets, critical regions, thread stacks); null when out of memory. The
 * caller frees it with systhread_free. Any thread. */
void *systhread_alloc(size_t bytes);
void systhread_free(void *block);
/* Tests only: makes the next `count` calls of systhread_alloc fail. */
void systhread_failallocs(kro_int count);

/* Makes an empty stack with room for `capacity` entries (at least 1); null
 * when out of memory. The caller frees it with threadstack_free. */
t_threadstack *threadstack_new(kro_int capacity);
/* Appends the calling thread's identity, growing the stack when it is full.
 * 0, -1 when it is full and cannot grow (the stack is then unchanged), -2 for
 * a null stack. */
kro_int threadstack_push(t_threadstack *x);
/* Removes the newest entry equal to the calling thread's identity, moving
 * the entries above it down by one. Nothing happens when there is none. */
void threadstack_pop(t_threadstack *x);
/* The count; stores the newest entry in *out (nothing stored when empty). */
kro_int threadstack_top(t_threadstack *x, kro_word *out);
/* The count; stores a pointer to the oldest entry in *out (nothing stored
 * when empty). The entries are not owned and stay valid until the next push. */
kro_int threadstack_stack(t_threadstack *x, kro_word **out);
/* Frees the stack (null is ignored). */
void threadstack_free(t_threadstack *x);

KRO_EXTERN_C_END
