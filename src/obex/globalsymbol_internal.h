// globalsymbol_internal.h - the calls of kro/globalsymbol.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/globalsymbol.h"

KRO_EXTERN_C_BEGIN

/* Makes the class, the table of names and the notification symbols, once. */
void globalsymbol_initclass(void);

KRO_EXTERN_C_END
