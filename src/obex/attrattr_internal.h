// attrattr_internal.h - the calls of kro/attrattr.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/attrattr.h"

KRO_EXTERN_C_BEGIN

/* object_attr_getlong on the attribute object; 0 when the attribute is missing. */
kro_int object_attr_attr_getlong(void *x, t_symbol *attrname, t_symbol *attrattr);

/*
 * Freezes (freeze non-zero) or thaws the attribute: "frozen" becomes 1 or 0
 * and, when freezing, "freezevalue" the current value; then x notifies
 * "attr_freeze" with the attribute object. -> 0; -1 when the attribute is
 * missing or when thawing one that was never frozen (nothing added).
 */
kro_int object_attr_freeze(void *x, t_symbol *attrname, kro_int freeze);
/* The frozen value while frozen (count-and-array convention of
 * object_attr_getvalueof); otherwise -1 with frozenonly set, else the
 * current value. */
kro_int object_attr_getvalueof_frozen(void *x, t_symbol *attrname, kro_int frozenonly, kro_int *ac, t_atom **av);
/* Sets the attribute to its frozen value (object_attr_setvalueof, which
 * notifies "attr_modified") -> 0, or the error of reading the frozen value
 * (-1 when not frozen or missing). */
kro_int object_attr_copyfrozenvalue(void *x, t_symbol *attrname);

KRO_EXTERN_C_END
