// objutils_internal.h - the calls of kro/objutils.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/objutils.h"

KRO_EXTERN_C_BEGIN

/* Copies count atoms from source to dest (the arrays may overlap). */
void atom_copy(kro_int count, const t_atom *source, t_atom *dest);
/* The object of an object atom when it is a valid object whose class is named
 * classname; else null. Not owned. */
void *atom_getobjclass(const t_atom *a, t_symbol *classname);
/* atom_getobjclass of atoms[index] into *out: 0 when there is one, else -1
 * (also for a missing out pointer or atoms, or an index not below count). */
kro_int atom_arg_getobjclass(void **out, kro_int index, kro_int count, const t_atom *atoms,
                             t_symbol *classname);
/* The object's method for the selector, or null when it has none (in place of
 * the do-nothing function that object_getmethod gives). */
method my_object_getmethod(void *x, t_symbol *s);
/* Posts the atoms as message text on one console line. */
void postargs(kro_int count, const t_atom *atoms);
/* Posts the dictionary as JSON text on one console line. */
void postdictionary(struct _dictionary *d);

KRO_EXTERN_C_END
