// patchertext_internal.h - the calls of kro/patchertext.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/patchertext.h"

KRO_EXTERN_C_BEGIN

/* 1 when the begin marker starts before length - 38 in text (which also ends
 * at a 0 byte), else 0; 0 for a null text. */
kro_int compression_istextcompressedjson(const char *text, kro_int length);
/* Compresses length bytes of text and puts the framed, 0-terminated text into
 * h (not owned; resized to hold it). 0, or -1 for a null argument or when
 * memory runs out. */
kro_int compression_compressjson(const char *text, kro_int length, t_handle h);
/* Decodes the framed text and puts the JSON, 0-terminated, into h (resized to
 * its length + 1). 0; -1 when there is no begin marker, the body is damaged
 * (bad base-64, a broken or truncated zlib stream) or it would inflate to
 * more than 256 MB: h is then left as it was. */
kro_int compression_decompressjson(const char *text, kro_int length, t_handle h);

KRO_EXTERN_C_END
