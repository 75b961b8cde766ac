/*
 * quickmap.h - the quick map: a two-way map between two kinds of keys.
 *
 * Two hash tables of 59 slots, key 1 -> key 2 and key 2 -> key 1, both with
 * the table flag "plain data": the map never frees nor messages what it
 * holds, so freeing it leaves every key alive. Keys are pointers compared by
 * identity (symbols, objects, or small integers cast to pointers).
 *
 * Threads: no lock beyond those of the tables; a read-only map never locks.
 */
#ifndef KRO_QUICKMAP_H
#define KRO_QUICKMAP_H

#include "kro/hashtab.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* A quick map (class "quickmap", "nobox"); made by quickmap_new, freed with object_free. */
typedef struct _quickmap {
    t_object ob;        /* object header */
    t_hashtab *key1to2; /* key 1 -> key 2; owned */
    t_hashtab *key2to1; /* key 2 -> key 1; owned */
} t_quickmap;

/* Makes the class "quickmap" (methods "add", "lookup_key1", "lookup_key2",
 * callable from code) and registers it in "nobox", once. obex_init calls it. */
void quickmap_initclass(void);
/* A new empty map, or null when memory runs out. Caller frees with object_free. */
t_quickmap *quickmap_new(void);
/* The class free method: frees both tables (the keys stay alive). */
void quickmap_free(t_quickmap *x);
/* Maps key1 to key2 and key2 to key1 -> the second store's result. */
kro_int quickmap_add(t_quickmap *x, void *key1, void *key2);
/* hashtab_lookup in the first / the second table: 0 with the other key, or -1. */
kro_int quickmap_lookup_key1(t_quickmap *x, void *key1, void **key2);
kro_int quickmap_lookup_key2(t_quickmap *x, void *key2, void **key1);
/* Puts both tables into (non-zero) or out of read-only mode. */
void quickmap_readonly(t_quickmap *x, kro_int on);

KRO_EXTERN_C_END

#endif /* KRO_QUICKMAP_H */
