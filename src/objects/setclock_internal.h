// setclock_internal.h - the calls of kro/setclock.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/setclock.h"

KRO_EXTERN_C_BEGIN

/* The kernel's external time and external timecode time (ms, 0 at start),
 * read by the ext and smpte modes. Nothing in the system sets them; drivers
 * and tests do. Any thread. */
void setclock_setexternaltime(double ms);
void setclock_setexternalsmpte(double ms);

KRO_EXTERN_C_END
