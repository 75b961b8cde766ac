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

/* The event timer that drives kro_tick, kept by the "kroapplication" object
 * x (the thing of the symbol "kroapplication"; not owned). Main thread.
 *
 * kroapplication_setupeventtimer removes x's timer when there is one and
 * installs a repeating one on the main event loop: its first call comes after
 * 1 ms, then every "eventinterval" ms of the object bound to "kro" (at least
 * 1 ms; 2 ms while no "kro" object exists). A null x does nothing.
 * kroapplication_destroyeventtimer removes x's timer (null x or no timer:
 * nothing). kroapplication_eventtimerperiod gives the period in ms of x's
 * timer, or 0 when it has none. Called on another thread, the set-up is
 * handed to the main thread and done there (while x is still the bound
 * instance). */
void kroapplication_setupeventtimer(t_object *x);
void kroapplication_destroyeventtimer(t_object *x);
kro_int kroapplication_eventtimerperiod(t_object *x);

KRO_EXTERN_C_END

#endif /* KRO_TICK_H */
