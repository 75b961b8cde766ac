// qtimage_internal.h - the calls of kro/qtimage.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/qtimage.h"

KRO_EXTERN_C_BEGIN

/* A new buffer of at least 1 by 1 pixels, cleared (null: no memory). */
t_qti_offscreen *qti_offscreen_new(kro_int width, kro_int height, kro_int pixelformat);
/* Frees the buffer and its pixels (null: nothing). */
void qti_offscreen_free(t_qti_offscreen *x);

kro_int qti_extra_flags_get(t_qti_extra *x, kro_int *flags);
kro_int qti_extra_flags_set(t_qti_extra *x, kro_int flags);

KRO_EXTERN_C_END
