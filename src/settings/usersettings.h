// usersettings.h - the user's own values of the preferences that a
// document's automatic work changed (kernel/workorigin.h).
//
// A document may set a preference as it loads (its refresh rate, overdrive):
// the change holds for the session, but the preferences file keeps the value
// the user had before the first such change. A later change by the user
// replaces it and is saved as usual.
#pragma once

#include "kro/object.h"

// Called before the preference key of the "kro" object changes. During a
// document's automatic work the value it has now is kept as the user's,
// unless one is kept already; otherwise the change is the user's and the
// kept value is dropped. Any thread.
void preferences_changing(t_symbol *key);

// The user's value kept for key: true, with a copy in *ac/*av that the caller
// frees with sysmem_freeptr; false (nothing allocated) when none is kept.
bool preferences_usersvalue(t_symbol *key, kro_int *ac, t_atom **av);

// Makes every later setting of attr by name (a message, the preferences
// window, preferences_set...) call preferences_changing first, when its owner
// is the "kro" object.
void preferences_watch(t_object *attr);

// Tests: drops every kept value.
void preferences_forgetusersvalues(void);
