/*
 * sysdateformat.h - reading a date-time text, moving a date from UTC to the
 * system's time zone, and writing it for display in the user's locale, with
 * "Today" and "Yesterday" for recent dates.
 *
 * Records are t_datetime (systimer.h): year, month 1-12, day 1-31, hour,
 * minute, second, millisecond. Local time follows TZ and the C library's
 * zone rules; display formats follow the locale of the environment (LC_ALL,
 * LC_TIME, LANG), never the process's global locale. Any thread.
 */
#ifndef KRO_SYSDATEFORMAT_H
#define KRO_SYSDATEFORMAT_H

#include <time.h>

#include "kro/kro_types.h"
#include "kro/systimer.h"

KRO_EXTERN_C_BEGIN

/* A calendar date with the seconds as one fractional number. */
typedef struct _gregoriandate {
    kro_int year;
    int8_t month;   /* 1 .. 12 */
    int8_t day;     /* 1 .. 31 */
    int8_t hour;    /* 0 .. 23 */
    int8_t minute;  /* 0 .. 59 */
    double second;  /* seconds and milliseconds, 0 <= second < 60 */
} t_gregoriandate;

/* Flag of sysdateformat_formatdatetime: today and yesterday by name. */
#define SYSDATEFORMAT_RELATIVE 0x10

/* ==== Exported ============================================================= */

/* Reads "year-month-day hour:minute:second" into d; fields the text does not
 * supply keep their values; the millisecond becomes 0. Null arguments are
 * ignored. */
void sysdateformat_strftimetodatetime(const char *text, t_datetime *d);
/* Writes d, taken as a UTC time, as local date and time text in the user's
 * locale into at most size bytes (terminated, UTF-8). With flag 0x10 a date
 * of today or yesterday is written as "Today " or "Yesterday " and the time
 * alone. unused is not read. */
void sysdateformat_formatdatetime(const t_datetime *d, kro_int flags, void *unused, char *text, kro_int size);

/* ==== Kernel only ========================================================== */

/* Replaces d, taken as UTC, by the same moment in the system's time zone
 * (the second truncated, the millisecond 0). */
void sysdateformat_adjustfortimezone(t_datetime *d);
/* 1 when d (UTC) falls on today's local date, -1 on yesterday's, else 0. */
kro_int sysdateformat_relative(const t_datetime *d);

KRO_EXTERN_C_END

#endif /* KRO_SYSDATEFORMAT_H */
