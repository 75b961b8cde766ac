// qelem_internal.h - the low-priority queue's state and the records of the
// deferred and scheduled calls, shared by qelem.cpp, defer.cpp, clock.cpp,
// the scheduler and the tests.
//
// The queue is a stub element whose link is the head, and a tail pointer that
// points at the stub when the queue is empty; both change only under the
// queue mutex g_qelem_critical with the lock-out flag raised. Records of
// deferred and scheduled calls are objects with the tiny header; they own
// their atom copy and their queue element or clock.
#pragma once

#include <atomic>

#include "kernel/sched_records.h"
#include "kro/clock.h"
#include "kro/qelem.h"
#include "kro/systhread.h"
// Calls of kro/qelem.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Runs the queue (main thread; the idle tick calls it): at most the queue
 * throttle of the elements queued when it starts, head first. The queue is
 * unlocked while each element's function runs. Not exported. */
void sched_dequeue(void);

/* Stores the owner (not owned) and marks its class for purging: freeing the
 * owner takes the element out of the queue. Reached by plug-ins through the
 * symbol "qelem_setowner". */
void qelem_setowner(t_qelem *q, t_object *owner);
/* The unsets without lock-out flag or queue mutex, for callers holding them. */
void qelem_unset_nolock(t_qelem *q);
void qelem_idleunset_nolock(t_qelem *q);
/* Lock (making it on first use) and unlock the queue mutex. */
void qelem_critical_enter(void);
void qelem_critical_exit(void);
/* Called by freeobject for every object: when its class carries the purge
 * flag, every queued element that x owns leaves the queue and the deferred
 * calls among them are freed; unbound deferred calls aimed at x are marked
 * so that they call nothing. */
void sched_purgeqelems(t_object *x);
/* Start-up step: caches the symbol "idlepriority" and makes the classes of
 * the deferred and scheduled calls. Main thread. */
void defer_init(void);

KRO_EXTERN_C_END

// The low-priority queue (g_qelem_critical). The stubs' own fields other than
// the link are unused.
extern t_qelem g_sched_qstub;       // its q_next is the head, or null
extern t_qelem *g_sched_lastq;      // the tail; &g_sched_qstub when empty
extern t_qelem g_sched_idleqstub;   // the idle queue: same shape, always empty
extern t_qelem *g_sched_idlelastq;
// The queue mutex: plain, made on first use by qelem_critical_enter.
extern t_systhread_mutex g_qelem_critical;
// Elements run per sched_dequeue at most (10; the scheduler's setter changes it).
extern std::atomic<kro_int> g_sched_qthrottle;
// True when the low-priority queue holds an element. Any thread.
bool qelem_pending(void);
// "idlepriority", cached by defer_init; null before it.
extern t_symbol *ps_idlepriority;

// A deferred call ("_defer").
struct _defer {
    t_messlist *d_messlist;  // tiny header: method-list pointer
    uint32_t d_magic;        // tiny header: OBJ_MAGIC while alive
    t_object *d_target;      // the object called; not owned
    t_symbol *d_sym;         // the selector handed to d_fn
    method d_fn;             // called as (target, selector, count, atoms), or null
    int16_t d_argc;          // atoms in d_argv
    t_atom *d_argv;          // copy of the atoms, or null; owned
    void *d_qelem;           // its t_qelem, or its "sysqelem" object (defer_sys_low); owned
    int16_t d_idle;          // 1 for an "idlepriority" call made by defer or defer_front
    int16_t d_sys;           // 1 when d_qelem is a "sysqelem" object
    // Unbound calls ("idlepriority", paced queue) are kept in a list so that
    // freeing their target can mark them; all three under that list's mutex.
    int16_t d_unbound;       // 1 while in the list of unbound calls
    int16_t d_dropped;       // 1 once the target was freed: the call is skipped
    struct _defer *d_unbound_prev;  // neighbours in the list of unbound calls
    struct _defer *d_unbound_next;
};
typedef struct _defer t_defer;

// A scheduled call ("_schedule").
struct _schedule {
    t_messlist *s_messlist;  // tiny header: method-list pointer
    uint32_t s_magic;        // tiny header: OBJ_MAGIC while alive
    t_object *s_target;      // the object called; not owned (it owns the clock)
    t_symbol *s_sym;         // the selector handed to s_fn
    method s_fn;             // called as (target, selector, count, atoms), or null
    int16_t s_argc;          // atoms in s_argv
    t_atom *s_argv;          // copy of the atoms, or null; owned
    t_clock *s_clock;        // its clock, whose argument is this record; owned
};
typedef struct _schedule t_schedule;

KRO_EXTERN_C_BEGIN

// Runs a deferred call (a queue element's function: the argument is the
// record) and frees the record. Main thread.
void defer_exec(t_defer *x);
// Free function of "_defer": frees the atom copy and the queue element.
void defer_free(t_defer *x);
// The clock functions of the scheduled calls: make the call (or hand it to
// defer) and free the record.
void schedule_exec(t_schedule *x);
void schedule_execdefer(t_schedule *x);
// Free function of "_schedule": frees the atom copy and the clock.
void schedule_free(t_schedule *x);
// Frees a scheduled call whose target is being freed (the clock purge); the
// argument is the clock's argument, checked to be a live record.
void schedule_purgefree(void *record);

KRO_EXTERN_C_END

// Marks every unbound deferred call aimed at x as dropped (defer.cpp; called
// by sched_purgeqelems for every object freed).
void defer_dropunbound(t_object *x);
