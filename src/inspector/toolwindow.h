// toolwindow.h - the window of a one-of-a-kind tool (the MIDI setup, the
// watchpoints): a controller object owns a locked patcher made for the
// window and is attached to it and to the table box inside it.
//
// Closing the window frees its patcher, which tells the controller: the
// controller remembers the window's rectangle, forgets the patcher and the
// box, and is freed itself once the patcher's freeing is over. Main thread
// only.
#pragma once

#include "kro/kro_types.h"

struct t_toolwindow {
    t_object *patcher;  // the window's patcher, or null; owned
    t_object *viewer;   // the table box, or null; owned by the patcher
};

// The controller's free: detaches owner from the box and the patcher and
// frees the patcher; both are forgotten.
void toolwindow_free(t_object *owner, t_toolwindow *w);

// The controller's "notify". A "free" from the patcher: remember (when given)
// gets the patcher's first view, owner is detached from both, both are
// forgotten, owner is freed later on the main thread, and the answer is true
// (the caller forgets its one controller). A "free" from the box forgets the
// box. Anything else: false, nothing changed.
bool toolwindow_notify(t_object *owner, t_toolwindow *w, t_symbol *msg, void *sender,
                       void (*remember)(t_object *view));
