// jclue_internal.h - the calls of kro/jclue.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/jclue.h"

KRO_EXTERN_C_BEGIN

/* The last clue's headline and text, and its kind (0 system, 1 user). */
void jclue_getlast(const char **headline, const char **text, kro_int *kind);

KRO_EXTERN_C_END
