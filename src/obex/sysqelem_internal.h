// sysqelem_internal.h - what the idle tick asks of the paced system queue
// when it decides how long it may sleep.
#pragma once

#include "kro/sysqelem.h"

// Calls of kro/sysqelem.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Makes the class "sysqelem" (methods "set" and "unset", code only),
 * registers it in "nobox", and makes the queue and its region. Later calls
 * do nothing. Main thread, at start-up (sched_init). */
void sysqelem_initclass(void);
/* The constructor: an unqueued element that will call fn(arg, element)
 * (arg not owned); p1 and p2 are stored and not used. Null when memory runs
 * out or before sysqelem_initclass. Free with freeobject, which unsets it. */
t_sysqelem *sysqelem_new(void *arg, method fn, void *p1, void *p2);
/* Appends the element at the tail unless it is queued already. Any thread. */
void sysqelem_set(t_sysqelem *x);
/* Takes the element out of the queue: 0, or -1 when it was not queued
 * (nothing changes). Also the class's free function. Any thread. */
kro_int sysqelem_unset(t_sysqelem *x);
/* The paced run (main thread, every tick): nothing until more than the flush
 * interval has passed on the real clock since the last run; then up to 10
 * of the elements queued when the run starts, head first, each taken out of
 * the queue before its function runs. The function may free its element, or
 * set it again: it then waits at the tail for a later run. */
void sysqelem_dequeue(void);

KRO_EXTERN_C_END

// Ms on the real clock until the paced queue's next run may start: 0 when it
// may run now, -1 when the queue is empty. Main thread.
double sysqelem_wait(void);
