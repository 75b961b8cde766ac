// itm_internal.h - what the transport's files share: the event lists and
// their order, the cursors, and the future time of a position.
#pragma once

#include <vector>

#include "kro/itm.h"
// Calls of kro/itm.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* The class free method: drops it from the table and frees what it owns. */
void itm_free(t_itm *x);

/* The class free method: unsets. */
void itmclock_free(t_itmclock *e);

kro_int itm_validunit(t_symbol *unit);

void itm_tick(t_itm *x);
void itm_permtick(t_itm *x);

void itm_permpoke(t_itm *x, double ticks);
void itm_repoke(t_itm *x);
/* The default clock source (made when needed). */
void itm_clocksource_setdefault(t_symbol *name);
/* Does nothing; 0 (the audio engine's per-vector hook). */
kro_int itm_process(t_itm *x);
/* Synchronises. */
void itm_update(t_itm *x);
/* Pause (0) or resume (non-zero) whatever the source. */
void itm_updatestate(t_itm *x, kro_int flag);
/* Moves the time-signature origin for a seek from oldticks to newticks. */
void itm_settimesigorigin(t_itm *x, double oldticks, double newticks);
/* Refreshes a sync record from its transport. */
void itm_syncproc(t_psy *p);
/* The note-value map (name <-> ticks at 480 per quarter note), made once. */
struct _quickmap *itm_notevalues(void);

KRO_EXTERN_C_END

// Makes the class "itmclock" once (itm_initclass).
void itmclock_initclass(void);
// A new list of events (it refers to them, never frees them), or null.
t_linklist *itm_eventlist_new(void);
// The order of every event list: 1 when a is due before b (equal times keep
// their order of installation).
kro_int itmclock_before(void *a, void *b);
// The events of a list, in order.
std::vector<t_itmclock *> itm_events_of(t_linklist *list);
// Every cursor must be searched again (an event left or moved).
void itm_updateeventlists(t_itm *x);
// Lets every permanent event's time object compute its position again.
void itm_recompute_permanent(t_itm *x);
// Every event installed on x forgets it (x is being freed).
void itm_forget_events(t_itm *x);
// The logical time (ms) at which x's position reaches ticks, at the current tempo.
double itm_futurems(t_itm *x, double ticks);
