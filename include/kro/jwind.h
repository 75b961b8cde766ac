/*
 * jwind.h - the window object that patcher views and other objects own.
 *
 * Least form: no window object is made yet; the stand-in patcher views stand
 * for the windows that would show them, and closing all windows closes those.
 * Main thread.
 */
#ifndef KRO_JWIND_H
#define KRO_JWIND_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Closes every program window, newest first; a top-level patcher is freed with
 * its last window. 0 when all windows closed, -1 when one refused. */
kro_int jwind_closeall(void);

KRO_EXTERN_C_END

#endif
