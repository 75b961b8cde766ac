/*
 * atom.h - the atom accessors of the C interface.
 *
 * An atom (t_atom, kro_types.h) is a 16-bit type code and an 8-byte value;
 * these functions read and write it by type. Getters never fail: a null atom
 * or a value of another type gives 0, the empty symbol or null, and every
 * conversion stays in range (no undefined float-to-integer casts). Setters
 * return 0, or -2 for a null atom. All may be called from any thread.
 */
#ifndef KRO_ATOM_H
#define KRO_ATOM_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* ==== Setters: 0, or -2 (KRO_ERR_INVALID_PTR) for a null atom ============= */

kro_int atom_setlong(t_atom *a, kro_int b);     /* type A_LONG */
kro_int atom_setfloat(t_atom *a, double b);     /* type A_FLOAT, stored as a 32-bit float */
kro_int atom_setsym(t_atom *a, t_symbol *b);    /* type A_SYM; b not owned */
kro_int atom_setobj(t_atom *a, void *b);        /* type A_OBJ; b not owned */

/* ==== Getters ============================================================= */

/*
 * A long: A_LONG its value; A_FLOAT truncated toward zero (NaN gives 0, values
 * beyond the 32-bit range give its nearest end); A_SYM the leading decimal
 * number of its text (clamped to the 32-bit range), or 0 with the warning
 * "<text>: bad number" when the text does not begin with one; otherwise 0.
 */
kro_int atom_getlong(const t_atom *a);

/* A float: A_LONG converted; A_FLOAT as is; A_SYM its text read as a number
 * (0 and the warning "<text>: bad number" when there is none); otherwise 0. */
kro_float atom_getfloat(const t_atom *a);

/* The symbol of an A_SYM atom, else the empty symbol (also for a null atom). */
t_symbol *atom_getsym(const t_atom *a);

/* The pointer of an A_OBJ atom, else null (also for a null atom). Not owned. */
void *atom_getobj(const t_atom *a);

/* 0..255: A_LONG the long, A_FLOAT the float times 255 truncated, clamped;
 * other types and a null atom give 0. */
kro_int atom_getcharfix(const t_atom *a);

/* The type code, 0 for a null atom. */
kro_int atom_gettype(const t_atom *a);

/* ==== Argument readers ===================================================== */
/*
 * Read atoms[index] into *out with the getter of that type and return 0; when
 * out or atoms is null, count is not positive or index is outside 0..count-1,
 * return -1 (KRO_ERR_GENERIC) and leave *out untouched.
 */

kro_int atom_arg_getlong(kro_int *out, kro_int index, kro_int count, const t_atom *atoms);
kro_int atom_arg_getfloat(kro_float *out, kro_int index, kro_int count, const t_atom *atoms);
/* The value passes through a 32-bit float, like atom_getfloat. */
kro_int atom_arg_getdouble(double *out, kro_int index, kro_int count, const t_atom *atoms);
kro_int atom_arg_getsym(t_symbol **out, kro_int index, kro_int count, const t_atom *atoms);

/* ==== What an object atom holds ============================================ */

/* True when the atom holds a valid object (type A_OBJ, live magic word) of
 * the class "string", "atomarray" or "dictionary". */
kro_int atomisstring(const t_atom *a);
kro_int atomisatomarray(const t_atom *a);
kro_int atomisdictionary(const t_atom *a);

/* ==== Temporary atom arrays ================================================ */

/*
 * An array for wanted atoms: when wanted > 0 and wanted > fixed_count, a new
 * block of wanted atoms (sysmem_newptr; uninitialised), or null when that
 * cannot be had (too many atoms posts an error); otherwise fixed itself.
 * Release with atom_dynamic_end(fixed, result).
 */
t_atom *atom_dynamic_start(t_atom *fixed, kro_int fixed_count, kro_int wanted);

/* Frees array (sysmem_freeptr) when it is non-null and not fixed. */
void atom_dynamic_end(const t_atom *fixed, t_atom *array);

KRO_EXTERN_C_END

#endif /* KRO_ATOM_H */
