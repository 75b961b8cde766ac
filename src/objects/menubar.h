// menubar.h - the "menubar" object's class set-up and the calls its script
// editor and tests use.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Makes the classes "menubar" (box) and "mbreceiver" and the receiver bound
 * to "menubar" (once; start-up). */
void menubar_initclass(void);

KRO_EXTERN_C_END

// Replaces the menubar's script with the one in the text (message lines
// "#X about ...;" ... "#X end;"), as the script editor does: restored first
// when installed, then reinstalled.
void menubar_evaluate(t_object *x, const char *script);
// 1 while the menubar's menus are installed.
kro_int menubar_installed(t_object *x);
