// eventwindow.h - the application's hidden event window on Windows: the
// window of the application object's event pump (platform/eventpump.h),
// which also runs the font dialog from the main loop when it is posted
// k_eventpump_choosefont. Main thread.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// The event window (HWND) of the application object's pump, or null before
// the event timer is set up and after it is removed.
void *kroapplication_eventwindow(void);

KRO_EXTERN_C_END
