// sidewheel.h - a wheel tilted or swiped sideways scrolls windows sideways.
//
// X servers send a sideways wheel step as a press of button 6 (left) or 7
// (right); the toolkit reads only buttons 1 to 5 and drops those presses.
// Elsewhere the toolkit reports sideways steps itself: nothing to do.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Once, on the toolkit's own connection when there is a display: from then
// on a press of button 6 or 7 over one of the program's windows reaches that
// window as a horizontal wheel step of the size the toolkit gives a vertical
// one (to the left for 6, to the right for 7). Main thread. 1 when the steps
// are reported, else 0.
kro_int sidewheel_install(void);

KRO_EXTERN_C_END
