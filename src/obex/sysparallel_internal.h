// sysparallel_internal.h - the calls of kro/sysparallel.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/sysparallel.h"

KRO_EXTERN_C_BEGIN

/* Registers the two classes and sets up the pools, once. */
void sysparallel_init(void);
/* Pool threads started so far (all pools). For tests. */
kro_int sysparallel_threadcount(void);

KRO_EXTERN_C_END
