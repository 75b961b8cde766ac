/*
 * dispatch.h - sending a message by name: a selector and atoms to an object.
 *
 * A message is a selector symbol and a list of atoms. typedmess finds the
 * method entry for the selector in the receiver's class, converts the atoms
 * to the entry's argument type codes and calls the method with exactly those
 * parameters: longs as 32-bit integers (passed in a word, sign-extended),
 * floats as doubles, symbols and objects as pointers; at most 13 argument
 * words under the old rule (a float counts 2, everything else 1). A refused
 * message calls nothing, posts one console line and gives 0.
 *
 * The object creator g_kro_qnewobj is the one receiver whose methods get no
 * object parameter; what each of its calls returns is also kept in
 * g_kro_newest.
 *
 * Every function here may be called from any thread and takes no lock; the
 * method runs on the caller's thread.
 */
#ifndef KRO_DISPATCH_H
#define KRO_DISPATCH_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* The object creator (the object bound to "#N"), or null until it exists.
 * Not owned here; set once at start-up on the main thread. */
extern t_object *g_kro_qnewobj;

/* The object most recently returned by a message to the creator, or null.
 * Not owned. Written by dispatch to the creator (main thread); code that makes
 * an object for a box reads it and clears it. */
extern t_object *g_kro_newest;

/* ==== Sending ============================================================== */

/*
 * Sends the message (s, ac, av) to x: typedmess_lookup, then typedmess_fun.
 * Returns the method's result, or 0 when nothing was called. The atoms are
 * not owned and may be null when ac is 0.
 */
void *typedmess(t_object *x, t_symbol *s, kro_int ac, t_atom *av);

/* ==== Handing out a method's function ====================================== */

/* The function of x's method s; nullfn and the object error
 * "doesn't understand \"<s>\"" when the class lacks it; nullfn and the bug
 * line "getfn (<s>): corrupt object" for an invalid object. */
method getfn(t_object *x, t_symbol *s);
/* The same without a line for a missing method (nullfn); an invalid object
 * posts "egetfn (<s>): corrupt object" and gives nullfn. */
method egetfn(t_object *x, t_symbol *s);
/* The function, or null without a line when missing; an invalid object posts
 * "zgetfn (<s>): corrupt object" and gives nullfn. */
method zgetfn(t_object *x, t_symbol *s);

/* A function that ignores its arguments and returns 0. */
void *nullfn(void);

KRO_EXTERN_C_END

#endif /* KRO_DISPATCH_H */
