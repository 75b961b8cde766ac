// sysdateformat_internal.h - the calls of kro/sysdateformat.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/sysdateformat.h"

KRO_EXTERN_C_BEGIN

/* Between a record and a calendar date: seconds and milliseconds become one
 * fractional second, and back (truncated, millisecond 0). */
void sysdateformat_datetimetogregorian(const t_datetime *d, t_gregoriandate *g);
void sysdateformat_gregoriantodatetime(const t_gregoriandate *g, t_datetime *d);
/* The clock that "now" is read from (seconds since 1970, UTC); null restores
 * the system clock. For tests. */
void sysdateformat_setclock(time_t (*now)(void));

KRO_EXTERN_C_END
