// onecopy_internal.h - the calls of kro/onecopy.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/onecopy.h"

KRO_EXTERN_C_BEGIN

/* Registers the box class "onecopy" in "box", once. */
void onecopy_init(void);

/* The same for a patcher found by name in the search path. */
void *onecopy_stringload(const char *name);

KRO_EXTERN_C_END
