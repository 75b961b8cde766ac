// dictionary_internal.h - internal calls of the dictionary (dictionary.cpp)
// for the readers that build dictionaries, and the hash-table call
// (hashtab.cpp) that the dictionary builds on.
#pragma once

#include "kro/dictionary.h"

// A new empty dictionary like dictionary_new, read-only from birth when
// readonly is non-zero: the same state as dictionary_new followed by
// dictionary_readonly(x, 1), made without visiting the empty slots. Null when
// memory runs out. Caller frees with object_free. Any thread.
t_dictionary *dictionary_newreadonly(kro_int readonly);

// When x holds key: *held = its entry and 1, storing nothing. Otherwise
// *held = null and the result of hashtab_storeflags(x, key, val, flags), done
// without searching the slot a second time (in hashtab.cpp).
kro_int hashtab_storeflags_unlessheld(t_hashtab *x, t_symbol *key, t_object *val, kro_int flags,
                                     t_hashtab_entry **held);
