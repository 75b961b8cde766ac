// activeframe.h - the native window of the window in front: what the
// application services hand out as the program's main frame (the owner of
// dialogs, alerts and shell launches on Windows).
//
// Main thread only.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// The toolkit's active top-level window, when it is a program window with a
// window object, asked for its native window ("getsyswind"); else null.
void *toplevel_activesyswind(void);

KRO_EXTERN_C_END
