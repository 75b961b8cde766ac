/*
 * legacydict.h - the older keyed lists ("dict_") and atom arrays
 * ("dictarray_") kept for externals.
 *
 * A dict is a plain linked list (linklist.h, default flags: freeing the list
 * frees its items) of entries, each a small object holding a key symbol and
 * one value atom. Keys may repeat: appending never looks for the key, and a
 * lookup finds the first entry of a key. A nested dict is an object atom
 * holding another such list; an array is an object atom holding a
 * "dictarray" object. Freeing an entry frees the object its value holds;
 * freeing an array frees the objects of its atoms. Nothing else in the
 * system uses these; dictionaries (dictionary.h) are the current form.
 *
 * Threads: no lock beyond the list's own; results are 0 for success, -1 for
 * a missing key, index or array and -2 for a value of the wrong type.
 */
#ifndef KRO_LEGACYDICT_H
#define KRO_LEGACYDICT_H

#include "kro/linklist.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* One key and value of a dict (tiny object header; class "" set up on first use). */
typedef struct _dictentry {
    t_messlist *e_messlist;  /* tiny header: method-list pointer */
    uint32_t e_magic;        /* tiny header: OBJ_MAGIC while alive */
    t_symbol *e_key;         /* the key */
    t_atom e_value;          /* the value; an object in it is owned (freed with the entry) */
} t_dictentry;

/* An array of atoms held by an object atom (tiny object header). */
typedef struct _dictarray {
    t_messlist *a_messlist;  /* tiny header: method-list pointer */
    uint32_t a_magic;        /* tiny header: OBJ_MAGIC while alive */
    t_atom *a_atoms;         /* a_count atoms (sysmem block) or null; owned, with their objects */
    kro_int a_count;         /* number of atoms */
} t_dictarray;

/* ==== Dicts (exported) ==================================================== */

/* A new empty dict (a linked list); when atom is not null it becomes an object
 * atom holding the list. Caller frees the list with object_free. */
t_linklist *dict_new(t_atom *atom);
/* Append a new entry (key from text with gensym, or a symbol for
 * dict_appendatom2) -> linklist_append's result. A float is stored as a
 * 32-bit float. An object in the atom becomes the dict's. */
kro_int dict_appendatom(t_linklist *d, const char *name, const t_atom *atom);
kro_int dict_appendatom2(t_linklist *d, t_symbol *sym, const t_atom *atom);
kro_int dict_appendsym(t_linklist *d, const char *name, t_symbol *sym);
kro_int dict_appendlong(t_linklist *d, const char *name, kro_int value);
kro_int dict_appendfloat(t_linklist *d, const char *name, double value);
/* Copies the value of the first entry of the key: 0, or -1 when absent.
 * dict_getatom answers the result as a signed 16-bit value. */
kro_int dict_getatom2(t_linklist *d, t_symbol *sym, t_atom *atom);
int16_t dict_getatom(t_linklist *d, const char *name, t_atom *atom);
/* The symbol: -2 when the value is not one. */
kro_int dict_getsym(t_linklist *d, const char *name, t_symbol **sym);
/* A long as it is, a float truncated toward zero; -2 for other types. */
kro_int dict_getlong(t_linklist *d, const char *name, kro_int *value);
/* A long or a float as a double; -2 for other types. */
kro_int dict_getfloat(t_linklist *d, const char *name, double *value);
/* 1 when the first entry of sym holds an array / a nested dict, else 0. */
kro_int dict_entryisarray(t_linklist *d, t_symbol *sym);
kro_int dict_entryisdict(t_linklist *d, t_symbol *sym);
/* The number of entries. */
kro_int dict_getentrycount(t_linklist *d);

/* ==== Arrays (exported) ====================================================
 * Every call takes the atom that holds the array and first checks that it is
 * an object atom holding a dictarray: otherwise it does nothing, or answers
 * -1 (0 for dictarray_gettype). */

/* A new array with room for count atoms (a copy of atoms when given, else
 * zero-filled); atom becomes an object atom holding it. Null and atom left
 * alone when memory runs out. Free it with object_free. */
t_dictarray *dictarray_new(kro_int count, const t_atom *atoms, t_atom *atom);
/* Store at index (an object stored becomes the array's); an index at or past
 * the count grows the array (new atoms are long 0) so that it exists. -1 for
 * a negative index or when memory runs out. */
kro_int dictarray_setsym(t_atom *a, kro_int index, t_symbol *sym);
kro_int dictarray_setlong(t_atom *a, kro_int index, kro_int value);
kro_int dictarray_setatom(t_atom *a, kro_int index, const t_atom *atom);
/* Read at index: -1 outside 0 .. count - 1, -2 when the type does not fit. */
kro_int dictarray_getsym(t_atom *a, kro_int index, t_symbol **sym);
kro_int dictarray_getlong(t_atom *a, kro_int index, kro_int *value);  /* float truncated toward zero */
kro_int dictarray_getfloat(t_atom *a, kro_int index, double *value);
kro_int dictarray_getatom(t_atom *a, kro_int index, t_atom *atom);
/* The atom type at index; 0 out of range. */
kro_int dictarray_gettype(t_atom *a, kro_int index);
/* The count. */
kro_int dictarray_getlength(t_atom *a, kro_int *count);

KRO_EXTERN_C_END

#endif /* KRO_LEGACYDICT_H */
