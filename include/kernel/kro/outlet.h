/*
 * outlet.h - outlets, patch cords and sending messages through them.
 *
 * An object's outlets are records of class "outlet" on its outlet list; a
 * patch cord is one connection record (class "dll") on the sending outlet's
 * list. outlet_add puts a new connection first, so the newest cord is served
 * first; the patcher model may re-order the list afterwards. A receiver is an
 * object (its leftmost inlet), an inlet record (inlet.h) or another outlet.
 *
 * Every send counts the nesting of sends on the calling thread (each thread
 * has its own count, as it has its own stack) and, from level 24 on at every
 * fourth level, checks the thread's stack. When the stack is exhausted the
 * send gives up: the count goes back to 0, the owner of the outlet is kept in
 * g_kro_overflow_owner for the report, and control jumps back to the
 * thread's recovery point (sysexception.h), where the scheduler is stopped
 * and the overflow reported. A send never returns after that jump; without a
 * recovery point it returns 0 instead.
 *
 * A receiver may disconnect cords, its own included, while a message passes:
 * the send goes on with the connections that remain.
 *
 * Threads: sending takes no lock and runs on the caller's thread (the main
 * thread, or the timer thread while overdrive is on). Connections change
 * inside the global timer region while overdrive is on.
 */
#ifndef KRO_OUTLET_H
#define KRO_OUTLET_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

typedef struct outlet t_outlet;
typedef struct dll t_dll;
#ifndef KRO_TYPEDEF_T_INLET
#define KRO_TYPEDEF_T_INLET
typedef struct inlet t_inlet;
#endif

/* The owner of the outlet at which the stack last ran out, or null; read and
 * cleared by the overflow report on the main thread. Not owned. */
extern t_object *g_kro_overflow_owner;

/* ==== Making outlets ======================================================= */

/* The same, linked last. The second argument is ignored. */
t_outlet *outlet_append(t_object *owner, t_symbol *unused, t_symbol *type);

/* ==== Connections ========================================================== */

/*
 * Connects x to receiver (an object, an inlet record or an outlet): 0 when
 * connected, 1 when refused. Refusals: a null or dead receiver; a receiver
 * already connected to x (warning "outlet_add: already in table" on the
 * receiver); a receiver whose "checkin" refuses x's type ("can't connect
 * (%s) to (%s)" and "(doesn't match \"%s\")" on x's owner); a receiver that
 * understands neither x's type nor "anything" (no line). The receiver is not
 * owned.
 */
kro_int outlet_add(t_outlet *x, t_object *receiver);
/* 1 when outlet_add would connect, else 0. Posts nothing. */
kro_int outlet_canadd(t_outlet *x, t_object *receiver);
/* Removes the first connection of x to receiver; the bug line "outlet_rm:
 * wasn't in table" when there is none. */
void outlet_rm(t_outlet *x, t_object *receiver);

/* Watchers: on the first connection of x to receiver, sets the record's
 * flags to `flags` and stores watcher under key (a reference, never freed by
 * the record), replacing an earlier watcher of that key. */
void outlet_addmonitor(t_outlet *x, t_object *watcher, t_object *receiver, t_symbol *key, kro_int flags);
/* Clears those flag bits of the first connection to receiver and removes the
 * key's watcher without freeing it. */
void outlet_removemonitor(t_outlet *x, t_object *receiver, t_symbol *key, kro_int flags);

/* ==== Sending ============================================================== */
/* Each returns 1 when the message went out and 0 when the message debugger
 * held it back or the send was abandoned. */

void *outlet_bang(t_outlet *x);
void *outlet_int(t_outlet *x, kro_int n);
void *outlet_float(t_outlet *x, double f);
/* The list to every receiver by the list rule (stdlist). */
void *outlet_list(t_outlet *x, t_symbol *s, int16_t ac, t_atom *av);
/* Any message; a receiver without the selector gets it as "anything" when it
 * has that, otherwise "doesn't understand" (and the send goes on). */
void *outlet_anything(t_outlet *x, t_symbol *s, int16_t ac, t_atom *av);

/*
 * The list rule for one receiver: nothing without atoms; the receiver's
 * "list" method when it has one (tiny-header receivers always get "list",
 * with "doesn't understand" when missing); otherwise atoms 2, 3, ... go to
 * its inlet records from the left (longs as "int", floats as "float", other
 * atoms use up their inlet) and then atom 1 to its "int" or "float" method.
 */
void stdlist(t_object *x, t_symbol *s, int16_t ac, t_atom *av);

/* For every connection to an inlet record whose owner's class is named
 * classname: object_method(owner, s, ac, av). Others are passed over. */
void outlet_msg(t_outlet *x, t_symbol *classname, t_symbol *s, int16_t ac, t_atom *av);

/* ==== Queries ============================================================== */

/*
 * Tells the owner that x's connections changed: its "userconnect" method
 * (when it has one) with (owner, x). An outlet fed by an inlet passes the
 * call on to the source outlets behind that inlet. Returns the last call's
 * result, 0 when none was made.
 */
void *outlet_notify(t_outlet *x);
/* The number of outlets of x (0 for null or a tiny-header object). */
kro_int outlet_count(t_object *x);
/* Outlet n (from 0) of x, or null. Not owned. */
t_outlet *outlet_nth(t_object *x, kro_int n);

KRO_EXTERN_C_END

#endif /* KRO_OUTLET_H */
