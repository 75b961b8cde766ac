// linklist_internal.h - kernel-internal calls of the linked list (linklist.cpp)
// for containers built on it.
#pragma once

#include "kro/linklist.h"
// Calls of kro/linklist.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Makes the class "linklist" once (any later call does nothing). obex_init
 * calls it and registers the class in "nobox". */
void linklist_init(void);
/* The class record once linklist_init ran, else null (kernel only: obex_init
 * registers it). Not owned. */
t_class *linklist_class(void);

/* The class free method: linklist_clear, then frees the mutex. Runs through
 * object_free; never call it directly on a list that object_free will free. */
void linklist_free(t_linklist *x);

/* The same, matching items whose first field after the object header (the
 * key of a hash-table entry) equals key. */
kro_int linklist_findfirst_hashkey(t_linklist *x, void **o, t_symbol *key);

/* The element holding p (the cursor is tried first), null when absent. */
t_llelem *linklist_objptr2nodeptr(t_linklist *x, void *p);
/* The flags of the element holding o, 0 when absent. */
kro_int linklist_getobjptrflags(t_linklist *x, void *o);
/* Sets the flags of the element holding o -> 0, -1 when absent. */
kro_int linklist_objptrflags(t_linklist *x, void *o, kro_int flags);

/* Removes every element whose item makes cmpfn(item, cmpdata) non-zero:
 * chucked with LINKLIST_PRUNE_CHUCK in flags, else deleted. cmpfn runs with
 * the list unlocked and may change it. -> the number removed. */
kro_int linklist_prune(t_linklist *x, t_linklist_cmpfn cmpfn, void *cmpdata, kro_int flags);

/* Read-only mode on (non-zero) or off: while on, nothing locks and the caller
 * guarantees that nobody changes the list while others read it. */
void linklist_readonly(t_linklist *x, kro_int readonly);

/* A new element for o before ptr (null ptr: at the tail) -> it, or null. */
t_llelem *linklist_insertptr(t_linklist *x, void *o, t_llelem *ptr);
/* Links the caller-made element newptr before ptr (null ptr: at the tail);
 * the list takes ownership -> newptr's index, -1 for a null newptr. */
kro_int linklist_insertnodeptr(t_linklist *x, t_llelem *newptr, t_llelem *ptr);
/* Links the caller-made element at index as linklist_insertindex places
 * items -> its index, -1 for a null element. */
kro_int linklist_insertnodeindex(t_linklist *x, t_llelem *newptr, kro_int index);
/* Links the caller-made element at the tail -> the new count, -1 for null. */
kro_int linklist_appendnode(t_linklist *x, t_llelem *newptr);
/* Unlinks ptr, freeing nothing (the caller owns it again) -> the new count,
 * -1 for an empty list or an element that is not linked here. */
kro_int linklist_removenode(t_linklist *x, t_llelem *ptr);
/* Unlinks ptr and frees it and its item as the flags say -> 0, -1 when not linked here. */
kro_int linklist_deleteptr(t_linklist *x, t_llelem *ptr);
/* Unlinks and frees ptr, leaving its item alone -> 0, -1 when not linked here. */
kro_int linklist_chuckptr(t_linklist *x, t_llelem *ptr);
/* The element at index, null when out of range. */
t_llelem *linklist_index2ptr(t_linklist *x, kro_int index);
/* The index of ptr, -1 when it is not in the list. */
kro_int linklist_ptr2index(t_linklist *x, t_llelem *ptr);

/* Posts a dump of the list and its items to the console. */
void linklist_print(t_linklist *x);

KRO_EXTERN_C_END

// Sends the message s with the 16 words to every non-null item with
// object_method; nothing with list flag 2 or 4. words is not kept.
extern "C" void linklist_methodall_words(t_linklist *x, t_symbol *s, const kro_word words[16]);
// Sends it to the item at index -> the method's result; 0 with list flag 2
// or 4 or when there is no item.
extern "C" void *linklist_methodindex_words(t_linklist *x, kro_int index, t_symbol *s, const kro_word words[16]);

// A new empty list like linklist_new, read-only from birth when readonly is
// non-zero (as linklist_readonly would make it, without taking its mutex, so
// a container that is read-only makes its lists at no extra cost). Null when
// memory runs out. Caller frees with object_free. Any thread.
t_linklist *linklist_newreadonly(kro_int readonly);
// Non-zero when the list is read-only (linklist_readonly). Any thread.
kro_int linklist_isreadonly(t_linklist *x);

// The first item whose first field after its object header (its key, as a
// hash-table or dictionary entry keeps it) is key, or null; as
// linklist_findfirst_hashkey, for containers whose items keep their key for as
// long as they are in the list. A record of some twenty keys (a box's, with
// its class defaults) is searched for keys it lacks about as often as for keys
// it holds, each time to its end: at the second search since the list last
// changed that finds nothing, the list makes a filter of its items' keys, so
// that a key whose bit is clear is known absent without a walk. Every change
// of the list forgets the filter, so a list that grows between its searches
// (one miss, one append, ...) never pays for one. Any thread, as the list's
// other calls (a read-only list: while nobody changes it).
void *linklist_findentry(t_linklist *x, const void *key);

// From now on the list keeps an index of its items, so that
// linklist_chuckunique finds one without a walk (a patcher's boxes, each
// listed once, deleted one by one). The index ends, for good, when an item
// is listed twice. Any thread, under the list's lock.
void linklist_indexitems(t_linklist *x);
// linklist_chuckobject without the index of the item: found through the
// item index when the list keeps one. 0, or -1 when o is not listed.
kro_int linklist_chuckunique(t_linklist *x, void *o);
