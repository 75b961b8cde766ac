// patcherfind.h - the patcher view as the find bar's master: the find
// messages of "patcherview", the search its queue element runs, and the
// menu of subpatchers that hold matches. Main thread only.
#pragma once

#include "kro/jpatcherview.h"

// Adds the find messages to the class "patcherview".
void patcherview_find_addmethods(t_class *c);
// The search (the view's queue element): fills the view's results and the bar's labels.
void patcherview_findqfn(t_patcherview *v);
// Opens the find bar (the master asked first when the view is locked), and
// the next and previous match.
void patcherview_find(t_patcherview *v);
void patcherview_findnext(t_patcherview *v);
void patcherview_findprev(t_patcherview *v);
// Frees the view's results.
void patcherview_findclear(t_patcherview *v);

// The subpatcher menu: the item texts at the screen point -> the index
// chosen, or -1. The default pops a menu up; tests install their own (null
// restores it).
typedef kro_int (*t_patcherview_findchooser)(kro_int count, const char *const *items, double x, double y);
void patcherview_setfindchooser(t_patcherview_findchooser fn);
