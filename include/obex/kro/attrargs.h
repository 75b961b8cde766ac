/*
 * attrargs.h - attributes by type, creation arguments, and attribute filters.
 *
 * Typed access reads and writes attributes through object_attr_getvalueof
 * and object_attr_setvalueof (attr.h), so the attribute's own accessors, its
 * filters and the "attr_modified" notification always apply. One-value
 * getters give 0, 0.0 or null for a missing or empty value; array getters
 * answer the number of values the attribute holds (at most max are copied);
 * setters answer the result of object_attr_setvalueof, -1 for null
 * arguments.
 *
 * Creation arguments: in a run of atoms, a symbol whose text begins with "@"
 * starts an attribute setting named by the rest of its text; its values are
 * the atoms up to the next such symbol or the end. A setting is applied only
 * when at least one atom follows its "@" symbol, so a trailing @name is
 * ignored while "@a @b 1" sets a with no values and b with 1.
 *
 * Filters are objects of the classes "attr_filter_clip" (scale, then clip to
 * min/max, then round to the attribute's type) and "attr_filter_proc" (a
 * function), installed in front of an attribute's setter or after its
 * getter. They change atoms in place; they cannot refuse a value.
 *
 * Threads: the caller's; attributes take no locks (attr.h).
 */
#ifndef KRO_ATTRARGS_H
#define KRO_ATTRARGS_H

#include "kro/dictionary.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* ==== One value (exported) =============================================== */

/* The first value as a long, float, symbol, or its long cut to a signed
 * 8-bit value; 0, 0.0 or null when missing or empty. */
kro_int object_attr_getlong(void *x, t_symbol *name);
kro_float object_attr_getfloat(void *x, t_symbol *name);
t_symbol *object_attr_getsym(void *x, t_symbol *name);
int8_t object_attr_getchar(void *x, t_symbol *name);

/* Set one value: the result of object_attr_setvalueof; -1 for a null object
 * or name. setchar cuts the value to a signed 8-bit long first (200 -> -56). */
kro_int object_attr_setlong(void *x, t_symbol *name, kro_int value);
kro_int object_attr_setfloat(void *x, t_symbol *name, kro_float value);
kro_int object_attr_setsym(void *x, t_symbol *name, t_symbol *value);
kro_int object_attr_setchar(void *x, t_symbol *name, kro_int value);
kro_int object_attr_setobj(void *x, t_symbol *name, void *value);

/* ==== Arrays (exported) ================================================== */

/* Copy at most max values into vals (not owned) and answer how many the
 * attribute holds (may exceed max); 0 for a null object, name or array, a
 * missing attribute or a failed read. Bytes are longs cut to 8 bits; doubles
 * carry the atoms' 32-bit precision. */
kro_int object_attr_getlong_array(void *x, t_symbol *name, kro_int max, kro_int *vals);
kro_int object_attr_getchar_array(void *x, t_symbol *name, kro_int max, uint8_t *vals);
kro_int object_attr_getfloat_array(void *x, t_symbol *name, kro_int max, kro_float *vals);
kro_int object_attr_getdouble_array(void *x, t_symbol *name, kro_int max, double *vals);
kro_int object_attr_getsym_array(void *x, t_symbol *name, kro_int max, t_symbol **vals);

/* Set count values of vals (not owned) with one object_attr_setvalueof: its
 * result; -1 for a null object, name or array; -4 when the atoms for more
 * than 256 values cannot be allocated. A count below 0 counts as 0. */
kro_int object_attr_setlong_array(void *x, t_symbol *name, kro_int count, const kro_int *vals);
kro_int object_attr_setchar_array(void *x, t_symbol *name, kro_int count, const uint8_t *vals);
kro_int object_attr_setfloat_array(void *x, t_symbol *name, kro_int count, const kro_float *vals);
kro_int object_attr_setdouble_array(void *x, t_symbol *name, kro_int count, const double *vals);
kro_int object_attr_setsym_array(void *x, t_symbol *name, kro_int count, t_symbol *const *vals);

/* ==== Creation arguments (exported) ====================================== */

/* The index of the first symbol atom beginning with "@"; ac when there is
 * none or av is null (0 for a negative ac). */
kro_int attr_args_offset(int16_t ac, t_atom *av);
/*
 * Applies every setting of the run to x: when the user may set the
 * attribute (object_attr_usercanset), x is sent the attribute's name with
 * the values through object_method; otherwise the error
 * "<class>: "<name>" is not a valid attribute argument" and the next setting
 * follows. av not owned. Nothing for a null object or atoms.
 */
void attr_args_process(void *x, int16_t ac, t_atom *av);
/* Stores every setting of the run in d: one value as that atom, several as
 * one atom array, none not at all (a name given twice keeps the later
 * values). 0; -2 for a null dictionary. */
kro_int attr_args_dictionary(t_dictionary *d, int16_t ac, t_atom *av);
/*
 * Sets x's attributes from the entries of d, in d's order: entries without
 * an attribute of their key, and box attributes (ATTR_FLAG_BOXATTR), are
 * skipped. An atom-array value is set as its atoms (string objects among
 * them turned into atoms inside d), or as the one array atom when the
 * attribute's own attribute "atomarray" is non-zero; a string value as the
 * symbol of its text. 0; -2 for a null object or dictionary.
 */
kro_int attr_dictionary_process(void *x, t_dictionary *d);

/* ==== Filters (exported unless said) ===================================== */

/* The function of a procedure filter: changes ac atoms of av in place. */
typedef kro_int (*t_attr_filter_proc_fn)(t_object *owner, t_object *attr, kro_int ac, t_atom *av);

/*
 * Install a clip filter ("attr_filter_clip" with the attribute's type) as
 * the set or get filter of attr. min, max, scale keep 32-bit float precision.
 * 0; -1 for a null attribute or when the filter cannot be made or installed
 * (the filter is freed then).
 *   ..._clip:        usescale 0
 *   ..._clip_scale:  usescale 1
 *   attr_addfilter_clip:       the set form
 *   attr_addfilter_clip_scale: the set form, then (when it succeeded) a get
 *     filter scaling by 1/scale without clipping, whose result is answered
 */
kro_int attr_addfilterset_clip(t_object *attr, double min, double max, kro_int usemin, kro_int usemax);
kro_int attr_addfilterget_clip(t_object *attr, double min, double max, kro_int usemin, kro_int usemax);
kro_int attr_addfilterset_clip_scale(t_object *attr, double scale, double min, double max, kro_int usemin,
                                     kro_int usemax);
kro_int attr_addfilterget_clip_scale(t_object *attr, double scale, double min, double max, kro_int usemin,
                                     kro_int usemax);
kro_int attr_addfilter_clip(t_object *attr, double min, double max, kro_int usemin, kro_int usemax);
kro_int attr_addfilter_clip_scale(t_object *attr, double scale, double min, double max, kro_int usemin,
                                  kro_int usemax);
/* Install a procedure filter calling proc (a t_attr_filter_proc_fn). 0; -1
 * as above. */
kro_int attr_addfilterset_proc(t_object *attr, method proc);
kro_int attr_addfilterget_proc(t_object *attr, method proc);
/* A new clip filter with its defaults (type "float64", scale 1, min 0, max 1,
 * usemin and usemax on), and a new procedure filter calling proc; the caller
 * owns it until it is installed. Null before the classes exist. */
t_object *attr_filter_clip_new(void);
t_object *attr_filter_proc_new(method proc);

KRO_EXTERN_C_END

#endif /* KRO_ATTRARGS_H */
