// jqd_internal.h - the calls of kro/jqd.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/jqd.h"

KRO_EXTERN_C_BEGIN

void qd_initclass(void);

KRO_EXTERN_C_END
