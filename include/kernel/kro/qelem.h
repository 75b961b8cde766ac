/*
 * qelem.h - the low-priority queue, deferred calls and scheduled calls.
 *
 * The low-priority queue is a FIFO of queue elements that the idle tick runs
 * on the main thread, at most the queue throttle (10) of them per run. An
 * element is a plain record carrying its own link, so setting it allocates
 * nothing; it sits in the queue exactly while its queued flag is set, and at
 * most once. Any thread may set, front or unset elements.
 *
 * On top of it: deferred calls (defer and its variants) copy a call of
 * function(target, selector, count, atoms) and make it later from the queue,
 * or at once when that is safe; scheduled calls (schedule and its variants)
 * make the same call when a clock fires. A deferred or scheduled call bound
 * to its target is dropped, and its record freed, when the target is freed
 * first. Calls made with the selector "idlepriority", and calls through the
 * paced queue (defer_sys_low), are not bound to their target: they stay
 * queued when it is freed, and then run without calling anything.
 *
 * An idle queue of the same shape exists for old code; every operation named
 * for it works on the main queue, so it stays empty.
 */
#ifndef KRO_QELEM_H
#define KRO_QELEM_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

typedef struct qelem t_qelem;

/* ==== Queue elements (exported) =========================================== */

/* A new idle element that will call fn(arg) (arg not owned); null when
 * memory runs out. The first call also empties the queue and binds
 * qelem_setowner to "qelem_setowner". Free it with qelem_free. */
t_qelem *qelem_new(void *arg, method fn);
/* Appends the element at the tail unless it is queued already (then it
 * keeps its place). */
void qelem_set(t_qelem *q);
/* Puts the element at the head; a queued element moves there. */
void qelem_front(t_qelem *q);
/* Takes the element out of the queue when it is queued. */
void qelem_unset(t_qelem *q);
/* Unsets and frees the element. Takes ownership. */
void qelem_free(t_qelem *q);

/* The same four for the idle queue (they act on the main queue). */
void qelem_idleset(t_qelem *q);
void qelem_idlefront(t_qelem *q);
void qelem_idleunset(t_qelem *q);
void qelem_idlefree(t_qelem *q);

/* ==== Running the queue ==================================================== */

/* The same for the idle queue (which stays empty). */
void sched_idledequeue(void);

/* ==== Deferred calls (exported) ============================================ */
/* Each copies the atoms and returns the deferred-call record, or null when
 * the call was made at once (or could not be queued). The function is called
 * as fn(target, selector, count, atoms) and is skipped when the target is
 * neither null nor a live object. */

/* Calls at once on the calling thread, unless the timer's in-interrupt flag
 * or inISR is set and the caller is not the main thread: then, and whenever
 * fn is null, the call is queued at the head. */
void *defer(void *ob, method fn, t_symbol *s, int16_t ac, t_atom *av);
/* Always queued at the tail. */
void *defer_low(void *ob, method fn, t_symbol *s, int16_t ac, t_atom *av);
/* defer_low at interrupt level (in-interrupt flag or inISR), else defer. */
void *defer_medium(void *ob, method fn, t_symbol *s, int16_t ac, t_atom *av);
/* Always queued at the head. */
void *defer_front(void *ob, method fn, t_symbol *s, int16_t ac, t_atom *av);
/* Always put in the paced system queue (sysqelem.h). */
void *defer_sys_low(void *ob, method fn, t_symbol *s, int16_t ac, t_atom *av);

/* ==== Scheduled calls (exported) =========================================== */
/* Each copies the atoms, makes a clock on the current scheduler owned by the
 * target and returns the scheduled-call record (null when memory runs out).
 * A time already past counts as now. */

/* At the absolute logical time (ms). */
void *schedule(void *ob, method fn, kro_int time, t_symbol *s, int16_t ac, t_atom *av);
void *schedulef(void *ob, method fn, double time, t_symbol *s, int16_t ac, t_atom *av);
/* After the delay (ms); a negative long delay counts as 0. */
void *schedule_delay(void *ob, method fn, kro_int delay, t_symbol *s, int16_t ac, t_atom *av);
void *schedule_fdelay(void *ob, method fn, double delay, t_symbol *s, int16_t ac, t_atom *av);
/* After the delay, handed to defer when the clock fires. */
void *schedule_defer(void *ob, method fn, kro_int delay, t_symbol *s, int16_t ac, t_atom *av);
void *schedule_fdefer(void *ob, method fn, double delay, t_symbol *s, int16_t ac, t_atom *av);

KRO_EXTERN_C_END

#endif /* KRO_QELEM_H */
