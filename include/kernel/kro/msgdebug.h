/*
 * msgdebug.h - the message debugger's stacks: while tracing is on, every
 * send through an outlet is recorded on the sending thread's stack of
 * message records (sender, outlet index, selector and atoms, receiver); the
 * debugger can hold a delivery in a nested main loop until the user steps,
 * continues or aborts.
 *
 * Each thread has its own stack, made on first use; its mutex guards its
 * links. Records are objects of the "nobox" class "msg_stack_node"; stacks
 * of "msg_stack". The switches are shared by all threads; the nested loop
 * runs on the main thread. Tracing is off (g_kro_trace 0) unless something
 * switches it on; the stack queries still answer then.
 */
#ifndef KRO_MSGDEBUG_H
#define KRO_MSGDEBUG_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

typedef struct _msg_stack t_msg_stack;            /* one thread's stack */
typedef struct _msg_stack_node t_msg_stack_node;  /* one message record */

/* Records keep at most this many atoms of a message. */
#define MSG_STACK_MAXATOMS 256

/* ==== Outlet hooks (called by the outlets while tracing is on) ============= */

struct outlet;
struct dll;

KRO_EXTERN_C_END

#ifdef __cplusplus
#include <atomic>

// Tracing on (0 or 1), and waiting for a step. Any thread.
extern std::atomic<int8_t> g_kro_trace;
extern std::atomic<int8_t> g_kro_tracewait;
// An abort of the messages under way is wanted; a message is held in the
// debugger's nested loop. Any thread.
extern std::atomic<int8_t> g_msg_debug_wantabort;
extern std::atomic<int8_t> g_msg_debug_intraceloop;
#endif

#endif /* KRO_MSGDEBUG_H */
