/*
 * ieee80.h - the IEEE 754 80-bit extended format that sound-file headers use
 * for sample rates.
 *
 * Ten bytes, big-endian: bit 7 of byte 0 the sign; the 15 bits below it the
 * exponent, biased by 16383; bytes 2-5 and 6-9 the high and low halves of a
 * 64-bit mantissa with an explicit integer bit (set for every non-zero value
 * written here). Zero is ten zero bytes. Exponent 0x7FFF gets no special
 * meaning. Pure functions: any thread.
 */
#ifndef KRO_IEEE80_H
#define KRO_IEEE80_H

#include "kro/kro_types.h"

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

#endif /* KRO_IEEE80_H */
