/*
 * atomarray.h - the atom array: a counted array of atoms as one object, and
 * binary data stored in dictionaries as text.
 *
 * A t_atomarray (class "atomarray", "nobox") holds count atoms in one block
 * from sysmem_newptr. The array owns the block, never the objects that object
 * atoms in it point to: clearing or freeing an array frees no object (the
 * dictionary that holds an array frees them). The block is null exactly when
 * the count is 0.
 *
 * Binary data: n bytes are read least significant bit first and cut into
 * 6-bit groups, each written as one character of a fixed 64-character
 * alphabet; the dictionary value is the array (long n, symbol type, string
 * object holding the text).
 *
 * Threads: an array has no lock; callers that share one between threads
 * hold their own. Results are 0 for success and -1 for failure unless said.
 */
#ifndef KRO_ATOMARRAY_H
#define KRO_ATOMARRAY_H

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

struct _dictionary;

/* A counted array of atoms; made by atomarray_new, freed with object_free. */
typedef struct _atomarray {
    t_object ob;      /* object header */
    kro_int ac;       /* number of atoms in av; 0 when av is null */
    t_atom *av;       /* the atoms (sysmem_newptr block) or null; owned; objects in it are not */
} t_atomarray;

/* ==== Class and life (exported) ========================================== */

/* A new array holding a copy of count atoms (not owned); an empty array
 * when count is 0 or less, atoms is null or the block cannot be had. Null
 * only when the object itself cannot be made. Caller frees with object_free. */
t_atomarray *atomarray_new(kro_int count, const t_atom *atoms);
/* Frees the block and sets the count to 0; objects in it are not freed. */
void atomarray_clear(t_atomarray *x);

/* ==== Contents (exported) ================================================= */

/* Replaces the contents with a copy of count atoms. -1 for a null array or
 * when memory runs out (the array is then empty). */
kro_int atomarray_setatoms(t_atomarray *x, kro_int count, const t_atom *atoms);
/* The count and the array's own block (not a copy; not owned). -1 when any
 * argument is null. */
kro_int atomarray_getatoms(t_atomarray *x, kro_int *count, t_atom **atoms);
/* A copy through copyatoms: into the caller's array when *count > 0 and
 * *atoms is set, else a new block the caller frees. -1 for a null array. */
kro_int atomarray_copyatoms(t_atomarray *x, kro_int *count, t_atom **atoms);
/* The count; 0 for null. */
kro_int atomarray_getsize(t_atomarray *x);
/* Copies the atom at index. -1 for a null array or out-pointer, or an index
 * outside 0 .. count - 1. */
kro_int atomarray_getindex(t_atomarray *x, kro_int index, t_atom *atom);
/* A new array with a copy of the atoms (object atoms point to the same
 * objects); null for null. Caller frees. */
t_atomarray *atomarray_duplicate(t_atomarray *x);
/* Appends a copy of one atom / of count atoms at the end. -1 for null
 * arguments or when memory runs out (the array is left as it was). */
kro_int atomarray_appendatom(t_atomarray *x, const t_atom *atom);
kro_int atomarray_appendatoms(t_atomarray *x, kro_int count, const t_atom *atoms);
/* Removes the atom at index, moving the rest down; its object is not freed.
 * An index outside the array does nothing. */
void atomarray_chuckindex(t_atomarray *x, kro_int index);
/* fn(pointer to atom, arg) for each atom in order. */
void atomarray_funall(t_atomarray *x, method fn, void *arg);

/* ==== Binary data (exported) ============================================== */

/* Encodes n bytes of data (not owned) and appends the array (n, type, string
 * of the text) to dict under key. -1 for null arguments, n below 1 or when
 * memory runs out (nothing appended). */
kro_int binarydata_appendtodictionary(const void *data, kro_int n, t_symbol *key, t_symbol *type,
                                      struct _dictionary *dict);
/* Decodes such an array: *data a new zero-filled block of *n bytes (caller
 * frees with sysmem_freeptr), *type the type symbol. -1 (null, 0, null) for
 * null arguments, fewer than three atoms, a count below 1, no object in the
 * third atom, a text too short or holding a character outside the alphabet,
 * or no memory. */
kro_int atomarray_decodebinarydata(t_atomarray *x, void **data, kro_int *n, t_symbol **type);

KRO_EXTERN_C_END

#endif /* KRO_ATOMARRAY_H */
