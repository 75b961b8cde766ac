// symbol_short.h - the short spelling tests use for a symbol.
#pragma once

#include "kro/symbol.h"

namespace kro_test {

inline t_symbol *S(const char *s) { return gensym(s); }

}  // namespace kro_test
