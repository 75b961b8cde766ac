// atomarray_internal.h - the calls of kro/atomarray.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/atomarray.h"

KRO_EXTERN_C_BEGIN

/* Makes the class "atomarray" once; obex_init calls it and registers the
 * class in "nobox". */
void atomarray_init(void);
/* The class record once made, else null. Not owned. */
t_class *atomarray_class(void);

/* The class free method: atomarray_clear. */
void atomarray_free(t_atomarray *x);

/* A new array in which every object atom holds a clone of its object; an
 * object that cannot be cloned is reported on standard output and leaves a
 * null object. Null for null. Caller frees (and owns the clones). */
t_atomarray *atomarray_clone(t_atomarray *x);

/* atom_replacearg on every atom in place -> 1 when any was replaced, else 0. */
kro_int atomarray_replaceargs(t_atomarray *x, kro_int argc, const t_atom *argv, char mark, kro_int keep);
/* The same with mark '#' and keep 0. */
kro_int atomarray_replacepoundargs(t_atomarray *x, kro_int argc, const t_atom *argv);

/* count bits (at most 32) at bit offset bit of a buffer of size bytes, least
 * significant bit first; bits past size read as 0 and are never written. */
uint32_t getBitRange(const void *buffer, kro_int size, kro_int bit, kro_int count);
void setBitRange(void *buffer, kro_int size, kro_int bit, kro_int count, uint32_t value);
/* Builds the reverse table of the alphabet once (any thread). */
void atomarray_initdecodingtable(void);

KRO_EXTERN_C_END
