// jbpatcherdrop.h - drag and drop onto an embedded-patcher box: a dragged
// patcher (or help file) replaces the box's patcher. Main thread only.
#pragma once

#include "kro/object.h"

// "acceptsdrag_unlocked" (drag, view): offers "drag_replace" ("Set Patcher")
// for a drag of the role "patcher" or "helpfile" -> 1; else 0.
kro_int jbpatcher_acceptsdrag_unlocked(t_object *x, t_object *drag, t_object *view);
// "drag_replace" (drag, item): sets "name" to the item's text through the
// parent's controller, in the transaction "dragpatcher".
void jbpatcher_drag_replace(t_object *x, t_object *drag, kro_int item);
// Adds both messages to the class.
void jbpatcher_adddropmethods(t_class *c);
