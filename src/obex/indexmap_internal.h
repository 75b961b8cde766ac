// indexmap_internal.h - the calls of kro/indexmap.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/indexmap.h"

KRO_EXTERN_C_BEGIN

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
