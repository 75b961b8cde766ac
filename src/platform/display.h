// display.h - whether the process has an X display to show windows on.
//
// A program started without DISPLAY must not reach any X server: the toolkit
// would fall back to ":0", which may be some other session's (or a test's)
// server. display_settle_unset, run before the toolkit starts, names a
// display that cannot be opened instead, so every later attempt fails at
// once without a connection; display_available then answers 0.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// The DISPLAY value that stands for "no display" (it names no server).
#define DISPLAY_NONE "none"

// When DISPLAY is unset or empty, sets it to DISPLAY_NONE. Call before any
// thread starts (it changes the environment).
void display_settle_unset(void);
// 1 when DISPLAY names a display (set, not empty, not DISPLAY_NONE). Any thread.
kro_int display_available(void);

KRO_EXTERN_C_END
