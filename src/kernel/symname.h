// symname.h - the short form of gensym that the sources of many rooms use.
#pragma once

#include "kro/symbol.h"

// The symbol named by a C string (gensym under a shorter name, for tables of
// selectors and attribute names).
inline t_symbol *sym(const char *text) { return gensym(text); }
