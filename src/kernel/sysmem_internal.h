// sysmem_internal.h - the calls of kro/sysmem.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/sysmem.h"

KRO_EXTERN_C_BEGIN

/* The same as sysmem_copyptr. */
void BlockMoveData(const void *src, void *dst, kro_int bytes);

/* Start-up step: makes the two small-block heaps (main thread, once). */
void utils_init(void);
/* Idle-tick step: gives each heap a spare large block when it has none. Does
 * nothing at interrupt level (g_timer_in_isr or inISR raised). */
void utils_poll(void);

/* sysmem_lockhandle(h, 1) and sysmem_lockhandle(h, 0). */
void sysmem_hlock(t_handle h);
void sysmem_hunlock(t_handle h);

/* Appends the text with its NUL; when the handle ends with a NUL the text
 * starts on it, so a text handle stays one string -> 0, -1 for a null
 * argument, or the resize error. */
kro_int sysmem_appendtextptrtohand(const char *text, t_handle h);

KRO_EXTERN_C_END
