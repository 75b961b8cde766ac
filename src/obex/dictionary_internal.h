// dictionary_internal.h - internal calls of the dictionary (dictionary.cpp)
// for the readers that build dictionaries.
#pragma once

#include <vector>

#include "kro/dictionary.h"

// A new empty dictionary like dictionary_new, read-only from birth when
// readonly is non-zero: the same state as dictionary_new followed by
// dictionary_readonly(x, 1), made without visiting the empty slots. Null when
// memory runs out. Caller frees with object_free. Any thread.
t_dictionary *dictionary_newreadonly(kro_int readonly);

// The entries of x in order, taken in one locked walk (none when x is null):
// a reader of many values without the look-up by key of each. The entries
// stay the dictionary's, valid while x is not changed.
std::vector<t_dictionary_entry *> dictionary_entries(t_dictionary *x);

// dictionary_appendatom for a key the caller has just found missing from x
// (nothing changed x since): the entry is appended without searching for an
// old one to replace.
kro_int dictionary_appendatom_absent(t_dictionary *x, t_symbol *key, const t_atom *value);
