// attrargs_internal.h - the calls of kro/attrargs.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/attrargs.h"

KRO_EXTERN_C_BEGIN

/* Not exported. Makes and registers ("nobox") "attr_filter_clip" and
 * "attr_filter_proc". Once, from obex_init, after attr_init. */
void attr_filter_init(void);

KRO_EXTERN_C_END
