// picture.h - the "picture" object: the words of an old picture that a
// legacy patcher file spells out as numbers ("#K" lines), and the rule that
// recovers a pixel's alpha from the picture drawn over white and over black.
#pragma once

#include <cstdint>

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Makes the class "picture" and registers it in "nobox" (once). */
void picture_initclass(void);

KRO_EXTERN_C_END

// One pixel (bytes A, R, G, B) from its renderings over white (w) and over
// black (b): alpha from the difference of the last colour byte (255 where both
// agree, 0 where the picture left the ground untouched); where they differ
// the colour bytes are recovered and held within 0..255 (127 where alpha is 0).
void picture_unblend(const uint8_t w[4], const uint8_t b[4], uint8_t out[4]);
