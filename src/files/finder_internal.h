// finder_internal.h - the calls of kro/finder.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/finder.h"

KRO_EXTERN_C_BEGIN

/* "oblist" (category, class): files the class under the category, making
 * the category when it is new. 0. Not exported. */
kro_int finder_symaddclass(void *x, t_symbol *category, t_symbol *classname);
/* Every category name in order, in a new array; *count 0 and no array when
 * there is none. Not exported. */
void finder_getcategories(kro_int *count, t_symbol ***names);
/* The classes of a category in order, in a new array; *count 0 for a
 * category never made. Not exported. */
void finder_getclasses(t_symbol *category, kro_int *count, t_symbol ***names);
/* The categories holding the class, in category order: 0; -1 for a null out
 * argument; -4 when memory is missing. *count 0 and no array when none. Not
 * exported. */
kro_int finder_getcategories_forclassname(t_symbol *classname, kro_int *count, t_symbol ***names);
/* "findertest": posts "cat: %s" for each category, then " %s" for each of
 * its classes. Not exported. */
void finder_test(void);

KRO_EXTERN_C_END
