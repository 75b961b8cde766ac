// systimer_internal.h - the kernel's side of the scheduler timer: the timer
// time and increment, the task routine, and the clock source that tests
// inject.
//
// Every module that reads the real clock goes through systimer_gettime, so a
// test that installs a clock source with systimer_setclocksource controls
// time for all of them at once.
#pragma once

#include <atomic>

#include "kro/systimer.h"
// Calls of kro/systimer.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Starts the timer task when it is not running: the timer time becomes 0, the
 * increment becomes 1 when it was never set, and the timer thread fires at
 * once and then every increment (whole milliseconds). */
void systimer_start(void);
/* Stops the timer task when it runs; returns once the timer thread has
 * ended (at once when called from the timer thread itself). */
void systimer_stop(void);
/* 1 while the timer task is installed, else 0. */
kro_int systimer_started(void);
/* Sets the timer time (ms); the timer goes on counting from there. Any thread. */
void systimer_settime(double t);
/* Sets the timer time to 0. Any thread. */
void systimer_reset(void);
/* Sets the increment: the larger of ms and the smallest increment, 1.0 ms. */
void systimer_setinterval(double ms);
/* The timer task's poll: with overdrive on, tries the global timer region and
 * polls the scheduler inside it with the in-interrupt flag raised; skips the
 * poll when the region is busy. Timer thread. */
void systimer_pollaction(void);
/* The take-action function of the takeover record: polls the scheduler on
 * the audio engine's thread (overdrive on only); a call made from inside its
 * own poll is folded into one more pass. Engine thread. */
void systimer_takeaction(void);
/* Returns 0; nothing calls it. */
kro_int substack2(void);

KRO_EXTERN_C_END

// The timer time (ms): advanced by the timer thread, copied into the logical
// time by each poll; written by systimer_settime from any thread. While the
// thread is parked this holds the time of its last firing only: read the
// timer time through systimer_time.
extern std::atomic<double> g_timer_current_time;
// The timer period and the step of the timer time (ms): 0 until the timer
// first starts, then at least g_timer_minincrement. Written by the main thread.
extern std::atomic<double> g_timer_increment;
// The smallest increment accepted (ms).
inline constexpr double g_timer_minincrement = 1.0;

// Tests: installs the real clock that systimer_gettime reads (now_ms gives
// milliseconds); null restores CLOCK_MONOTONIC. Any thread; the function must
// be callable from the timer thread too.
void systimer_setclocksource(double (*now_ms)(void));

// systimer_start with the timer time t instead of 0, so that the first firing
// already continues a logical time (a takeover given back, overdrive going
// off during a takeover). When the task runs already, nothing changes.
void systimer_startat(double t);

// The timer time now (ms): g_timer_current_time, with the firings that a
// parked timer thread skipped applied first. Any thread.
double systimer_time(void);
// A parked timer thread wakes and looks again whether it has work (a clock
// was set, a MIDI packet came, overdrive went on). Any thread; cheap when the
// thread is not parked.
void systimer_wake(void);
// True while the timer thread is parked. Any thread.
bool systimer_parked(void);
// The parking of the timer thread, which calls them around its wait (tests
// call them without the thread): systimer_park, after a firing, skips the
// firings from one period on (ms); systimer_unpark applies those skipped up to
// now and ends the parking -> ms to the next firing (0 when not parked).
void systimer_park(double period);
double systimer_unpark(void);

// One firing of the timer task (timer thread; tests call it directly):
// re-synchronises the timer time with the real clock when they are more than
// one increment apart (then *restart is set: the next firing is counted from
// now), polls with overdrive on, and advances the timer time by one
// increment. Returns the time to the next firing in whole milliseconds (>= 1).
kro_int systimer_isr(bool *restart);
