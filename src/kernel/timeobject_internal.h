// timeobject_internal.h - the calls of kro/timeobject.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/timeobject.h"

KRO_EXTERN_C_BEGIN

/* Sets up "time" and "itm_interface", once (itm_initclass calls it). */
void time_initclass(void);

/* Sends the owner "timeupdate". */
void time_update(t_time *x);
/* Computes the ticks again from the remembered bars, beats and units
 * (TIME_FLAGS_BBUSOURCE), then rewrites the listened attribute or
 * reschedules a permanent value. */
void time_updatetimesignature(t_time *x);

KRO_EXTERN_C_END
