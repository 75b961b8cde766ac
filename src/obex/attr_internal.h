// attr_internal.h - what the attribute modules (attr.cpp, attraccess.cpp)
// and the kernel's dispatch share beyond kro/attr.h.
//
// Everything here is internal: not part of the C interface.
#pragma once

#include "kro/attr.h"
// Calls of kro/attr.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Bytes of one stored value of the type; 0 and the line
 * "attribute: unknown type '%s'" for any other type (or null: "NULL"). */
kro_int attribute_sizeof(t_symbol *type);

/* Default accessors (t_attr_getter / t_attr_setter shapes). -2 for a null
 * attribute, -4 when memory runs out; the offset setter also refuses an
 * empty set with -2. */
kro_int attribute_method_get(void *owner, t_object *attr, kro_int *ac, t_atom **av);
kro_int attribute_method_set(void *owner, t_object *attr, kro_int ac, t_atom *av);
kro_int attr_offset_get(void *owner, t_object *attr, kro_int *ac, t_atom **av);
kro_int attr_offset_set(void *owner, t_object *attr, kro_int ac, t_atom *av);
kro_int attr_offset_array_get(void *owner, t_object *attr, kro_int *ac, t_atom **av);
kro_int attr_offset_array_set(void *owner, t_object *attr, kro_int ac, t_atom *av);
/* A filter object answers "filter" through object_method with the words
 * ("filter" symbol, kro_int ac, t_atom *av, void *owner, t_object *attr),
 * that is a method (filter, t_symbol *s, ac, av, owner, attr) changing the
 * atoms in place; its result is not consulted.
 * The accessors used while a filter is installed: the getter, then the get
 * filter's "filter" on the atoms; or the set filter's "filter" on a copy of
 * at most 256 atoms, then the setter with the copy. -2 without filter. */
kro_int attr_filterget_wrap(void *owner, t_object *attr, kro_int *ac, t_atom **av);
kro_int attr_filterset_wrap(void *owner, t_object *attr, kro_int ac, t_atom *av);

/* Not exported. Makes and registers ("nobox") the classes "attribute",
 * "attr_offset" and "attr_offset_array". Once, from obex_init. */
void attr_init(void);

/* Not exported. The same for classes wrapped with class_dumpout_wrap: sends
 * object_method(x, "dumpout", name, ac, av). -1 when s is not "get" plus a
 * name or the value cannot be read; else 0. */
kro_int object_attr_dumpout(void *x, t_symbol *s, kro_int ac, t_atom *av);

/* Not exported, debug only. 1 when attr's name is name. */
kro_int attr_symcompare(t_object *attr, t_symbol *name);
/* Not exported, debug only: listings on the system console (cpost). */
void class_print_attrs(t_class *c);
void object_print_attrs(t_object *x);
void object_print_attr(t_object *x, t_object *attr, kro_int depth);

KRO_EXTERN_C_END

// The object an object box holds (the patcher room's hook of objmethod.h),
// or null when box is no object box, no hook is installed or the box holds
// nothing but itself. Not owned. Defined in objmethod.cpp beside the hook.
t_object *object_method_boxobject(t_object *box);

// The accessor that reading ("get", get true) or writing attr goes through:
// its answer to "getmethod", so an installed filter is always in the path.
// Null when attr is null or has none.
method attr_accessor(t_object *attr, bool get);
