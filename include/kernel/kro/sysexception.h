/*
 * sysexception.h - per-thread recovery points for stack overflows.
 *
 * A thread that runs the scheduler or the event loop registers itself
 * (sysexception_set) and then runs each step of its work under a recovery
 * point (the idle tick, each scheduler poll, each event). An outlet that
 * finds the stack exhausted calls sysexception_restore: the step under way is
 * abandoned, control returns to the point, and the handler runs there with
 * the thread's record. Recovery points are set by the kernel's C++ guard
 * (kernel/sysexception_internal.h); code of plug-ins only registers, saves
 * and restores.
 *
 * sysexception_restore is the one function of the C interface that may not
 * return normally: inside a recovery point it unwinds the stack with the
 * kernel's dedicated recovery type up to that point.
 */
#ifndef KRO_SYSEXCEPTION_H
#define KRO_SYSEXCEPTION_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Runs at a recovery point after a jump back, with the thread's record (not owned). */
typedef void (*t_sysexception_handler)(void *record);

/* Handler values that run nothing: null counts as SYSEXCEPTION_NOTHING, and
 * SYSEXCEPTION_QUIET ends an event's handling quietly. */
#define SYSEXCEPTION_NOTHING ((t_sysexception_handler)(intptr_t)1)
#define SYSEXCEPTION_QUIET ((t_sysexception_handler)(intptr_t)-1)

/* Kinds of record: 1 for the main thread, 0 for any other thread. */
enum {
    SYSEXCEPTION_KIND_THREAD = 0,
    SYSEXCEPTION_KIND_MAIN = 1
};

/* ---- Exported ------------------------------------------------------------ */

/* Registers the calling thread with the kind given. Returns 0 when it made
 * the record, 1 when the thread had one already (nothing changes). A record
 * lives as long as its thread. Any thread. */
kro_int sysexception_set(kro_int kind);
/* Marks the calling thread's recovery point with the save argument: a
 * thread whose record has kind 1 ignores a save with argument 1 (the main
 * thread's poll keeps its tick's point); otherwise the record's last save
 * argument becomes `kind`. Returns 0. Without a record: returns 0 and, with
 * the debug setting on, posts the bug "attempt to save an unset exception".
 * A jump back needs a point that the kernel's guard has set. */
kro_int sysexception_save(kro_int kind);
/* Jumps back to the calling thread's recovery point, where the handler runs
 * with the thread's record (null, SYSEXCEPTION_NOTHING and
 * SYSEXCEPTION_QUIET run nothing). Without a record or without a point set,
 * posts the bug "no matching exception" and returns. */
void sysexception_restore(t_sysexception_handler handler);

KRO_EXTERN_C_END

#endif /* KRO_SYSEXCEPTION_H */
