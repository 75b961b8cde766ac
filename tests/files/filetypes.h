// filetypes.h - the four-character file types the file tests name, shared so
// that the tests of one program agree on them.
#pragma once

#include "kro/kro_types.h"

namespace kro_test {

inline constexpr t_fourcc kText = KRO_FOURCC('T', 'E', 'X', 'T');
inline constexpr t_fourcc kJson = KRO_FOURCC('J', 'S', 'O', 'N');
inline constexpr t_fourcc kKrob = KRO_FOURCC('k', 'r', 'o', 'b');
inline constexpr t_fourcc kColl = KRO_FOURCC('q', 'z', '@', 'c');
inline constexpr t_fourcc kNone = KRO_FOURCC('N', 'O', 'N', 'E');

}  // namespace kro_test
