/*
 * sysqelem.h - the paced system queue: main-thread work that only needs to
 * happen at screen speed.
 *
 * Each element is an object of the "nobox" class "sysqelem" holding a
 * function and an argument. Any thread may set an element; an element set
 * several times between runs is queued once. The idle tick runs the queue
 * (sysqelem_dequeue), but at most once per flush interval g_kro_flushrate
 * and at most 10 elements per run, so refresh requests cost the main thread
 * at most 10 calls every 33.333333 ms however many arrive. Elements are made
 * by name: object_new(nobox, "sysqelem", argument, function, 0, 0).
 */
#ifndef KRO_SYSQELEM_H
#define KRO_SYSQELEM_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

typedef struct _sysqelem t_sysqelem;

/* The flush interval in ms (33.333333); the "refreshrate" preference sets
 * it. Main thread. */
extern double g_kro_flushrate;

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

#endif /* KRO_SYSQELEM_H */
