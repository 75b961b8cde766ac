/*
 * tick.h - the idle tick: the main thread's periodic share of the kernel's
 * work (logical time, the low-priority queue, the paced system queue, the
 * heaps' spare blocks and, with overdrive off, the scheduler poll).
 *
 * The shell's event timer calls kro_tick every "eventinterval" ms on the
 * main thread; plug-ins that run their own loops call milf_idle.
 */
#ifndef KRO_TICK_H
#define KRO_TICK_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* One tick (main thread). A tick started from inside a tick (a nested main
 * loop) returns at once and counts nothing. While the message debugger holds
 * a message the tick leaves the logical time, the low-priority queue and the
 * poll alone and polls the debugger's auto-step instead. */
void kro_tick(void);
/* Runs kro_tick (exported idle entry for plug-ins). Main thread. */
void milf_idle(void);

KRO_EXTERN_C_END

#endif /* KRO_TICK_H */
