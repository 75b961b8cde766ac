// typecodes.h - four-character codes that several file services share (file
// types, and the chunk ids that reuse them).
#pragma once

#include "kro/kro_types.h"

constexpr t_fourcc k_text = KRO_FOURCC('T', 'E', 'X', 'T');
constexpr t_fourcc k_json = KRO_FOURCC('J', 'S', 'O', 'N');
constexpr t_fourcc k_krob = KRO_FOURCC('k', 'r', 'o', 'b');
constexpr t_fourcc k_ilax = KRO_FOURCC('i', 'L', 'a', 'X');
constexpr t_fourcc k_ilaf = KRO_FOURCC('i', 'L', 'a', 'F');
constexpr t_fourcc k_rsrc = KRO_FOURCC('r', 's', 'r', 'c');
constexpr t_fourcc k_collective = KRO_FOURCC('q', 'z', '@', 'c');
