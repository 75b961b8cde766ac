// itm_internal.h - what the transport's files share: the event lists and
// their order, the cursors, and the future time of a position.
#pragma once

#include <vector>

#include "kro/itm.h"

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
