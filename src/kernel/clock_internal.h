// clock_internal.h - the calls of kro/clock.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/clock.h"

KRO_EXTERN_C_BEGIN

/* The same with a double. */
void clock_fset(t_clock *x, double time);

/* Unsets and frees the clock (freeobject). Takes ownership. */
void clock_free(t_clock *x);

/* The common body of the setters: sorts the clock at time + offset in its
 * scheduler's queue (after clocks of an equal due time), nominal time = time. */
void clock_insert(t_clock *x, double time);
void clock_insert2(t_clock *x, double time, double offset);
/* Calls the clock's function with its argument. */
void clock_execute(t_clock *x);
/* Stores the owner (not owned) and marks the owner's class for purging;
 * freeing the owner then removes the clock from the global queue. Reached by
 * plug-ins through the symbol "clock_setowner". */
void clock_setowner(t_clock *x, t_object *owner);
/* Sets the purge flag (CLASS_FLAG_PURGE) of x's class. Null: nothing; not
 * an object: the error "trying to set purgebit on non object". */
void sched_purge_set(t_object *x);
/* x's class flags AND CLASS_FLAG_PURGE; 0 for null; for a non-object the
 * error "trying to get purgebit on non object" and 0. */
kro_int sched_purge_get(t_object *x);
/* Called by freeobject for every object: when its class carries the purge
 * flag, every clock of the global queue that x owns is unlinked, and a
 * scheduled call riding on such a clock is freed with it. */
void sched_purgeclocks(t_object *x);

KRO_EXTERN_C_END
