// msgdebug_internal.h - the calls of kro/msgdebug.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/msgdebug.h"

KRO_EXTERN_C_BEGIN

/* Registers the classes "msg_stack", "msg_stack_node" and "msg_stack_stats"
 * in "nobox", makes the table of stacks and binds msg_stack_current to
 * "__MSG_STACK_CURRENT__". Later calls do nothing. Main thread, start-up. */
void msg_stack_init(void);
/* The calling thread's stack, made on first use (and registered in the name
 * space "stack" under a unique name). Null when memory runs out. Any thread. */
t_msg_stack *msg_stack_current(void);
/* Base and top record (null when empty); a null stack gives null. */
t_msg_stack_node *msg_stack_getstackbase(t_msg_stack *x);
t_msg_stack_node *msg_stack_getstacktop(t_msg_stack *x);
/* The top record, read under the stack's mutex. */
t_msg_stack_node *msg_stack_top(t_msg_stack *x);
/* A window that shows the stack counts itself as a client: 0. */
kro_int msg_stack_addclient(t_msg_stack *x);
kro_int msg_stack_removeclient(t_msg_stack *x);
/* Pushes a new record above the top (an inlet as receiver is replaced by its
 * owner; atoms copied, at most 256); registered in "stack" while the stack
 * has clients. The record, or null. */
t_msg_stack_node *msg_stack_push(t_msg_stack *x, t_object *receiver, t_symbol *s, kro_int ac, const t_atom *av);
/* Frees the top record: 0 (an empty stack: 0, nothing). */
kro_int msg_stack_pop(t_msg_stack *x);
/* Pops until empty. */
void msg_stack_obliterate(t_msg_stack *x);

/* A record by itself (not on a stack): receiver (inlet: its owner), selector,
 * atoms copied (at most 256). Caller frees with object_free. */
t_msg_stack_node *msg_stack_node_new(t_object *receiver, t_symbol *s, kro_int ac, const t_atom *av);
/* The number of records from x upward, x included (0 for null). */
kro_int msg_stack_node_getsize(t_msg_stack_node *x);
/* The record n places above x (0: x itself), or null. */
t_msg_stack_node *msg_stack_node_getindex(t_msg_stack_node *x, kro_int n);
/* Sending and receiving object (not owned), or null. */
t_object *msg_stack_node_getsrc(t_msg_stack_node *x);
t_object *msg_stack_node_getdst(t_msg_stack_node *x);
/* The record's selector, atom count, atoms (not owned), outlet index and
 * watchpoint number. */
t_symbol *msg_stack_node_getmessage(t_msg_stack_node *x);
kro_int msg_stack_node_getargcount(t_msg_stack_node *x);
const t_atom *msg_stack_node_getargs(t_msg_stack_node *x);
kro_int msg_stack_node_getoutletindex(t_msg_stack_node *x);

/* Records on the calling thread's stack. */
kro_int msg_stack_objectcount(void);
/* 1 when the object is the sender of the base record or the receiver of any
 * record of the calling thread's stack; else 0. */
kro_int msg_stack_contains_object(t_object *x);

/* Pushes a record with the outlet's owner as sender and the outlet's index,
 * no receiver yet, on the calling thread's stack. */
void message_debug_push_outlet(struct outlet *x, t_symbol *s, kro_int ac, t_atom *av);
/* The top record's receiver becomes the connection's (an inlet's owner for
 * an inlet); the debugger holds the delivery when the connection is a
 * watchpoint (and breaks are not ignored) or while stepping. */
void message_debug_outlet_target(struct outlet *x, struct dll *connection);
/* Pops the top record; on an empty stack stepping and the abort request end,
 * and ignored breaks end tracing. */
void message_debug_pop_outlet(void);
/* Pops when the top record's sender is owner. */
void message_debug_abort_pop_check(t_object *owner);
/* Empties the calling thread's stack (a send abandoned by a stack overflow). */
void message_debug_clear(void);

/* When a message is held: "quit" to the "kroapplication" object, which ends
 * the nested loop so the held delivery goes ahead. */
void msg_debug_step(void);
void msg_debug_continue(void);      /* stepping off, then step */
void msg_debug_autocontinue(void);  /* when stepping is possible: stepping off, breaks ignored, step */
void msg_debug_abort(void);         /* stepping off, abort requested, step */
/* Stepping on when tracing is on and the calling thread has a stack: the new
 * stepping state. */
kro_int msg_debug_pause(void);
void msg_debug_setautostep(kro_int on);
/* With automatic stepping on and the next step time passed: step. The tick
 * calls it while a message is held. Main thread. */
void msg_debug_pollautostep(void);
/* 1 when stepping and holding a message. */
kro_int msg_debug_canstep(void);
/* 1 when tracing is on and the calling thread's stack holds records. */
kro_int msg_debug_canpause(void);

KRO_EXTERN_C_END
