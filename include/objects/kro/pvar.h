/*
 * pvar.h - the "pvar" object: a stand-in for the box of its own patcher that
 * bears a scripting name. Messages sent to a pvar go to the named box's
 * object, and that object's outlets also feed the pvar's outlets.
 *
 * The patcher keeps a list of its pvars (its messages "addpvar" and
 * "deletepvar", which each pvar sends itself at creation and at free) and
 * tells them, through the calls below, when a box takes or loses a
 * scripting name. Each call compares the name with the pvar's own and acts
 * only when they are equal, so the patcher may call it on every pvar.
 *
 * Threads: the calls below run on the main thread (the patcher defers them to
 * the low-priority queue).
 */
#ifndef KRO_PVAR_H
#define KRO_PVAR_H

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* A box took the scripting name: when it is the pvar's name, the pvar looks
 * the box up in its patcher and connects to its object (a connection to
 * another object is dropped first). x is a pvar, not owned. */
void pvar_connectsym(t_object *x, t_symbol *name);
/* A box lost the scripting name: when it is the pvar's name, the pvar drops
 * its connection (its outlets leave the object's outlets). */
void pvar_disconnectsym(t_object *x, t_symbol *name);
/* When it is the pvar's name, the pvar forgets its connection without
 * touching the object's outlets (for a patcher whose boxes are already gone). */
void pvar_clearconnectsym(t_object *x, t_symbol *name);

KRO_EXTERN_C_END

#endif /* KRO_PVAR_H */
