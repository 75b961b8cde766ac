// objmethod_internal.h - the native calls with their words in an array, for
// the containers that pass a message on (linklist.cpp, hashtab.cpp) and the
// rooms that call a class method directly.
#pragma once

#include "kro/objmethod.h"
#include "kro/objnew.h"
// Calls of kro/objmethod.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Internal (not exported): the answer of 'obex' objects without "getvalueof":
 * one symbol "object (<class name>)" (the name cut to fit 256 bytes). With
 * *ac 0 or *av null a one-atom block is allocated into *av (caller frees).
 * -2 for a null pointer, -1 when no memory, else 0. */
kro_int object_getvalueof_default(void *x, kro_int *ac, t_atom **av);

/* Internal (not exported): the "sendbox" method of box classes: sends the
 * message in the atoms (first atom a non-empty symbol = the selector) to the
 * box that x was made in, by object_method_typed. -1 when x has no box or
 * the atoms hold no selector. */
kro_int object_sendbox(void *x, t_symbol *s, kro_int ac, t_atom *av);

/* Internal (not exported): stores the method object mo (the table takes
 * ownership) under its selector; -2 for null arguments or a method object
 * without selector, -1 when the table cannot be made, else 0. */
kro_int object_addmethod_object(void *x, t_object *mo);

/* Installs the function that finds the object of an object box (null: none,
 * the default, so messages to old-style object boxes stop at the box). */
void object_method_setboxobjectfn(t_objmethod_boxobject_fn fn);

KRO_EXTERN_C_END

KRO_EXTERN_C_BEGIN

// object_method with the 16 words given as an array (not owned, read only).
void *object_method_words(void *x, t_symbol *s, const kro_word words[OBJECT_METHOD_WORDS]);

// The function that object_method would call with x and the 16 words when x
// is an 'obex' object whose class has a method s (s not "free"); null in
// every other case, which object_method_words then decides. Posts nothing.
// Any thread.
method object_method_direct(void *x, t_symbol *s);

// object_new with the 16 words in an array.
void *object_new_words(t_symbol *name_space, t_symbol *classname, const kro_word words[16]);

KRO_EXTERN_C_END
