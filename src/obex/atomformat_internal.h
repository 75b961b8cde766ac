// atomformat_internal.h - the calls of kro/atomformat.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/atomformat.h"

KRO_EXTERN_C_BEGIN

/* The same with the arguments in a va_list (for the format forms of the
 * convenience calls); args is consumed as the format says. */
kro_int atom_setformat_va(kro_int *ac, t_atom **av, const char *fmt, va_list args);

KRO_EXTERN_C_END
