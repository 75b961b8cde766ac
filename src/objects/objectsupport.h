// objectsupport.h - small helpers that many objects' sources share.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "kro/kro_types.h"
#include "kro/sysmem.h"

constexpr int k_assist_size = 256;     // bytes of the caller's assistance buffer
constexpr kro_int k_assist_inlet = 1;  // "assist" kind of an inlet (anything else: an outlet)

// An atom count as the short the outlet and defer calls take (clamped to 0..INT16_MAX).
inline int16_t short_count(kro_int n) { return static_cast<int16_t>(std::clamp<kro_int>(n, 0, INT16_MAX)); }

// A cleared table of n entries of the given size (at least one entry).
inline void *table_new(kro_int n, size_t size)
{
    return sysmem_newptrclear(static_cast<kro_int>(std::max<kro_int>(n, 1) * size));
}
