// ieee80_internal.h - the calls of kro/ieee80.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/ieee80.h"

KRO_EXTERN_C_BEGIN

/* The value of ten bytes (read, not kept): high * 2^-31 + low * 2^-63, times
 * 2^(exponent - 16383), negated when the sign is set; zero bytes give 0. */
double ieee_80_to_double(const unsigned char *bytes);
/* Writes value into ten bytes; zero and negative zero give ten zero bytes.
 * Magnitudes outside the format's range are clamped field by field. */
void double_to_ieee_80(double value, unsigned char *bytes);
/* An unsigned 32-bit value as a double, and back (truncated, clamped to
 * 0 .. 4294967295; a NaN gives 0). */
double myUlongToDouble(uint32_t value);
uint32_t myDoubleToUlong(double value);

KRO_EXTERN_C_END
