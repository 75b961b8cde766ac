// critical_internal.h - the calls of kro/critical.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/critical.h"

KRO_EXTERN_C_BEGIN

/* Diagnostic counters of region entries and exits, counted apart for
 * interrupt level (the timer thread polling with overdrive on) and event
 * level. Nothing in the program calls them. */
void critical_debug_enter(void);
void critical_debug_exit(void);
/* Posts "i-ent %ld i-ex %ld" and "e-ent %ld e-ex %ld" with the counters. */
void critical_print(void);

/* How many region entries the calling thread holds now. */
kro_int critical_helddepth(void);
/* Leaves, newest first, the regions that the calling thread entered after
 * critical_helddepth() returned `depth`. Used when a stack overflow abandons
 * the work that entered them. */
void critical_releaseabove(kro_int depth);

KRO_EXTERN_C_END
