/*
 * clock.h - clocks: timed callbacks that a scheduler calls when its logical
 * time reaches theirs.
 *
 * A clock is an object of the class "clock" (tiny header, no inlets or
 * outlets) that carries its own queue link, so setting it never allocates.
 * Each scheduler keeps one queue of set clocks in ascending due time; the
 * global scheduler's queue starts at g_sched_clkset, a private scheduler's at
 * its first field. A clock that is set sits in exactly one queue, once; an
 * unset clock sits in none. Every queue edit raises the lock-out flag and
 * holds g_clock_critical (recursive), so a clock's function may set or unset
 * clocks on the same thread. Running the queues is the scheduler's work.
 *
 * Times are logical milliseconds held as doubles. The due time (the queue's
 * sort key) is the nominal time plus an offset; clocks with equal due times
 * run in the order they were set. The record's layout is in
 * src/kernel/sched_records.h.
 *
 * Threads: any thread may make, set, unset and free clocks.
 */
#ifndef KRO_CLOCK_H
#define KRO_CLOCK_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

typedef struct clock t_clock;

/* ==== Clocks (exported) =================================================== */

/* A new unset clock that will call fn(arg) (arg not owned), bound to the
 * private scheduler current now (none: the global scheduler). The first call
 * makes the class "clock" and binds clock_setowner to "clock_setowner". Null
 * when memory runs out. Free it with freeobject (or object_free), which
 * unsets it first. */
t_clock *clock_new(void *arg, method fn);
/* Sets the clock for the absolute logical time (ms); a set clock moves. */
void clock_set(t_clock *x, kro_int time);
/* Sets the clock to sort at time + offset; its nominal time is time. */
void clock_fset2(t_clock *x, double time, double offset);
/* Sets the clock delay ms after the current time of its scheduler; a
 * negative delay counts as 0. */
void clock_delay(t_clock *x, kro_int delay);
/* The same with a double (no lower bound: a past time runs at the next poll). */
void clock_fdelay(t_clock *x, double delay);
/* Sets the clock for (its scheduler's time + delay), sorted at that time +
 * offset. */
void clock_fdelay2(t_clock *x, double delay, double offset);
/* Takes the clock out of whatever queue holds it; nothing when unset. Also
 * the class's free function. */
void clock_unset(t_clock *x);
/* The current time of the current private scheduler, else the global
 * logical time (ms). The C library's clock_gettime(clock, timespec) shares the
 * name, so the symbol is kro_clock_gettime and the name is mapped by its
 * arguments: clock_gettime() is this function, clock_gettime(id, &ts) the C
 * library's (<time.h> may come before or after this header). The binding
 * table keeps the name "clock_gettime". */
double kro_clock_gettime(void);
/* The macro tells the two apart by counting its arguments: none (one empty
 * argument) picks kro_clock_gettime, two pick the C library's; it needs
 * nothing beyond C99 (no __VA_OPT__, never an empty variadic part). */
#define KRO_CLOCK_GETTIME_THIRD(a, b, c, ...) c
#define KRO_CLOCK_GETTIME_PICK(...) KRO_CLOCK_GETTIME_THIRD(__VA_ARGS__, clock_gettime, kro_clock_gettime, )
#define clock_gettime(...) KRO_CLOCK_GETTIME_PICK(__VA_ARGS__)(__VA_ARGS__)
/* Stores the same value in *time (nothing for null). */
void clock_getftime(double *time);

/* Named clocks (setclock_fdelay, setclock_unset, ...) live in kro/setclock.h. */

KRO_EXTERN_C_END

#endif /* KRO_CLOCK_H */
