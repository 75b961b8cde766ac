/*
 * indexmap.h - the index map: a dense, ordered numbering of data pointers,
 * looked up both ways (index to pointer by array, pointer to index by an
 * open-addressed hash table).
 *
 * Invariant: for every i below the count, entry i of the array has index i,
 * and the table maps its data pointer to it. Removing entries renumbers the
 * rest so that the numbering stays dense. The map never owns the data.
 *
 * Threads: the map's mutex covers clear, append, the deletes and sort;
 * indexmap_move, the lookups and indexmap_getsize take no lock, so callers
 * that look up while another thread changes the map hold their own lock.
 */
#ifndef KRO_INDEXMAP_H
#define KRO_INDEXMAP_H

#include "kro/hashtab.h"
#include "kro/linklist.h"
#include "kro/object.h"
#include "kro/systhread.h"

KRO_EXTERN_C_BEGIN

/* One numbered data pointer (owned by the map, kept in blocks of entries). */
typedef struct _indexmap_entry {
    kro_int index;  /* its position in the array */
    void *data;     /* the data pointer; not owned */
    kro_int mark;   /* set while a multiple delete is in progress */
} t_indexmap_entry;

/* An index map (class "indexmap"); made by indexmap_new, freed with object_free.
 * The fields are the map's own: use the functions below. */
typedef struct _indexmap {
    t_object ob;                   /* object header */
    t_indexmap_entry **slots;      /* open-addressed table, data pointer -> entry, 2^slotbits slots; owned */
    kro_int slotbits;
    t_indexmap_entry **entries;    /* capacity slots, the first count used; owned */
    kro_int capacity;              /* slots of entries: 100 at start, grown by half */
    kro_int count;                 /* entries in use */
    t_systhread_mutex mutex;       /* plain mutex; owned */
    void *blocks;                  /* blocks the entries live in, chained; owned */
    t_indexmap_entry *spare;       /* entries free for reuse, chained through data; not owned */
} t_indexmap;

KRO_EXTERN_C_END

#endif /* KRO_INDEXMAP_H */
