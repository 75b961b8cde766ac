/*
 * clockhooks.h - clock sources other than the scheduler: the named clocks
 * (the "setclock" objects), each with a time and a queue of clocks of its
 * own. A clock queued on one carries the named clock in its state; the
 * kernel's clock_unset and the "time" objects hand such clocks here.
 *
 * The "setclock" class fills kro_clockhooks when it is built (the objects
 * room); until then no named clock exists, so no clock is queued on one and
 * the kernel schedules on itself alone.
 */
#ifndef KRO_KERNEL_CLOCKHOOKS_H
#define KRO_KERNEL_CLOCKHOOKS_H

#include "kernel/upcall.h"
#include "kro/clock.h"

struct t_clockhooks {
    /* Sets the clock ms after the named clock's current time (null: the
     * scheduler's clock_fdelay). */
    void (*setclock_fdelay)(void *sc, t_clock *x, double ms);
    /* Takes the clock off the named clock's queue, or off the scheduler's. */
    void (*setclock_unset)(void *sc, t_clock *x);
};

extern t_clockhooks kro_clockhooks;

#endif
