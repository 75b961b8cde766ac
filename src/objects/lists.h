// lists.h - the list objects: "pack" (also "list"), "unpack" and "trigger"
// (also "t").
//
// "pack" keeps one typed element per inlet and sends them together; "unpack"
// sends the atoms of a list one per outlet; "trigger" answers every message
// with one message per outlet, converted to the outlet's kind or replaced by
// a constant. Outlets and extra inlets stand in element order from the left;
// whenever several outlets answer one message, the rightmost sends first.
// Each class is built on its first instance (box_obj_new) and kept; the
// creators are entries of the built-in class registry (kro/builtins.h).
//
// The objects run on whichever thread delivers their message and take no
// lock; the creators run on the main thread.
#pragma once

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* ==== Creators (registry entries, list code) ================================= */
/* Each gets the name it was reached by, the count and the atoms (not owned)
 * and returns the new object (caller owns it), or null when memory runs out. */

void *pack_new(t_symbol *s, kro_int ac, t_atom *av);
void *unpack_new(t_symbol *s, kro_int ac, t_atom *av);
void *trigger_new(t_symbol *s, kro_int ac, t_atom *av);

/* ==== Methods called from code =============================================== */

/*
 * The kind of trigger element index as a symbol: "anything" (pass-through),
 * "int" (int constant and "i"), "float" (float constant and "f"), "symbol"
 * (symbol constant and "s"), "list" ("l"), "bang" ("b", and an index beyond
 * the elements). x must be a trigger; result must not be null.
 */
void trigger_formatsym(t_object *x, kro_int index, t_symbol **result);

KRO_EXTERN_C_END
