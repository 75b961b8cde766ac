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

KRO_EXTERN_C_END

#endif /* KRO_QUICKMAP_H */
