// hashtab_internal.h - internal calls of the hash table (hashtab.cpp) for
// the containers built on it.
#pragma once

#include <cstdint>

#include "kro/hashtab.h"
// Calls of kro/hashtab.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Makes the classes "hashtab" and "hashtab_entry" and the symbols "forward"
 * and "objfun", once. obex_init calls it and registers both classes in
 * "nobox". */
void hashtab_init(void);
/* The class records once hashtab_init ran, else null (kernel only: obex_init
 * registers them). Not owned. */
t_class *hashtab_class(void);
t_class *hashtab_entry_class(void);

/* The class free method: frees every entry (and so the values as the flags
 * say) and the slot array, then notifies "hashtab_free" unless silent. */
void hashtab_free(t_hashtab *x);

/* Read-only mode on or off for the table and all its slot lists. */
kro_int hashtab_readonly(t_hashtab *x, kro_int readonly);

/* Appends the table's entries (in getkeys order) to list, which must not
 * free its items (flags 1, or chuck it). Returns 0. */
kro_int hashtab_entriestolinklist(t_hashtab *x, t_linklist *list);
/* fun(entry, arg) for every entry in the order of linklist_sort with cmp
 * (cmp gets two entries). An entry removed by an earlier call is skipped.
 * Returns 0. */
kro_int hashtab_funall_sorted(t_hashtab *x, method fun, void *arg, t_linklist_cmpfn cmp);
/* The same over the entries of both tables together. */
kro_int hashtab_merge_funall_sorted(t_hashtab *x, t_hashtab *y, method fun, void *arg, t_linklist_cmpfn cmp);

/* A new entry (flags 0, no table), or null. Freed with object_free, which
 * frees the value as hashtab_entry_free says. */
t_hashtab_entry *hashtab_entry_new(t_symbol *key, t_object *val);
/* The class free method: frees the value as the entry's and its table's
 * flags say, then clears value, flags and table. */
void hashtab_entry_free(t_hashtab_entry *x);
/* Detaches the value (sets it to null) without freeing it. */
void hashtab_entry_null(t_hashtab_entry *x);
/* The "forward" method: sends s with the 15 words to the value when it is an
 * object and neither the entry nor its table has flag 2 or 4 -> the result. */
void *hashtab_entry_forward(t_hashtab_entry *x, t_symbol *s, kro_word w0, kro_word w1, kro_word w2,
                            kro_word w3, kro_word w4, kro_word w5, kro_word w6, kro_word w7, kro_word w8,
                            kro_word w9, kro_word w10, kro_word w11, kro_word w12, kro_word w13, kro_word w14);
/* The "objfun" method: fun(value, arg) when the value is an object -> its result. */
void *hashtab_entry_objfun(t_hashtab_entry *x, method fun, void *arg);
/* 1 when key is not null and is the entry's key, else 0. */
kro_int entry_symcompare(t_hashtab_entry *x, t_symbol *key);

KRO_EXTERN_C_END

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

// A table like hashtab_new(slotcount) that moves its entries into about
// four times the slots whenever it holds more than two entries a slot, so a
// look-up costs the same however many it holds. Its key order changes when
// it grows. Kept for the kernel's own tables that grow with a document (the
// object registry's, the patchers' by id and by global name); null when
// memory runs out.
t_hashtab *hashtab_new_growing(kro_int slotcount);

// A table like hashtab_new(slotcount) whose block also holds extra (at most
// 4096) zeroed bytes, 16-aligned, after the table: *room = their address.
// They live and die with the table (object_free frees the one block). Null
// when memory runs out. For records that belong to one table alone.
t_hashtab *hashtab_new_extra(kro_int slotcount, kro_int extra, void **room);
// Whether p is the address of the extra bytes of x (made by hashtab_new_extra).
bool hashtab_isextra(t_hashtab *x, const void *p);
