/*
 * objmethod.h - calling an object's method by name from code: with native
 * words (object_method), with atoms (object_method_typed), or by handing out
 * the function (object_getmethod); per-object methods; the value of an object.
 *
 * Three kinds of object are told apart by the tag of the head entry of their
 * method list: 'obex' objects of this kernel (class entry, else the attribute
 * of that name, else the class's "decorator", else the "getvalueof" default),
 * 'DVN!' objects of the video engine (through its bound entry points) and
 * old-style objects (their methods as zgetfn finds them; a message to an
 * object box reaches the object it holds).
 *
 * A native call passes the receiver and 16 pointer-sized words; the method
 * declares as many of them as it uses. From C, object_method is variadic and
 * reads 16 words. From C++, an inline template of the same name converts each
 * argument (pointer, integer, enum; never floating point) to a word and pads
 * with zeros, then calls the variadic entry point with all 16 words, so C++
 * code never reads arguments that were not passed.
 *
 * No locking: every method runs on the caller's thread.
 */
#ifndef KRO_OBJMETHOD_H
#define KRO_OBJMETHOD_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* Words of a native call after the receiver. */
#define OBJECT_METHOD_WORDS 16

/* ==== Native calls ========================================================= */

/*
 * Calls x's method s with the words that follow (16 are read) and returns its
 * result, or 0. A null selector posts the warning "trying to call NULL
 * method"; a null object or one without method list "method <s> called on
 * invalid object"; a selector that cannot be resolved gives 0 silently.
 * "free" frees the object. For C++ callers the selector parameter of this
 * declaration is const-qualified so that the template below always wins;
 * the function and its linkage name are the same.
 */
#ifdef __cplusplus
void *object_method(void *x, const t_symbol *s, ...);
#else
void *object_method(void *x, t_symbol *s, ...);
#endif

/* ==== Calls with atoms ===================================================== */

/*
 * Sends (s, ac, av) to x by the message lookup of typedmess. A null selector
 * with atoms takes a leading symbol atom as the selector (the rest are the
 * atoms), else "list". rv (may be null) is cleared first and receives what a
 * code-14 method puts there. Returns 0 when a method was called, -1 when none
 * could be, or a code-14 method's own result.
 */
kro_int object_method_typed(void *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv);

/*
 * Calls the entry mp (not owned) that the caller already holds, with atoms:
 * codes 8 and the accessor kinds 0x41-0x44 get (x, s, ac, av) and give 0;
 * code 9 is never called (-1); code 14 is called with rv and gives its
 * result (-1 without rv); any other entry goes through typedmess_fun and
 * gives 0. A null entry gives -1.
 */
kro_int object_method_typedfun(void *x, t_messlist *mp, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv);

/* ==== Handing out functions ================================================ */

/*
 * The function of x's method s: for 'obex' objects the class's function, else
 * the accessor of the attribute s names, else method_false; method_false for
 * a null object; for old-style objects freeobject for "free", else what zgetfn
 * gives (null when missing); for bound 'DVN!' objects the video engine's answer.
 */
method object_getmethod(void *x, t_symbol *s);

/*
 * The accessor of the attribute that s names on x ("get<name>": its getter,
 * *get = 1; "<name>": its setter, *get = 0), class attributes before local
 * ones; null when there is none or x's class has CLASS_FLAG_NOATTRIBUTES.
 * *attr receives the attribute object (not owned) or null.
 */
method object_attr_method(void *x, t_symbol *s, void **attr, kro_int *get);
/* The same among the class's attributes only; null for a null class. */
method class_attr_method(t_class *c, t_symbol *s, void **attr, kro_int *get);

/* ==== The value of an object =============================================== */

/* x's answer to "getvalueof" (ac, av): -2 when either pointer is null. With
 * *ac 0 or *av null the answer allocates *av; the caller frees it with
 * sysmem_freeptr. */
kro_int object_getvalueof(void *x, kro_int *ac, t_atom **av);
/* x's answer to "setvalueof" (ac, av): -2 when ac is not positive or av is null. */
kro_int object_setvalueof(void *x, kro_int ac, t_atom *av);

/* ==== Per-object methods =================================================== */
/* An object's own methods live in the "methods" table of its extension table
 * (selector -> "method_object", owned by the table) and are separate from its
 * class's methods. */

/* Adds a method of x made from (m, name, type codes..., 0) (codes as in
 * class_addmethod, at most 7). -2 for a null object or name; 0 otherwise,
 * also when the method object cannot be made. */
kro_int object_addmethod(void *x, method m, const char *name, ...);
/* Removes x's own method s without freeing it (the caller now owns it):
 * -2 for null arguments, -1 when x has no "methods" table, else 0. */
kro_int object_chuckmethod(void *x, t_symbol *s);
/* The same, and the method object is freed. */
kro_int object_deletemethod(void *x, t_symbol *s);
/* x's own method object for s, else its class's; null for null arguments. Not owned. */
t_object *object_getmethod_object(void *x, t_symbol *s);

/* ==== Hooks of higher rooms (internal, main thread at start-up) ============ */

/* The object held by an object box, or null; installed by the patcher room. */
typedef t_object *(*t_objmethod_boxobject_fn)(t_object *box);

KRO_EXTERN_C_END

#ifdef __cplusplus
#include <cstddef>
#include <utility>

/* object_method for C++ callers: at most 16 arguments, each converted to a
 * word, padded with zeros to the 16 words the variadic entry point reads. */
template <class... Args>
inline void *object_method(void *x, t_symbol *s, Args... args)
{
    static_assert(sizeof...(Args) <= OBJECT_METHOD_WORDS, "object_method passes at most 16 words");
    const kro_word w[OBJECT_METHOD_WORDS] = {kro_native::word(args)...};
    return object_method(x, static_cast<const t_symbol *>(s), KRO_NATIVE_WORDS16(w));
}
#endif /* __cplusplus */

#endif /* KRO_OBJMETHOD_H */
