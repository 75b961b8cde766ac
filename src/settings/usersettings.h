// usersettings.h - the user's own values of the settings that a document's
// automatic work changed (kernel/workorigin.h): the preferences of the "kro"
// object and the object defaults.
//
// A document may set a preference as it loads (its refresh rate, overdrive):
// the change holds for the session, but the file written at quit keeps the
// value the user had before the first such change. A later change by the
// user replaces it and is saved as usual.
#pragma once

#include "kro/object.h"

// Called before owner's saved attribute key changes (to ac/av when known).
// During a document's automatic work the value it has now is kept as the
// user's, unless one is kept already, and ac/av noted as the value the work
// left; otherwise the change is the user's and the kept value is dropped.
// Any thread.
void settings_changing(t_object *owner, t_symbol *key, kro_int ac = 0, const t_atom *av = nullptr);
// The same for the preference key of the "kro" object.
void preferences_changing(t_symbol *key);

// The user's value kept for owner's key, whose value is nowac/nowav: true,
// with a copy in *ac/*av that the caller frees with sysmem_freeptr; false
// (nothing allocated) when none is kept, or when the value is no longer the
// one the document's work left (the user moved a window it placed, say).
bool settings_usersvalue(t_object *owner, t_symbol *key, kro_int nowac, const t_atom *nowav, kro_int *ac,
                         t_atom **av);

// Makes every later setting of attr by name (a message, the preferences
// window, preferences_set...) call preferences_changing first, when its owner
// is the "kro" object.
void preferences_watch(t_object *attr);

// Tests: drops every kept value.
void settings_forgetusersvalues(void);
