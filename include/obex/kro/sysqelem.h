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

KRO_EXTERN_C_END

#endif /* KRO_SYSQELEM_H */
