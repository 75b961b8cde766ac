// searchentryview.h - the editable field of a "searchentry" box in a patcher
// view: a one-line text editor over the box that hands its text to the box as
// "entertext" when Return is pressed. Main thread only.
#pragma once

#include "kro/kro_types.h"

/* Puts a field over box in view (the view's component for the box holds it
 * and deletes it with itself); nothing for a view that shows no components. */
void searchentry_makefield(t_object *box, t_object *view, t_symbol *prompt);
/* Gives the keyboard focus to the box's field in view, now when its window
 * has the focus, else when the window first takes it. */
void searchentry_focusfield(t_object *box, t_object *view);
