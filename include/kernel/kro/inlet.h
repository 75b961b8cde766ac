/*
 * inlet.h - inlet records: an object's inlets other than its leftmost one.
 *
 * The leftmost inlet of an object is the object itself. Every further inlet
 * is a record of class "inlet" on the object's inlet list, made from right to
 * left with c_inlet_new (which links the new record first) or from left to
 * right with inlet_append. What arrives at an inlet goes to its destination
 * (normally the owner; a proxy, proxy.h; or any object set with inlet_to):
 * an inlet without declared type passes every message on by name; an inlet
 * declared "int" or "float" converts between the two and calls the method
 * cached at creation; other messages draw an error on the owner.
 *
 * Each inlet keeps a back list of the connections arriving at it, so that
 * freeing the inlet can disconnect them.
 *
 * Threads: like outlets (outlet.h): records change on the main thread, or
 * inside the global timer region while overdrive is on; messages pass on the
 * caller's thread without a lock.
 */
#ifndef KRO_INLET_H
#define KRO_INLET_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

#ifndef KRO_TYPEDEF_T_INLET
#define KRO_TYPEDEF_T_INLET
typedef struct inlet t_inlet;
#endif

/* ==== Making inlets ======================================================== */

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
/* The same, linked last. A placeholder record is replaced (its extension
 * table moves to the new record); a placeholder that is not the only record
 * posts "%s: inlet obex_container should be only inlet, but is not". */
t_inlet *inlet_append(t_object *owner, t_object *dest, t_symbol *type, t_symbol *selector);
/* Free function of inlet records: disconnects every connection arriving at
 * the inlet, frees the extension table it carries, then unlinks it from its
 * owner (the bug line "inlet: %s: didn't find it" when it is not there).
 * Does not free x itself (freeobject does). */
void inlet_free(t_inlet *x);

/* Sets the destination (null: what arrives is dropped). Not owned. */
void inlet_to(t_inlet *x, t_object *dest);
/* Records x as the feeding inlet of its destination, which must be an outlet. */
void inlet_chain(t_inlet *x);
/* Marks the inlet exclusive (flag 0x04; the kernel does not read it). */
void inlet_exclusive(t_inlet *x);
/* The class of inlet records (made on first use). Not owned. */
t_class *inlet_getclass(void);

/* ==== Messages (the methods of class "inlet") ============================== */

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

/* ==== Queries ============================================================== */

/* The inlets x shows: 1 for itself (unless its class has no inlet) plus its
 * inlet records; 0 while its list holds only the extension placeholder. */
kro_int inlet_count(t_object *x);
/* Inlet n of x: x itself for 0, record n for n above 0, null beyond the end
 * or while the list holds only the extension placeholder. Not owned. */
void *inlet_nth(t_object *x, kro_int n);
/* The index of x in its owner's list from 0 (the first record gives 0); 0
 * for anything that is not an inlet record. */
kro_int inlet_ordinal(t_inlet *x);
/* Posts "inlet:" with the class name of each connected source's owner. */
void inlet_print(t_inlet *x);

KRO_EXTERN_C_END

#endif /* KRO_INLET_H */
