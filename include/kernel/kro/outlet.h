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

/* A new outlet of the message type (null: any message) linked first in the
 * owner's outlet list (not linked for a null owner). Null when memory runs
 * out. The owner frees it (freeobject frees an object's outlets). */
t_outlet *c_outlet_new(t_object *owner, t_symbol *type);
/* The same, linked last. The second argument is ignored. */
t_outlet *outlet_append(t_object *owner, t_symbol *unused, t_symbol *type);
/* Free function of outlets: removes every connection, then unlinks the
 * outlet from its owner ("outlet: %s: didn't find it" when it is not there).
 * Does not free x itself (freeobject does). */
void outlet_free(t_outlet *x);
/* on 0 marks the outlet disabled, anything else enabled; only outlet_disint
 * reads the mark. */
void outlet_enable(t_outlet *x, kro_int on);
/* The class of outlet records (made on first use). Not owned. */
t_class *outlet_getclass(void);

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
/* 1 when a connection of x goes to o or to one of o's inlets; 0 for null. */
kro_int outlet_connected(t_outlet *x, t_object *o);
/* The receiver of the first connection, or null. Not owned. */
t_object *outlet_get(t_outlet *x);

/* Watchers: on the first connection of x to receiver, sets the record's
 * flags to `flags` and stores watcher under key (a reference, never freed by
 * the record), replacing an earlier watcher of that key. */
void outlet_addmonitor(t_outlet *x, t_object *watcher, t_object *receiver, t_symbol *key, kro_int flags);
/* Clears those flag bits of the first connection to receiver and removes the
 * key's watcher without freeing it. */
void outlet_removemonitor(t_outlet *x, t_object *receiver, t_symbol *key, kro_int flags);
/* The per-record halves of the two above. */
void dll_addentry(t_dll *x, t_object *watcher, t_symbol *key, kro_int flags);
void dll_removeentry(t_dll *x, t_symbol *key, kro_int flags);
/* Sends the message named key to the watcher stored under key, with s, ac
 * and av as its arguments (object_method); nothing when there is none. */
void dll_notify(t_dll *x, t_symbol *key, t_symbol *s, kro_int ac, t_atom *av);

/* A new connection record with no receiver, method or flags, linked in front
 * of next (may be null); null when memory runs out. Freed with freeobject. */
t_dll *dll_new(t_dll *next);
/* Free function of connection records: unlinks the record from its
 * neighbours (the caller fixes the list head first). */
void dll_free(t_dll *x);
/* Makes the class of connection records; later calls do nothing. Start-up. */
void dll_initclass(void);

/* ==== Sending ============================================================== */
/* Each returns 1 when the message went out and 0 when the message debugger
 * held it back or the send was abandoned. */

void *outlet_bang(t_outlet *x);
void *outlet_int(t_outlet *x, kro_int n);
void *outlet_float(t_outlet *x, double f);
/* "int" to every receiver except outlets that are disabled. */
void *outlet_disint(t_outlet *x, kro_int n);
/* "fixfix" a b; returns the calling thread's nesting count left after the send. */
kro_int outlet_fixfix(t_outlet *x, kro_int a, kro_int b);
/* The list to every receiver by the list rule (stdlist). */
void *outlet_list(t_outlet *x, t_symbol *s, int16_t ac, t_atom *av);
/* Any message; a receiver without the selector gets it as "anything" when it
 * has that, otherwise "doesn't understand" (and the send goes on). */
void *outlet_anything(t_outlet *x, t_symbol *s, int16_t ac, t_atom *av);
/* The same without the "anything" fallback. */
void *outlet_anything_exact(t_outlet *x, t_symbol *s, int16_t ac, t_atom *av);

/*
 * The list rule for one receiver: nothing without atoms; the receiver's
 * "list" method when it has one (tiny-header receivers always get "list",
 * with "doesn't understand" when missing); otherwise atoms 2, 3, ... go to
 * its inlet records from the left (longs as "int", floats as "float", other
 * atoms use up their inlet) and then atom 1 to its "int" or "float" method.
 */
void stdlist(t_object *x, t_symbol *s, int16_t ac, t_atom *av);
/* A "float" method that passes the value, truncated toward zero, to x's
 * "int" method (nothing when x has none). */
void *stdfloat(t_object *x, double f);
/* The line for a message x cannot take: "bad receiver" (dead object), "bad
 * message" (null selector), else "doesn't understand \"%s\"" on x. */
void nomess(t_object *x, t_symbol *s);
/* Calls x's method s (getfn) with the first n of a, b, c (n 0..3); another n
 * posts the bug line "varmess". Returns the method's result. */
void *varmess(t_object *x, t_symbol *s, kro_int n, kro_word a, kro_word b, kro_word c);

/*
 * Sends (s, ac, av) to x by name while x's outlets, from the first, carry the
 * connections of the outlets from subst on, one for one, until either list
 * ends or subst's list reaches stop (at most 60 outlets). Everything is put
 * back afterwards, also when the send is abandoned.
 */
void *substmess(t_object *x, t_outlet *stop, t_outlet *subst, t_symbol *s, int16_t ac, t_atom *av);
/* substmess for the receiving object of every connection of x (an inlet's
 * owner for an inlet), with x as the stop outlet; inside one send frame. */
void *outlet_substmess(t_outlet *x, t_outlet *subst, t_symbol *s, int16_t ac, t_atom *av);
/* outlet_substmess on every receiver of x that is an outlet (others are
 * passed over), in list order, inside one send frame. */
void *outlet_fanmess(t_outlet *x, t_outlet *subst, t_symbol *s, int16_t ac, t_atom *av);
/* For every connection to an inlet record whose owner's class is named
 * classname: object_method(owner, s, ac, av). Others are passed over. */
void outlet_msg(t_outlet *x, t_symbol *classname, t_symbol *s, int16_t ac, t_atom *av);
/* Calls fn(arg, receiver) for every connection, in order. */
void outlet_call(t_outlet *x, method fn, void *arg);

/* ==== Queries ============================================================== */

/*
 * Tells the owner that x's connections changed: its "userconnect" method
 * (when it has one) with (owner, x). An outlet fed by an inlet passes the
 * call on to the source outlets behind that inlet. Returns the last call's
 * result, 0 when none was made.
 */
void *outlet_notify(t_outlet *x);
/* 1 when x's type is s; for an outlet fed by an inlet, the first source
 * outlet behind it decides. */
kro_int outlet_s2(t_outlet *x, t_symbol *s);
/* The number of outlets of x (0 for null or a tiny-header object). */
kro_int outlet_count(t_object *x);
/* Outlet n (from 0) of x, or null. Not owned. */
t_outlet *outlet_nth(t_object *x, kro_int n);
/* The index of x in its owner's list from 0; 0 without owner. */
kro_int outlet_ordinal(t_outlet *x);

/* ==== Diagnostics ========================================================== */

/* Posts "outlet:" with the class name of each receiver. */
void outlet_printout(t_outlet *x);
/* Posts "outlet <type>" for each outlet of x, then "inlet <type>" for each
 * inlet ("(nil)" without type); "corrupt object -- bad magic number" for a
 * dead object. */
void printobject(t_object *x);

KRO_EXTERN_C_END

#endif /* KRO_OUTLET_H */
