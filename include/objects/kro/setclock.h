/*
 * setclock.h - named clocks: the "setclock" object's interface for other
 * objects, the kernel's clocks and externals.
 *
 * A setclock is an object bound to a name that keeps its own time and a
 * queue of clocks set through it, sorted by due time in its own time (equal
 * times in the order they were set). A clock queued on one carries the
 * setclock in its state; the kernel's clock_unset hands such a clock here.
 * Every function takes the object bound to the setclock's name, or null for
 * the scheduler; anything that is not a live setclock counts as null.
 *
 * Threads: where the scheduler runs clocks (the timer thread in overdrive,
 * else the main thread) and in message handlers. Queue edits hold
 * g_clock_critical with the lock-out flag raised, as the kernel's do.
 */
#ifndef KRO_SETCLOCK_H
#define KRO_SETCLOCK_H

#include "kro/clock.h"

KRO_EXTERN_C_BEGIN

/* ==== Named clocks (exported) ============================================ */

/* Sets the clock ms after the setclock's current time (null: clock_fdelay).
 * The clock leaves wherever it was set first. */
void setclock_fdelay(void *sc, t_clock *x, double ms);
/* The same with whole milliseconds. */
void setclock_delay(void *sc, t_clock *x, kro_int ms);
/* Takes the clock off sc's queue when it is queued there; with null (or a
 * clock set elsewhere) the scheduler's clock_unset when the clock is set on
 * the scheduler; otherwise nothing. */
void setclock_unset(void *sc, t_clock *x);
/* The setclock's time: its current time in the modes pass, add and mul, the
 * external time in ext, the external timecode time in smpte, the scheduler's
 * logical time for null and every other mode. gettime truncates. */
double setclock_fgettime(void *sc);
void setclock_getftime(void *sc, double *time);
kro_int setclock_gettime(void *sc);

KRO_EXTERN_C_END

#endif /* KRO_SETCLOCK_H */
