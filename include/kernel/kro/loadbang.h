/*
 * loadbang.h - the load-bang queue and the reports of the "opened" objects.
 *
 * Every patcher made while a document loads is queued when its construction
 * ends; when the outermost load ends the loader runs the queue, and each
 * queued patcher gets "loadbang" and then "clean", in the order in which
 * their construction ended (every subpatcher before the patcher holding it).
 * The links of the queue live in the patchers themselves: the queue writes a
 * patcher's link with its message "setnextloadbang" (next patcher) and reads
 * it with "getnextloadbang" (pointer to the result).
 *
 * The state of the load under way and the load arguments sit here too: the
 * message evaluation (binbuf_binload, binbuf_eval) keeps them as the
 * document loader (kro/loader.h) does.
 *
 * Threads: main thread only; no lock (argpad: any thread).
 */
#ifndef KRO_LOADBANG_H
#define KRO_LOADBANG_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* ==== The load-bang queue (exported) ====================================== */

/* Puts x (a patcher, not owned) at the head of the queue. */
void loadbang_queueobject(t_object *x);
/* Runs the queue: "loadbang" then "clean" to every queued patcher, oldest
 * first; the queue is empty afterwards. */
void loadbang_dequeue(void);

/* ==== Load state and load arguments ======================================= */
/* Non-zero while a load is under way (the outermost load bracket); the
 * loader and binbuf_binload keep the bracket with it. */
extern int8_t g_loader_inlowload;
/* The loader's hide-next-object flag (cleared before each legacy load). */
extern int8_t g_kro_hidethisobject;
/* out[0] the next instance number (1000 at start, +1 per call, wrapping at
 * 32 bits, never reset), out[1..9] the first (at most nine) of the ac atoms
 * (negative ac counts as 0), integer 0 after them; *outac = 10. outav holds
 * 10 atoms; av is not owned. Any thread: the evaluation may run on the
 * timer thread. */
void argpad(kro_int ac, const t_atom *av, kro_int *outac, t_atom *outav);

/* ==== The loadbang object and the "opened" objects ========================= */

/* Sets the option "noloadbangdisable": when on, holding Command and Shift no
 * longer keeps loadbang objects silent while a patcher loads. */
void noloadbangdisable_set(kro_int flag);
/* The option "noloadbangdisable" (0 or 1). */
kro_int noloadbangdisable_get(void);

KRO_EXTERN_C_END

#endif /* KRO_LOADBANG_H */
