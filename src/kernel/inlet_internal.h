// inlet_internal.h - the calls of kro/inlet.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/inlet.h"

KRO_EXTERN_C_BEGIN

/*
 * A new inlet of owner delivering to dest, linked first in the owner's inlet
 * list (not linked for a null owner). type: the declared message type, or
 * null for any message. selector: the dest method cached for declared
 * messages (getfn, with "doesn't understand" when dest lacks it), or null.
 * When the owner's first record carries the owner's extension table, the
 * table moves to the new record (a placeholder "obex_container" record is
 * freed then). Null when memory runs out. The owner frees it.
 */
t_inlet *c_inlet_new(t_object *owner, t_object *dest, t_symbol *type, t_symbol *selector);

/* Free function of inlet records: disconnects every connection arriving at
 * the inlet, frees the extension table it carries, then unlinks it from its
 * owner (the bug line "inlet: %s: didn't find it" when it is not there).
 * Does not free x itself (freeobject does). */
void inlet_free(t_inlet *x);

/* Records x as the feeding inlet of its destination, which must be an outlet. */
void inlet_chain(t_inlet *x);
/* Marks the inlet exclusive (flag 0x04; the kernel does not read it). */
void inlet_exclusive(t_inlet *x);
/* The class of inlet records (made on first use). Not owned. */
t_class *inlet_getclass(void);

void *inlet_bang(t_inlet *x);
void *inlet_int(t_inlet *x, kro_int n);
void *inlet_float(t_inlet *x, double f);
void *inlet_fixfix(t_inlet *x, kro_int a, kro_int b);
void *inlet_list(t_inlet *x, t_symbol *s, kro_int ac, t_atom *av);
void *inlet_anything(t_inlet *x, t_symbol *s, kro_int ac, t_atom *av);
/* 0 when an outlet of that type may connect here: the inlet is undeclared,
 * or the types are equal, or "int" meets "float" either way, or a "list"
 * outlet meets an "int" or "float" inlet; else 1. */
kro_int inlet_checkin(t_inlet *x, t_symbol *type);

/* The index of x in its owner's list from 0 (the first record gives 0); 0
 * for anything that is not an inlet record. */
kro_int inlet_ordinal(t_inlet *x);
/* Posts "inlet:" with the class name of each connected source's owner. */
void inlet_print(t_inlet *x);

KRO_EXTERN_C_END
