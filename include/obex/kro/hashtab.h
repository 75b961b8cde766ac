/*
 * hashtab.h - the hash table: keys (pointers compared by identity, normally
 * symbols) mapped to values (pointers the table owns unless told otherwise).
 *
 * A t_hashtab is an object of the "nobox" class "hashtab" with a fixed, odd
 * number of slots; each slot is a linked list (linklist.h) of entries, objects
 * of the class "hashtab_entry", made on the first store into that slot. A key
 * k goes to slot (uint32_t)(k ^ (k >> 32)) % slot count, so both halves of a
 * 64-bit pointer count. The order of keys is not something to rely on.
 *
 * Flags, for the table and for each entry (1, 2 and 4 as in linklist.h):
 *
 *     1      HASHTAB_FLAG_REFERENCE  the value is never freed by the table
 *     2      HASHTAB_FLAG_DATA       never freed and never sent messages
 *     4      HASHTAB_FLAG_MEMORY     a memory block, freed with sysmem_freeptr
 *     0x100  HASHTAB_FLAG_SILENT     changes are not notified
 *
 * With 1 or 2 in either place a value is never freed; else with 4 in either
 * place it is freed with sysmem_freeptr; else a value that is an object (it
 * carries the magic word) is freed as an object and anything else is left
 * alone. Storing a value over the same value never frees it.
 *
 * Every store notifies "hashtab_entry_new" (data: the key), every removal
 * "hashtab_entry_free" (the key), every clear or free "hashtab_free" (null),
 * through object_notify, unless the table or the entry is silent.
 *
 * Threads: the table has no lock of its own; each slot list locks itself per
 * list operation, so lookups are safe while another thread stores in another
 * slot, but callers that change one table from several threads hold their
 * own lock. A read-only table never locks. Results are 0 for success and -1
 * for failure unless said otherwise; a null table, a table without a slot
 * array or a missing out-pointer gives -1 (0 for counts and flags).
 */
#ifndef KRO_HASHTAB_H
#define KRO_HASHTAB_H

#include "kro/kro_types.h"
#include "kro/linklist.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* A hash table; made by hashtab_new, freed with object_free (or hashtab_chuck). */
typedef struct _hashtab {
    t_object ob;               /* object header */
    kro_int ht_slotcount;      /* number of slots, odd, fixed at creation (but in the kernel's own
                                  tables that grow with their contents) */
    t_linklist **ht_slots;     /* ht_slotcount slot lists (each null until its first store); owned, but a
                                  table of few slots reads one shared array of null slots until its
                                  first store */
    kro_int ht_readonly;       /* non-zero: every slot list is read-only */
    kro_int ht_flags;          /* table flags (HASHTAB_FLAG_...) */
    void *ht_spare;            /* not used by the table: the object extension keeps its record here */
} t_hashtab;

/* One key and its value: the item of its slot list. The key must stay the
 * first field after the header (linklist_findfirst_hashkey reads it there). */
typedef struct _hashtab_entry {
    t_object ob;               /* object header */
    t_symbol *key;             /* the key (any pointer); not owned */
    t_object *value;           /* the value; owned as the flags say */
    kro_int flags;             /* entry flags (HASHTAB_FLAG_...) */
    t_hashtab *parent;         /* the table holding the entry, or null; not owned */
} t_hashtab_entry;

enum {
    HASHTAB_FLAG_REFERENCE = 1,
    HASHTAB_FLAG_DATA = 2,
    HASHTAB_FLAG_MEMORY = 4,
    HASHTAB_FLAG_SILENT = 0x100
};

/* Slot count of hashtab_new(0). */
#define HASHTAB_DEFAULT_SLOTS 59

/* ---- Classes and life (exported) ----------------------------------------- */

/* A new table of slotcount slots: 59 for 0 or less, an even count raised to
 * the next odd one. Null when memory runs out. Caller frees with object_free. */
t_hashtab *hashtab_new(kro_int slotcount);
/* Detaches every value (none is freed), notifies "hashtab_free", then frees
 * the table with object_free. */
void hashtab_chuck(t_hashtab *x);
/* Removes every entry, freeing the values as the flags say, then notifies
 * "hashtab_free". */
kro_int hashtab_clear(t_hashtab *x);

/* ---- Storing (exported) --------------------------------------------------- */

/* hashtab_storeflags with entry flags 0. */
kro_int hashtab_store(t_hashtab *x, t_symbol *key, t_object *val);
/* Stores val under key with the entry flags (the table takes ownership as
 * the flags say). A value the key held before is freed as the table flags
 * and the entry's old flags say, unless it is val itself. -1 when memory for
 * the entry runs out (nothing stored). */
