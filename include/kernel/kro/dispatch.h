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

/*
 * The method entry for selector s of x (not owned), or null:
 *   - an invalid object posts the bug line "typedmess: <s>: corrupt object";
 *   - the class's entry; a native-only entry (code 9) is replaced by the
 *     class's typed wrapper of that selector when it has one;
 *   - else, unless the class has CLASS_FLAG_NOATTRIBUTES, the attribute that
 *     s names: g_mess_attr_getdump for "get<name>" when the attribute's
 *     "usercanget" answers non-zero, g_mess_attr_set for "<name>" when its
 *     "usercanset" does; a denied attribute gives null without a line;
 *   - else, when noanything is 0, the class's "anything" entry;
 *   - else the object error "doesn't understand \"<s>\"" and null.
 */
t_messlist *typedmess_lookup(t_object *x, t_symbol *s, kro_int noanything);

/*
 * Converts the atoms to m's argument type codes and calls m's function with
 * x first (not for the creator). Returns the function's result, or 0 after a
 * refusal (each refusal posts one line; see the table in dispatch.cpp). A
 * code-8 entry gets (x, s, ac, av) as received. A negative ac, or a null av,
 * counts as no atoms.
 */
void *typedmess_fun(t_object *x, t_messlist *m, t_symbol *s, kro_int ac, t_atom *av);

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
/* The first entry of x's method list (from its first method entry to the end
 * entry) whose selector is s; null when none, or for a null or invalid x. */
t_messlist *getml(t_object *x, t_symbol *s);

/* A function that ignores its arguments and returns 0. */
void *nullfn(void);

/* ==== Calling a function with atoms ======================================== */

/*
 * Calls fn with the atoms as typed arguments (longs as 32-bit integers,
 * floats as doubles, symbols as pointers) and returns its result. One to three
 * atoms of type long, float or symbol, at least one a float; the combination
 * code is the sum of type * 16^i over the atoms. Any other combination posts
 * the error "<s>: <code>: unknown argument combination" and gives null.
 */
void *funcall(method fn, t_symbol *s, kro_int ac, t_atom *av);
/* The same with x as the first argument. */
void *ob_funcall(method fn, t_object *x, t_symbol *s, kro_int ac, t_atom *av);

KRO_EXTERN_C_END

#endif /* KRO_DISPATCH_H */
