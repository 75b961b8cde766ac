// sysfile_internal.h - the calls of kro/sysfile.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/sysfile.h"

KRO_EXTERN_C_BEGIN

/* A new record over an open platform file (takes ownership of the file unless
 * flags hold 0x10): 0, or -1 and *out null when memory runs out (the file is
 * then not closed). Used by the openers of path.h. */
int16_t sysfile_openplatform(kro_word file, kro_int flags, t_filehandle *out);

/* The words for a status of this module, for the console: the system's text
 * for an errno value ("No space left on device"), "end of file" for
 * SYSFILE_ERR_EOF, "failed" for anything else. The text is the calling
 * thread's own until its next call. */
const char *sysfile_errortext(int status);

/* Posts the error "error <status> writing <name> (<words>)": the line of every
 * settings and document writer whose file could not be written. */
void sysfile_posterror_writing(int status, const char *name);

KRO_EXTERN_C_END
