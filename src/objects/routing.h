// routing.h - the routing objects: "gate", "switch", "route", "messfilt",
// "select" (also "sel") and "grab".
//
// gate passes what reaches its right inlet to one chosen outlet or to none;
// switch passes what reaches one chosen data inlet to its outlet; both route
// by re-pointing a pass-through inlet, so a message through them costs one
// inlet delivery. route and messfilt send a message out of the outlet of each
// argument it matches, with the matched part taken off; select bangs the
// outlet of the first argument a number or symbol equals; grab sends a
// message to another object and collects its replies through its own
// outlets. Each class is built on its first instance (box_obj_new) and kept;
// the creators are entries of the built-in class registry (kro/builtins.h).
//
// The objects run on whichever thread delivers their message and take no
// lock; the creators run on the main thread.
#pragma once

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* ==== Creators (registry entries) ============================================ */
/* Each returns the new object (caller owns it), or null when memory runs out.
 * The list creators get the name they were reached by, the count and the
 * atoms (not owned). */

/* outlets: 1..100 (clamped); state: the outlet first open (0 none; clamped). */
void *gate_new(kro_int outlets, kro_int state);
/* inlets: data inlets 2..100 (clamped); state: the data inlet first open. */
void *switch_new(kro_int inlets, kro_int state);
void *route_new(t_symbol *s, kro_int ac, t_atom *av);
/* The "messfilt" creator: at most 10 arguments are used. */
void *symroute_new(t_symbol *s, kro_int ac, t_atom *av);
/* "select" and "sel": one long (or none, or a "#" placeholder) makes the
 * single-value form with a right inlet; anything else the multi-value form. */
void *select_new(t_symbol *s, kro_int ac, t_atom *av);
/* outlets: result outlets (0 counts as 1, negative none, at most 32767);
 * name: the empty symbol for a grab that reaches its object through a
 * connecting outlet. */
void *grab_new(kro_int outlets, t_symbol *name);

KRO_EXTERN_C_END
