// keyrepeat.h - a held key reported as repeated presses and one release.
//
// An X server repeating a held key sends a release before every repeated
// press. The toolkit drops such a release only when the press is already
// queued behind it, so a program reading events as they come sees the key go
// up and down again and again. Asking the server for detectable auto-repeat
// (XKB) makes it send the repeats as presses alone and one release when the
// key is really let go. Elsewhere there is nothing to do.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Asks once, on the toolkit's own connection, when there is a display. Main
// thread. 1 when the server repeats keys without releases, else 0.
kro_int keyrepeat_detectable(void);

KRO_EXTERN_C_END
