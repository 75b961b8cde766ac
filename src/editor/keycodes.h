// keycodes.h - the named key codes that patchers and plug-ins compare key
// events against ("key_return", "key_esc", ...): symbols whose bound value
// is the toolkit's key code on this platform, set once at start-up.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN
void jpatcher_api_initkeycodes(void);
KRO_EXTERN_C_END
