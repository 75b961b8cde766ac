// hashtab_internal.h - internal calls of the hash table (hashtab.cpp) for
// the containers built on it.
#pragma once

#include "kro/hashtab.h"

// When x holds key: *held = its entry and 1, storing nothing. Otherwise
// *held = null and the result of hashtab_storeflags(x, key, val, flags), done
// without searching the slot a second time. Threads as hashtab_storeflags.
kro_int hashtab_storeflags_unlessheld(t_hashtab *x, t_symbol *key, t_object *val, kro_int flags,
                                     t_hashtab_entry **held);
