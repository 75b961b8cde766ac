/*
 * systimer.h - the scheduler's timer, the real clock and the system time.
 *
 * The timer is a periodic task on its own thread (the timer thread) that
 * advances the timer time by one increment per firing, re-synchronising it
 * with the real clock whenever the two are more than one increment apart,
 * and, with overdrive on, polls the scheduler itself. The scheduler copies the
 * timer time into the global logical time at each poll (sched.h). An audio
 * engine that has taken the scheduler over drives it through the
 * take-action function instead.
 *
 * The real clock (systimer_gettime) is CLOCK_MONOTONIC in milliseconds since
 * its base, taken once on first use. The system time services give a 1/60 s
 * tick count and local dates counted in seconds since 1 January 1904.
 */
#ifndef KRO_SYSTIMER_H
#define KRO_SYSTIMER_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* A local date and time; every field a "long" of the interface. */
typedef struct _datetime {
    kro_int year;         /* e.g. 2024 */
    kro_int month;        /* 1 .. 12 */
    kro_int day;          /* 1 .. 31 */
    kro_int hour;         /* 0 .. 23 */
    kro_int minute;       /* 0 .. 59 */
    kro_int second;       /* 0 .. 59 */
    kro_int millisecond;  /* 0 in every record this module fills; ignored when read */
} t_datetime;

/* ==== Exported ============================================================ */

/* The real clock: milliseconds since its base (CLOCK_MONOTONIC). Any thread. */
double systimer_gettime(void);
/* Sets the timer's in-interrupt flag g_timer_in_isr -> its previous value. */
kro_int isr_set(kro_int v);
/* Sets the plug-ins' interrupt flag inISR -> its previous value. */
kro_int inisr_set(kro_int v);

/* The tick count: sixtieths of a second since the system started (wraps at 32 bits). */
uint32_t systime_ticks(void);
/* systime_ticks times 16.666666666666668, truncated: milliseconds since the
 * system started in steps of 1/60 s (wraps at 32 bits). */
kro_int systime_ms(void);
/* Fills d with the current local date and time, millisecond 0. Null is ignored. */
void systime_datetime(t_datetime *d);
/* The current local time in seconds since 1 January 1904 (wraps at 32 bits). */
uint32_t systime_seconds(void);
/* Fills d with the date of secs (seconds since 1 January 1904), millisecond 0.
 * Null is ignored. */
void systime_secondstodate(uint32_t secs, t_datetime *d);
/* The seconds since 1 January 1904 of the first six fields of d (the
 * millisecond is ignored; fields out of range carry over, as 13/2024 is
 * 1/2025); 0 for null. */
uint32_t systime_datetoseconds(const t_datetime *d);

KRO_EXTERN_C_END

#endif /* KRO_SYSTIMER_H */
