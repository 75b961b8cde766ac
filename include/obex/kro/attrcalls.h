/*
 * attrcalls.h - typed convenience calls: native values, arrays, message text,
 * message buffers, attribute values, object values and formats turned into
 * atoms for the kernel calls that take atoms.
 *
 * Five families wrap one underlying call each:
 *   sending    object_method_<src>  (x, selector, source, rv) -> object_method_typed
 *   calling    call_method_<src>    (m, x, selector, source, rv) -> call_method_typed
 *   attribute  object_attr_set<src> (x, attrname, source) -> object_attr_setvalueof
 *   making an attribute  attribute_new_<src> (name, type, flags, source) -> attribute_new_atoms
 *   making an object     object_new_<src> (name space, class, source) -> object_new_typed
 * rv is an optional atom (null allowed) for the result of code-14 methods.
 * Each wrapper converts its source into a temporary atom array, makes the
 * one call, frees what it allocated and answers the call's result; it posts
 * nothing of its own. One value and arrays of up to 2048 values use the
 * stack; longer arrays one block of exactly their size (-4 when that cannot
 * be had, and no call is made). The typed one-value and array attribute
 * setters are in attrargs.h.
 *
 * Count-and-array rule of the conversions: a non-zero *ac with a non-null
 * *av is the caller's array and its capacity; otherwise the conversion
 * allocates exactly what it needs (sysmem_newptr; caller frees with
 * sysmem_freeptr), or leaves *ac 0 and *av null when there is nothing.
 *
 * Threads: the caller's; nothing is shared between calls.
 */
#ifndef KRO_ATTRCALLS_H
#define KRO_ATTRCALLS_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

struct binbuf;

/* ==== Array conversions (exported) ======================================= */
/* (atom count, atoms, value count, values): copy the smaller count; nothing
 * when a count is below 1 or a pointer null; -1 when the destination is
 * shorter than the source, else 0. */

kro_int atom_setchar_array(kro_int ac, t_atom *av, kro_int count, const uint8_t *vals);    /* long atoms 0..255 */
kro_int atom_setlong_array(kro_int ac, t_atom *av, kro_int count, const kro_int *vals);
kro_int atom_setfloat_array(kro_int ac, t_atom *av, kro_int count, const kro_float *vals);
kro_int atom_setdouble_array(kro_int ac, t_atom *av, kro_int count, const double *vals);  /* float atoms */
kro_int atom_setsym_array(kro_int ac, t_atom *av, kro_int count, t_symbol *const *vals);
kro_int atom_setobj_array(kro_int ac, t_atom *av, kro_int count, void *const *vals);
kro_int atom_setatom_array(kro_int ac, t_atom *av, kro_int count, const t_atom *vals);
kro_int atom_getchar_array(kro_int ac, const t_atom *av, kro_int count, uint8_t *vals);   /* long cut to 8 bits */
kro_int atom_getlong_array(kro_int ac, const t_atom *av, kro_int count, kro_int *vals);
kro_int atom_getfloat_array(kro_int ac, const t_atom *av, kro_int count, kro_float *vals);
kro_int atom_getdouble_array(kro_int ac, const t_atom *av, kro_int count, double *vals);
kro_int atom_getsym_array(kro_int ac, const t_atom *av, kro_int count, t_symbol **vals);
kro_int atom_getobj_array(kro_int ac, const t_atom *av, kro_int count, void **vals);
kro_int atom_getatom_array(kro_int ac, const t_atom *av, kro_int count, t_atom *vals);

/* ==== Atom sources (exported; the count-and-array rule) ================== */

/* The atoms of a zero-terminated message text (the message lexer), at most
 * the caller's capacity or 1,048,576 atoms. 0; nothing for a null ac or av;
 * null or empty text gives count 0 and allocates nothing. */
kro_int atom_setparse(kro_int *ac, t_atom **av, const char *text);
/* The atoms of a message buffer in order, at most the caller's capacity.
 * 0; -1 when an array was needed and cannot be had; nothing for a null ac or
 * av; a null or empty buffer gives count 0. */
kro_int atom_setbinbuf(kro_int *ac, t_atom **av, struct binbuf *b);
/* object_attr_getvalueof (obj, attrname, ac, av) and its result. */
kro_int atom_setattrval(kro_int *ac, t_atom **av, t_symbol *attrname, void *obj);
/* object_getvalueof (obj, ac, av) and its result. */
kro_int atom_setobjval(kro_int *ac, t_atom **av, void *obj);

/* ==== Underlying calls (exported) ======================================== */

/* m (a typed method, not owned) called with (x, s, ac, av, rv) -> its result;
 * -2 when m is null. */
kro_int call_method_typed(method m, void *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv);
/* A new "attribute" (attribute_new with default accessors) set to the atoms
 * with no owner; with no atoms a "symbol" attribute holds one empty symbol.
 * Null when it cannot be made. Caller owns it. */
t_object *attribute_new_atoms(const char *name, t_symbol *type, kro_int flags, kro_int ac, t_atom *av);

/* ==== Sending: object_method_typed (exported) ============================ */

