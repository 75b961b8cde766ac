// linklist_internal.h - kernel-internal calls of the linked list (linklist.cpp)
// for containers built on it.
#pragma once

#include "kro/linklist.h"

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
