// tick_internal.h - the idle tick's sleep: how long the event timer may wait
// before the next tick, and the wake-up when work comes meanwhile.
//
// After each tick the event timer asks tick_sleep how long it may wait. While
// the tick has work (a queue element, a clock due within the period, a MIDI
// packet, the debugger holding a message) the answer is the period, as for a
// plain periodic timer. Otherwise the tick sleeps: until the work it knows of
// is due (the next clock, the paced queue's next run) or, with none, until
// woken. Whatever makes work for it (setting a queue element or a clock, a
// MIDI packet, a paced element) calls tick_wake, which hands the wake-up to
// the event timer through the waker it installed.
//
// The ticks that a sleep skips still count: the serial number and the event
// number are advanced by them, and the logical time is taken from the timer,
// either when the tick runs again or when main-thread code reads one of them
// during the sleep (tick_catchup), which also ends the sleep. So code sees
// the same values as if the tick had run every period, and the logical time
// stays put between ticks as before.
#pragma once

#include "kro/tick.h"

// Calls of kro/tick.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* One tick (main thread). A tick started from inside a tick (a nested main
 * loop) returns at once and counts nothing. While the message debugger holds
 * a message the tick leaves the logical time, the low-priority queue and the
 * poll alone and polls the debugger's auto-step instead. */
void kro_tick(void);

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

// After a tick, with the event timer's period (ms) -> the ms it may wait
// before the next tick: the period while the tick has work; a longer wait,
// or -1 for none at all, puts the tick to sleep until then or until
// tick_wake. Main thread.
double tick_sleep(double period);
// The event timer's tick begins: the sleep is over and the ticks it skipped
// are credited. Main thread, before kro_tick.
void tick_resume(void);
// Installs the function that brings a sleeping tick back (the event timer's;
// called on any thread, once per sleep at most); null removes it and waits for
// a call under way. Main thread.
void tick_setwaker(void (*waker)(void));
// Work for the tick came: a sleeping tick wakes. Any thread; cheap while the
// tick is awake; never call it holding a lock the waker might need.
void tick_wake(void);
// True while the tick sleeps. Any thread.
bool tick_asleep(void);
// On the main thread during a sleep: credits the ticks skipped so far (serial
// number, event number, logical time with overdrive off) and wakes the tick.
// Elsewhere, or with the tick awake, nothing.
void tick_catchup(void);
// Whether any work waits, now or later: a queue element, a wanted poll, an
// element of the paced queue, a clock set on the global scheduler for any
// time (but those marked background: a named clock's tick with nothing set
// on it, a file watcher's poll), or a MIDI packet not yet handed on
// (overdrive on or off). Main thread.
bool tick_workpending(void);
