// sysfile_internal.h - the calls of kro/sysfile.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/sysfile.h"

KRO_EXTERN_C_BEGIN

/* A new record over an open platform file (takes ownership of the file unless
 * flags hold 0x10): 0, or -1 and *out null when memory runs out (the file is
 * then not closed). Used by the openers of path.h. */
int16_t sysfile_openplatform(kro_word file, kro_int flags, t_filehandle *out);

KRO_EXTERN_C_END
