// sharedimages.h - the window images the program shares with the X server go
// with the program, however it ends, and are the program's own.
//
// The toolkit draws each window into an image in a shared memory segment the
// X server attaches too, made readable and writable by every user of the
// machine and marked for removal only when the toolkit destroys the image: a
// program ended by a signal or a crash left its segments in the system for
// good (the system's table of them fills, and programs then draw without
// them), and any local user could read or change what its windows show. Once
// installed, a segment is the program's user's alone and marked for removal
// as soon as the server has attached it: it goes when the last of the two
// lets it go. Elsewhere there is nothing to do.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Once, on the toolkit's own connection when there is a display, before the
// first window is painted. Main thread. 1 when installed, else 0.
kro_int sharedimages_install(void);

KRO_EXTERN_C_END
