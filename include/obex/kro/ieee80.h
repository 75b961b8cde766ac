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

KRO_EXTERN_C_END

#endif /* KRO_IEEE80_H */
