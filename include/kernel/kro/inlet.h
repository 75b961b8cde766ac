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

/* The same, linked last. A placeholder record is replaced (its extension
 * table moves to the new record); a placeholder that is not the only record
 * posts "%s: inlet obex_container should be only inlet, but is not". */
t_inlet *inlet_append(t_object *owner, t_object *dest, t_symbol *type, t_symbol *selector);

/* Sets the destination (null: what arrives is dropped). Not owned. */
void inlet_to(t_inlet *x, t_object *dest);

/* ==== Queries ============================================================== */

/* The inlets x shows: 1 for itself (unless its class has no inlet) plus its
 * inlet records; 0 while its list holds only the extension placeholder. */
kro_int inlet_count(t_object *x);
/* Inlet n of x: x itself for 0, record n for n above 0, null beyond the end
 * or while the list holds only the extension placeholder. Not owned. */
void *inlet_nth(t_object *x, kro_int n);

KRO_EXTERN_C_END

#endif /* KRO_INLET_H */
