/*
 * thispatcher.h - the reply outlets of the "thispatcher" object.
 *
 * While a thispatcher passes a message on to its patcher, these two slots
 * hold its left and right outlets, so that the patcher and its window can
 * answer through them ("path" answers from the right outlet, window
 * information from the left). Outside such a call both are null. Code that
 * cannot include this header finds the slots through the bound objects of
 * the symbols "g_thispatcher_out" and "g_thispatcher_out2": each is bound to
 * the address of its slot, a record whose first word is the outlet.
 *
 * Threads: main thread only; written around one forwarded call.
 */
#ifndef KRO_THISPATCHER_H
#define KRO_THISPATCHER_H

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

struct outlet;

/* The left and right outlets of the thispatcher whose message is being
 * passed on, or null. Not owned. */
extern struct outlet *g_thispatcher_out;
extern struct outlet *g_thispatcher_out2;

KRO_EXTERN_C_END

#endif /* KRO_THISPATCHER_H */
