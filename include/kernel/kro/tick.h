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

/* Runs kro_tick (exported idle entry for plug-ins). Main thread. */
void milf_idle(void);

KRO_EXTERN_C_END

#endif /* KRO_TICK_H */
