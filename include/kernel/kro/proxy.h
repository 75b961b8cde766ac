/*
 * proxy.h - proxies: extra inlets that take every message and tell their
 * owner through which inlet it came.
 *
 * An object makes one proxy per extra inlet. The proxy stands behind an
 * inlet record of the owner and forwards whatever arrives to the owner's own
 * methods, with its inlet number stored at the owner's inlet-number location
 * for the duration of the call. The same owner may receive through several
 * proxies at once, on different threads or nested on one thread; each proxy
 * keeps a stack of the threads inside it, so that proxy_getinlet answers for
 * the calling thread.
 *
 * Threads: one mutex for all proxies guards the locations and the thread
 * stacks; it is held only while a number is swapped and a thread pushed or
 * popped, never while the owner's method runs.
 */
#ifndef KRO_PROXY_H
#define KRO_PROXY_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/*
 * A new proxy for owner with the inlet number id: an inlet of owner whose
 * destination is the proxy is linked first in the owner's inlet list, and 0
 * is stored at stuffloc (a long inside the owner, or null). The owner frees
 * the proxy with freeobject in its own free method; the inlet is freed with
 * the owner. Null when memory runs out or owner cannot hold inlets.
 */
void *proxy_new(void *owner, kro_int id, kro_int *stuffloc);
/* The inlet number through which the calling thread's current message came
 * to owner, or 0 when it is receiving nothing through a proxy. Any thread. */
kro_int proxy_getinlet(t_object *owner);

KRO_EXTERN_C_END

#endif /* KRO_PROXY_H */
