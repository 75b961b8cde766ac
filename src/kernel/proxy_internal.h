// proxy_internal.h - the calls of kro/proxy.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/proxy.h"

KRO_EXTERN_C_BEGIN

/* Start-up: binds proxy_getinlet to the symbol "__proxy_getinlet__". */
void proxy_init(void);

KRO_EXTERN_C_END
