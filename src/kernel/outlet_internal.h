// outlet_internal.h - the calls of kro/outlet.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/outlet.h"

KRO_EXTERN_C_BEGIN

/* A new outlet of the message type (null: any message) linked first in the
 * owner's outlet list (not linked for a null owner). Null when memory runs
 * out. The owner frees it (freeobject frees an object's outlets). */
t_outlet *c_outlet_new(t_object *owner, t_symbol *type);

/* Free function of outlets: removes every connection, then unlinks the
 * outlet from its owner ("outlet: %s: didn't find it" when it is not there).
 * Does not free x itself (freeobject does). */
void outlet_free(t_outlet *x);
/* on 0 marks the outlet disabled, anything else enabled; only outlet_disint
 * reads the mark. */
void outlet_enable(t_outlet *x, kro_int on);
/* The class of outlet records (made on first use). Not owned. */
t_class *outlet_getclass(void);

/* 1 when a connection of x goes to o or to one of o's inlets; 0 for null. */
kro_int outlet_connected(t_outlet *x, t_object *o);
/* The receiver of the first connection, or null. Not owned. */
t_object *outlet_get(t_outlet *x);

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

/* "int" to every receiver except outlets that are disabled. */
void *outlet_disint(t_outlet *x, kro_int n);
/* "fixfix" a b; returns the calling thread's nesting count left after the send. */
kro_int outlet_fixfix(t_outlet *x, kro_int a, kro_int b);

/* The same without the "anything" fallback. */
void *outlet_anything_exact(t_outlet *x, t_symbol *s, int16_t ac, t_atom *av);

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

/* Calls fn(arg, receiver) for every connection, in order. */
void outlet_call(t_outlet *x, method fn, void *arg);

/* 1 when x's type is s; for an outlet fed by an inlet, the first source
 * outlet behind it decides. */
kro_int outlet_s2(t_outlet *x, t_symbol *s);

/* The index of x in its owner's list from 0; 0 without owner. */
kro_int outlet_ordinal(t_outlet *x);

/* Posts "outlet:" with the class name of each receiver. */
void outlet_printout(t_outlet *x);
/* Posts "outlet <type>" for each outlet of x, then "inlet <type>" for each
 * inlet ("(nil)" without type); "corrupt object -- bad magic number" for a
 * dead object. */
void printobject(t_object *x);

KRO_EXTERN_C_END
