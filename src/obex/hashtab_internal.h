// hashtab_internal.h - internal calls of the hash table (hashtab.cpp) for
// the containers built on it.
#pragma once

#include <cstdint>

#include "kro/hashtab.h"

// Sends s with the first 15 words to every value that is an object, unless
// the table or its entry has flag 2 or 4 (through each entry's "forward").
extern "C" kro_int hashtab_methodall_words(t_hashtab *x, t_symbol *s, const kro_word words[16]);

// The slot of key in a table of slotcount slots: both halves of the pointer
// folded, modulo the slot count. A table's key order (hashtab_getkeys) is
// slot order, so a container that lists keys as a table would reckons with
// this.
inline kro_int hashtab_keyslot(const void *key, kro_int slotcount)
{
    uint64_t k = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    return static_cast<kro_int>(static_cast<uint32_t>(k ^ (k >> 32)) % static_cast<uint32_t>(slotcount));
}

// When x holds key: *held = its entry and 1, storing nothing. Otherwise
// *held = null and the result of hashtab_storeflags(x, key, val, flags), done
// without searching the slot a second time. Threads as hashtab_storeflags.
kro_int hashtab_storeflags_unlessheld(t_hashtab *x, t_symbol *key, t_object *val, kro_int flags,
                                     t_hashtab_entry **held);

// A table like hashtab_new(slotcount) whose block also holds extra (at most
// 4096) zeroed bytes, 16-aligned, after the table: *room = their address.
// They live and die with the table (object_free frees the one block). Null
// when memory runs out. For records that belong to one table alone.
t_hashtab *hashtab_new_extra(kro_int slotcount, kro_int extra, void **room);
// Whether p is the address of the extra bytes of x (made by hashtab_new_extra).
bool hashtab_isextra(t_hashtab *x, const void *p);
