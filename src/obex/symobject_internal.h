// symobject_internal.h - the calls of kro/symobject.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/symobject.h"

KRO_EXTERN_C_BEGIN

/* Makes the class "symobject" and registers it in "nobox", once; obex_init calls it. */
void symobject_initclass(void);

KRO_EXTERN_C_END
