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

KRO_EXTERN_C_END

#endif /* KRO_PVAR_H */
