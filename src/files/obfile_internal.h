// obfile_internal.h - the calls of kro/obfile.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/obfile.h"

KRO_EXTERN_C_BEGIN

/* Makes the class "obfile", registers it in "nobox" and makes the selector
 * symbols; once (a second call does nothing). Start-up, main thread. */
void obfile_init(void);

/* The float whose four bytes are those of f in reverse order. */
float swapf32(float f);
/* The double whose eight bytes are those of d in reverse order. */
double swapf64(double d);

KRO_EXTERN_C_END
