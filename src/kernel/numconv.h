// numconv.h - conversions of floating-point values into longs.
#pragma once

#include <cmath>
#include <cstdint>

#include "kro/kro_types.h"

// A value truncated toward zero into a long: NaN gives 0 and values beyond
// the 32-bit range give its ends (a plain cast would be undefined there).
inline kro_int kro_truncate(double f)
{
    if (std::isnan(f))
        return 0;
    if (f >= 2147483647.0)
        return INT32_MAX;
    if (f <= -2147483648.0)
        return INT32_MIN;
    return static_cast<kro_int>(f);
}
