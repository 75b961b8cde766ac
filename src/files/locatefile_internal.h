// locatefile_internal.h - the calls of kro/locatefile.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/locatefile.h"

KRO_EXTERN_C_BEGIN

/* "useslowbutcompletesearching" (integer): its low byte becomes
 * g_kro_use_slow_but_complete_searching. */
void locatefile_useslowbutcompletesearching(void *x, kro_int on);

KRO_EXTERN_C_END
