// dispatch_internal.h - the calls of kro/dispatch.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/dispatch.h"

KRO_EXTERN_C_BEGIN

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

/* The first entry of x's method list (from its first method entry to the end
 * entry) whose selector is s; null when none, or for a null or invalid x. */
t_messlist *getml(t_object *x, t_symbol *s);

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