kro_int object_method_char(void *x, t_symbol *s, kro_int v, t_atom *rv);  /* low 8 bits, unsigned */
kro_int object_method_long(void *x, t_symbol *s, kro_int v, t_atom *rv);
kro_int object_method_float(void *x, t_symbol *s, kro_float v, t_atom *rv);
kro_int object_method_double(void *x, t_symbol *s, double v, t_atom *rv);
kro_int object_method_sym(void *x, t_symbol *s, t_symbol *v, t_atom *rv);
kro_int object_method_obj(void *x, t_symbol *s, void *v, t_atom *rv);
kro_int object_method_char_array(void *x, t_symbol *s, kro_int count, const uint8_t *vals, t_atom *rv);
kro_int object_method_long_array(void *x, t_symbol *s, kro_int count, const kro_int *vals, t_atom *rv);
kro_int object_method_float_array(void *x, t_symbol *s, kro_int count, const kro_float *vals, t_atom *rv);
kro_int object_method_double_array(void *x, t_symbol *s, kro_int count, const double *vals, t_atom *rv);
kro_int object_method_sym_array(void *x, t_symbol *s, kro_int count, t_symbol *const *vals, t_atom *rv);
kro_int object_method_obj_array(void *x, t_symbol *s, kro_int count, void *const *vals, t_atom *rv);
kro_int object_method_parse(void *x, t_symbol *s, const char *text, t_atom *rv);
kro_int object_method_binbuf(void *x, t_symbol *s, struct binbuf *b, t_atom *rv);
kro_int object_method_attrval(void *x, t_symbol *s, t_symbol *attrname, void *obj, t_atom *rv);
kro_int object_method_objval(void *x, t_symbol *s, void *obj, t_atom *rv);
kro_int object_method_format(void *x, t_symbol *s, t_atom *rv, const char *fmt, ...);

/* ==== Calling: call_method_typed (exported) ============================== */

kro_int call_method_char(method m, void *x, t_symbol *s, kro_int v, t_atom *rv);
kro_int call_method_long(method m, void *x, t_symbol *s, kro_int v, t_atom *rv);
kro_int call_method_float(method m, void *x, t_symbol *s, kro_float v, t_atom *rv);
kro_int call_method_double(method m, void *x, t_symbol *s, double v, t_atom *rv);
kro_int call_method_sym(method m, void *x, t_symbol *s, t_symbol *v, t_atom *rv);
kro_int call_method_obj(method m, void *x, t_symbol *s, void *v, t_atom *rv);
kro_int call_method_char_array(method m, void *x, t_symbol *s, kro_int count, const uint8_t *vals, t_atom *rv);
kro_int call_method_long_array(method m, void *x, t_symbol *s, kro_int count, const kro_int *vals, t_atom *rv);
kro_int call_method_float_array(method m, void *x, t_symbol *s, kro_int count, const kro_float *vals,
                                t_atom *rv);
kro_int call_method_double_array(method m, void *x, t_symbol *s, kro_int count, const double *vals, t_atom *rv);
kro_int call_method_sym_array(method m, void *x, t_symbol *s, kro_int count, t_symbol *const *vals,
                              t_atom *rv);
kro_int call_method_obj_array(method m, void *x, t_symbol *s, kro_int count, void *const *vals, t_atom *rv);
kro_int call_method_parse(method m, void *x, t_symbol *s, const char *text, t_atom *rv);
kro_int call_method_binbuf(method m, void *x, t_symbol *s, struct binbuf *b, t_atom *rv);
kro_int call_method_attrval(method m, void *x, t_symbol *s, t_symbol *attrname, void *obj, t_atom *rv);
kro_int call_method_objval(method m, void *x, t_symbol *s, void *obj, t_atom *rv);
kro_int call_method_format(method m, void *x, t_symbol *s, t_atom *rv, const char *fmt, ...);

/* ==== Setting an attribute: object_attr_setvalueof (exported) ============ */

kro_int object_attr_setparse(void *x, t_symbol *attrname, const char *text);
kro_int object_attr_setbinbuf(void *x, t_symbol *attrname, struct binbuf *b);
kro_int object_attr_setattrval(void *x, t_symbol *attrname, t_symbol *srcattrname, void *srcobj);
kro_int object_attr_setobjval(void *x, t_symbol *attrname, void *srcobj);
kro_int object_attr_setformat(void *x, t_symbol *attrname, const char *fmt, ...);

/* ==== Making an attribute: attribute_new_atoms (exported) ================ */

t_object *attribute_new_parse(const char *name, t_symbol *type, kro_int flags, const char *text);
t_object *attribute_new_binbuf(const char *name, t_symbol *type, kro_int flags, struct binbuf *b);
t_object *attribute_new_attrval(const char *name, t_symbol *type, kro_int flags, t_symbol *attrname, void *obj);
t_object *attribute_new_objval(const char *name, t_symbol *type, kro_int flags, void *obj);
t_object *attribute_new_format(const char *name, t_symbol *type, kro_int flags, const char *fmt, ...);

/* ==== Making an object: object_new_typed (exported) ====================== */

void *object_new_parse(t_symbol *name_space, t_symbol *classname, const char *text);
void *object_new_binbuf(t_symbol *name_space, t_symbol *classname, struct binbuf *b);
void *object_new_attrval(t_symbol *name_space, t_symbol *classname, t_symbol *attrname, void *obj);
void *object_new_objval(t_symbol *name_space, t_symbol *classname, void *obj);
void *object_new_format(t_symbol *name_space, t_symbol *classname, const char *fmt, ...);

KRO_EXTERN_C_END

#endif /* KRO_ATTRCALLS_H */
