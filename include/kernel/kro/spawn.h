/*
 * spawn.h - a self-repeating task on the main thread.
 *
 * A task calls its function from the low-priority queue as
 * function(object, argument, count, atoms) -> long: a negative result ends
 * the task, 0 runs it again at the next run of the queue, n > 0 runs it again
 * n ms later. The task then frees itself: its free function, when given, is
 * called as free function(task, argument, count, atoms) before the atom copy
 * goes. A task also ends at its next run once it was killed, or when its
 * object (when not null) was freed. Main thread.
 */
#ifndef KRO_SPAWN_H
#define KRO_SPAWN_H

#include "kro/object.h"

typedef struct _spawn t_spawn; /* a task; owned by itself until it ends */

KRO_EXTERN_C_BEGIN

/* Starts a task: copies the atoms and queues its first run at the head of
 * the low-priority queue when front is not 0, else at its tail (and so every
 * immediate repetition). Null when memory runs out. */
t_spawn *spawn_new(void *object, method fn, method freefn, void *arg, int16_t ac, t_atom *av, int16_t front);
/* Marks the task killed: its next run frees it without calling its function.
 * A null task is ignored. */
void spawn_kill(t_spawn *x);

KRO_EXTERN_C_END

#endif /* KRO_SPAWN_H */
