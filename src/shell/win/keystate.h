// keystate.h - the Windows side of the key queries.
//
// Keys are read in the classic modifier vocabulary: command is Ctrl, option
// Alt, control the right mouse button, caps lock the Caps Lock toggle. The
// key functions themselves keep their portable names (kro/uishims.h); the
// reader of a key's state can be replaced for tests. Any thread.
#pragma once

#include <windows.h>

#include "kro/kro_types.h"

// Reads the state of a virtual key: the high bit set while it is down, the
// low bit its toggle (Caps Lock).
typedef SHORT (*t_keystate_reader)(int vk);

KRO_EXTERN_C_BEGIN

/* Replaces the reader (null: the system's, GetAsyncKeyState for keys held
 * and GetKeyState for the Caps Lock toggle). */
void keystate_set_reader(t_keystate_reader reader);

KRO_EXTERN_C_END
