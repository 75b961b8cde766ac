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

/* Makes the class "indexmap" once (not registered in a name space). */
void indexmap_initclass(void);
/* A new empty map, or null when memory runs out. Caller frees with object_free. */
t_indexmap *indexmap_new(void);
/* The class free method: frees the entries, the table, the array and the
 * mutex; the data pointers are never freed. */
void indexmap_free(t_indexmap *x);
/* Empties the map (capacity back to 100). */
void indexmap_clear(t_indexmap *x);
/* Gives data the next index (the current count). Nothing when data is null,
 * in the map already, or memory runs out. */
void indexmap_append(t_indexmap *x, void *data);
/* Removes the entry of data and renumbers the ones after it: 0, or -1 when
 * data is absent. */
kro_int indexmap_delete(t_indexmap *x, void *data);
/* indexmap_delete of the data at index; -1 when index is not below the count. */
kro_int indexmap_delete_index(t_indexmap *x, kro_int index);
/* Removes the entries of n data pointers (absent ones ignored) / of n indexes
 * (those not below the count ignored) in one sweep that keeps the order of the
 * others and renumbers them from 0. Returns 0. */
kro_int indexmap_delete_multi(t_indexmap *x, kro_int n, void **datas);
kro_int indexmap_delete_index_multi(t_indexmap *x, kro_int n, kro_int *indexes);
/* Moves the entry of data to index (limited to the map), shifting the entries
 * between; every entry is renumbered. 0, or -1 when data is absent. */
kro_int indexmap_move(t_indexmap *x, void *data, kro_int index);
/* The data at index; null when index is not below the count. Not owned. */
void *indexmap_datafromindex(t_indexmap *x, kro_int index);
/* 0 and *index, or -1 when data is absent. */
kro_int indexmap_indexfromdata(t_indexmap *x, void *data, kro_int *index);
/* The count. */
kro_int indexmap_getsize(t_indexmap *x);
/* Reorders the entries with linklist_sort (cmp gets two data pointers;
 * non-zero: the first goes before the second) and renumbers them. */
void indexmap_sort(t_indexmap *x, t_linklist_cmpfn cmp);

KRO_EXTERN_C_END

#endif /* KRO_INDEXMAP_H */
