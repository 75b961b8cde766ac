/*
 * quickref.h - the quick reference of an object: its attributes with their
 * types and values, then its messages with their argument types, as lines of
 * text (symbols), for a box's quick-reference menu.
 *
 * At most 256 lines. Attribute lines read "    name [type]" with " array[n]"
 * for arrays, " (val = text)" when readable, " (set)" or " (get)" for a
 * value the user may only write or only read. Message lines read
 * "    selector [types]". Main thread.
 */
#ifndef KRO_QUICKREF_H
#define KRO_QUICKREF_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* Most lines of a quick reference. */
#define QUICKREF_MAXLINES 256

/* Options of object_obex_quickref_extended. */
enum {
    QUICKREF_UNSETTABLE = 1,  /* also attributes the user may not set */
    QUICKREF_SEPARATORS = 2,  /* an empty line before each heading */
    QUICKREF_GETTEXT = 4,     /* handed on to the attributes' "gettext" */
    QUICKREF_BOXATTRS = 8     /* also the attributes of the box ("jboxattr") */
};

/* ==== Exported ============================================================= */

/* object_obex_quickref_extended with the options 3. */
void object_obex_quickref(void *x, kro_int *count, t_symbol **lines);
/* Sorts count symbols in place by their texts, ascending: 0, or -1 when the
 * work list cannot be made. */
kro_int symbolarray_sort(kro_int count, t_symbol **symbols);

KRO_EXTERN_C_END

#endif /* KRO_QUICKREF_H */