kro_int hashtab_storeflags(t_hashtab *x, t_symbol *key, t_object *val, kro_int flags);
/* Stores without ever freeing: an existing entry takes val and keeps its
 * flags; a new entry gets flags 0. */
kro_int hashtab_store_safe(t_hashtab *x, t_symbol *key, t_object *val);

/* ---- Looking up (exported) ------------------------------------------------ */

/* 0 and *val = the value, or -1 and null. The value stays the table's. */
kro_int hashtab_lookup(t_hashtab *x, t_symbol *key, t_object **val);
/* 0 and *entry, or -1 and null. Not owned. */
kro_int hashtab_lookupentry(t_hashtab *x, t_symbol *key, t_hashtab_entry **entry);
/* 0 with the value and the entry flags, or -1 with null and 0. */
kro_int hashtab_lookupflags(t_hashtab *x, t_symbol *key, t_object **val, kro_int *flags);
/* The number of entries; 0 for a null table. */
kro_int hashtab_getsize(t_hashtab *x);
/* The keys, slot 0 first. With *kc non-zero and *kv non-null that array gets
 * at most *kc keys; otherwise *kv becomes a new array of exactly the number of
 * entries (null when there are none) that the caller frees with
 * sysmem_freeptr. *kc becomes the number of keys stored. -1 when memory runs
 * out (*kc = 0, *kv = null). */
kro_int hashtab_getkeys(t_hashtab *x, kro_int *kc, t_symbol ***kv);
/* Reads or sets the table flags. */
kro_int hashtab_getflags(t_hashtab *x);
kro_int hashtab_flags(t_hashtab *x, kro_int flags);
/* The entry's flags, 0 when the key is absent. */
kro_int hashtab_getkeyflags(t_hashtab *x, t_symbol *key);
/* Sets the entry's flags; -1 when the key is absent. */
kro_int hashtab_keyflags(t_hashtab *x, t_symbol *key, kro_int flags);

/* ---- Removing (exported) -------------------------------------------------- */

/* Removes the key's entry, freeing the value as the flags say, and notifies
 * "hashtab_entry_free" unless silent. -1 (and no notification) when absent. */
kro_int hashtab_delete(t_hashtab *x, t_symbol *key);
/* The same without freeing the value (the caller keeps it). */
kro_int hashtab_chuckkey(t_hashtab *x, t_symbol *key);

/* ---- Visiting (exported; slot 0 first, each slot in its order) ----------- */

/* fun(entry, arg) for every entry (a t_hashtab_entry *, not the value), with
 * the slot list unlocked: fun may remove entries. Returns 0. */
kro_int hashtab_funall(t_hashtab *x, method fun, void *arg);
/* The first value v with cmpfn(v, cmpdata) non-zero: 0 with *o = v, or -1
 * with null. cmpfn runs with the slot list locked. */
kro_int hashtab_findfirst(t_hashtab *x, void **o, t_linklist_cmpfn cmpfn, void *cmpdata);
/* fun(value, arg) for every value that is an object. Returns 0. */
kro_int hashtab_objfunall(t_hashtab *x, method fun, void *arg);
#ifndef __cplusplus
/* Sends s with up to 15 native argument words (exactly 15 are read) to every
 * value that is an object, unless the table or its entry has flag 2 or 4
 * (through each entry's "forward"). C++ callers get the word-converting
 * overload below. */
kro_int hashtab_methodall(t_hashtab *x, t_symbol *s, ...);
#endif

/* Posts per-slot counts and totals to the console. */
void hashtab_print(t_hashtab *x);

/* ---- Entries (exported) --------------------------------------------------- */

KRO_EXTERN_C_END

#ifdef __cplusplus
/* The variadic C entry point under its C name. */
namespace kro_c {
extern "C" kro_int hashtab_methodall(t_hashtab *x, t_symbol *s, ...);
}  // namespace kro_c

/* C++ form of hashtab_methodall: converts each argument to a word and pads
 * with zeros. */
template <typename... A>
inline kro_int hashtab_methodall(t_hashtab *x, t_symbol *s, A... args)
{
    static_assert(sizeof...(A) <= 15, "at most 15 native argument words");
    const kro_word w[16] = {kro_native::word(args)...};
    return kro_c::hashtab_methodall(x, s, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10],
                                    w[11], w[12], w[13], w[14]);
}
#endif

#endif /* KRO_HASHTAB_H */
