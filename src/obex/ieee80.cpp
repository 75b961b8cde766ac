// ieee80.cpp - converting doubles to and from the 80-bit extended format.
//
// The mantissa is written normalised: its top bit (the explicit integer bit)
// is set for every non-zero value, so that readers that expect it find it.
#include "kro/ieee80.h"
#include "obex/ieee80_internal.h"

#include <cmath>
#include <cstring>

// The 32-bit big-endian number at p.
static uint32_t read_be32(const unsigned char *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

static void write_be32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

double myUlongToDouble(uint32_t value) { return double(value); }

uint32_t myDoubleToUlong(double value)
{
    if (!(value > 0))
        return 0;
    if (value >= 4294967295.0)
        return 4294967295u;
    return uint32_t(value);
}

double ieee_80_to_double(const unsigned char *bytes)
{
    if (!bytes)
        return 0;
    int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    uint32_t high = read_be32(bytes + 2);
    uint32_t low = read_be32(bytes + 6);
    if (exponent == 0 && high == 0 && low == 0)
        return 0;
    double mantissa = std::ldexp(myUlongToDouble(high), -31) + std::ldexp(myUlongToDouble(low), -63);
    double value = std::ldexp(mantissa, exponent - 16383);
    return (bytes[0] & 0x80) ? -value : value;
}

void double_to_ieee_80(double value, unsigned char *bytes)
{
    if (!bytes)
        return;
    std::memset(bytes, 0, 10);
    if (value == 0 || std::isnan(value))
        return;
    double magnitude = std::fabs(value);
    int binexp = 0;
    std::frexp(magnitude, &binexp);  // magnitude = f * 2^binexp with f in [0.5, 1)
    int exponent = binexp - 1;       // the whole part of log2(magnitude)
    double scaled = std::ldexp(magnitude, 31 - exponent);
    uint32_t high = myDoubleToUlong(std::floor(scaled));
    uint32_t low = myDoubleToUlong(std::ldexp(scaled - std::floor(scaled), 32));
    int biased = exponent + 16383;
    biased = biased < 0 ? 0 : (biased > 0x7FFF ? 0x7FFF : biased);
    bytes[0] = static_cast<unsigned char>((biased >> 8) | (value < 0 ? 0x80 : 0));
    bytes[1] = static_cast<unsigned char>(biased);
    write_be32(bytes + 2, high);
    write_be32(bytes + 6, low);
}
