// wintimer.h - the scheduler's timer and clock on Windows: a periodic
// multimedia timer with the system timer resolution raised to 1 ms, and the
// performance counter as the clock.
//
// Logical time follows the real clock: every firing sets the scheduler's
// timer time (g_timer_current_time) to the time since the timer first
// started. A generation count, raised at every stop, makes a late firing of a
// killed timer change nothing. Start, stop and the interval are main-thread
// calls; the firing runs on the timer service's thread.
//
// The timer parks while it has nothing to do: after each firing it asks the
// idle function (wintimer_setidle) how long until it has work. Work within
// two periods keeps the periodic timer; work later arms a one-shot timer due
// two periods before it (at most a minute; that firing looks again); no work
// arms none. wintimer_wake (work came: a clock set, overdrive switched on)
// arms the periodic timer again. Parked, the timer time is not kept: the
// scheduler reads the clock itself.
#pragma once

#include <cstdint>

// The clock (ms): the performance counter, or timeGetTime when the system
// has none (asked again on the next call).
double wintimer_gettime(void);
// The clock reading taken at the first start (0 until then; never reset).
double wintimer_basetime(void);
// wintimer_gettime minus the base time: the scheduler clock.
double wintimer_elapsed(void);

// Starts the timer unless one is armed: an increment of 0 becomes 1 ms, the
// resolution goes to 1 ms, the base time is taken on the first start, then
// wintimer_setinterval arms the timer.
void wintimer_start(void);
// Re-arms the timer when the increment differs from the armed interval: the
// period is the increment cut to whole milliseconds (at least 1).
void wintimer_setinterval(void);
// One firing (timer service's thread; tests call it directly). A user value
// other than the current generation returns at once; otherwise the timer
// time becomes the scheduler clock, the scheduler is polled when overdrive
// is on and no poll runs, and the timer parks or goes on (a changed
// increment re-arms it).
void wintimer_callback(unsigned int id, unsigned int message, uintptr_t user, uintptr_t, uintptr_t);
// Kills the timer, lowers the resolution again, raises the generation.
void wintimer_stop(void);
// Installs what a firing asks: idle(timer time) -> ms until the timer has
// work, or -1 for none. Null (the default) never parks. Any thread.
void wintimer_setidle(double (*idle)(double now));
// True while the timer is parked. Any thread.
bool wintimer_parked(void);
// Work came: a parked timer arms its periodic timer again. Any thread; cheap
// while the timer is not parked; never call it from inside the idle function.
void wintimer_wake(void);

// Observers for tests: the armed timer id (0: none), the interval it was
// armed with (ms, 0: none), its period in whole ms, and the generation.
unsigned int wintimer_timerid(void);
double wintimer_armedinterval(void);
unsigned int wintimer_period(void);
unsigned int wintimer_generation(void);
