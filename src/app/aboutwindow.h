// aboutwindow.h - the about window: a locked patcher, made on first use and
// again after it was closed, centred on the first monitor, showing the
// program's picture "kro5about.png" and its version text. The "about"
// command of "kro" opens it. Main thread.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Makes the class "sysabout" ("nobox") once.
void sysabout_initclass(void);
// Shows the about window (made when there is none) in front; flag is not
// used. The about object, or null when it could not be made.
t_object *sysabout_show(kro_int flag);
// The about window's patcher while it exists, else null.
t_object *sysabout_getpatcher(void);

KRO_EXTERN_C_END
