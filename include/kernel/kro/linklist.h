/*
 * linklist.h - the linked list: the general container of the system.
 *
 * A t_linklist is an object of the "nobox" class "linklist": a doubly linked
 * list of untyped pointers ("items"), each held by one element (t_llelem).
 * Every list has its own plain (not recursive) mutex, so any thread may use
 * it; in read-only mode no operation locks. The list flags say what happens
 * to an item when its element is deleted:
 *
 *     0  LINKLIST_FLAG_OBJECTS    items are objects, freed with freeobject
 *     1  LINKLIST_FLAG_REFERENCE  items are never freed (they still get messages)
 *     2  LINKLIST_FLAG_DATA       items are never freed and never get messages
 *     4  LINKLIST_FLAG_MEMORY     items are memory blocks, freed with sysmem_freeptr
 *
 * An element whose own flags (linklist_objptrflags) hold bit 0 or bit 1 never
 * has its item freed. Only deleting operations free items (deleteindex,
 * deleteptr, clear, prune without LINKLIST_PRUNE_CHUCK, freeing the list);
 * chucking operations free only the element. Items are always freed with the
 * list unlocked, so an item's free function may use the list again.
 *
 * Walks that call out (funall, funall_break, methodall, prune) unlock around
 * each call, and every removal moves the walks' "next element" past the
 * removed one, so a callback may remove the current item, the next one or any
 * other without the walk skipping a survivor or touching a freed element.
 * findfirst, findfirst_hashkey, findall, insert_sorted and sort call their
 * functions with the list locked: those functions must not use the same list.
 *
 * Every function treats a null list as nothing to do (-1 for index results,
 * 0 or null otherwise); functions with an out-item set it to null first.
 */
#ifndef KRO_LINKLIST_H
#define KRO_LINKLIST_H

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* A list; made by linklist_new, freed with object_free (or linklist_chuck). */
typedef struct _linklist t_linklist;

/*
 * One element. Made zero-filled with sysmem_newptrclear by the list; the
 * element-level functions also take elements that the caller made the same
 * way (sysmem_newptrclear(sizeof(t_llelem))), which the list then owns.
 */
typedef struct _llelem {
    void *thing;            /* the item (owned as the list flags say), may be null */
    struct _llelem *next;   /* next element, null at the tail; list's lock */
    struct _llelem *prev;   /* previous element, null at the head; list's lock */
    kro_int flags;          /* element flags: bit 0 or bit 1 set keeps the item alive */
} t_llelem;

/* List flags (linklist_flags); hash tables use the same values. */
enum {
    LINKLIST_FLAG_OBJECTS = 0,
    LINKLIST_FLAG_REFERENCE = 1,
    LINKLIST_FLAG_DATA = 2,
    LINKLIST_FLAG_MEMORY = 4
};

/* Bit 0 of linklist_prune's flags: chuck the matching items instead of deleting them. */
#define LINKLIST_PRUNE_CHUCK 1

/* A test or comparison: non-zero for "yes" (findfirst, findall, prune) or
 * "a goes before b" (sort, insert_sorted). */
typedef kro_int (*t_linklist_cmpfn)(void *a, void *b);

/* ---- Class and life (exported) ------------------------------------------- */

/* A new empty list (flags 0, not read-only), or null when out of memory.
 * Makes the class on first use. Caller frees with object_free. */
t_linklist *linklist_new(void);
/* Removes every element without freeing items, then frees the list object. */
void linklist_chuck(t_linklist *x);
/* Removes every element, freeing items as the flags say. */
void linklist_clear(t_linklist *x);

/* ---- Adding (exported) ---------------------------------------------------- */

/* Adds o at the tail (o is owned as the flags say) -> the new count, -1 when
 * no element could be had. */
kro_int linklist_append(t_linklist *x, void *o);
/* Inserts o before the element at index (index <= 0: at the head; at or past
 * the end: at the tail) -> the index o now has, -1 when out of memory. */
kro_int linklist_insertindex(t_linklist *x, void *o, kro_int index);
/* Inserts o before the first element e with cmp(o, e's item) non-zero, or at
 * the tail -> o's index, -1 when out of memory. cmp runs with the list locked. */
kro_int linklist_insert_sorted(t_linklist *x, void *o, t_linklist_cmpfn cmp);
/* Inserts o after (before) the element holding objptr -> the new element,
 * null when objptr is absent or out of memory. */
t_llelem *linklist_insertafterobjptr(t_linklist *x, void *o, void *objptr);
t_llelem *linklist_insertbeforeobjptr(t_linklist *x, void *o, void *objptr);
/* Moves the element holding o after (before) the element holding objptr ->
 * the moved element; null when either is absent; o == objptr moves nothing. */
t_llelem *linklist_moveafterobjptr(t_linklist *x, void *o, void *objptr);
t_llelem *linklist_movebeforeobjptr(t_linklist *x, void *o, void *objptr);

/* ---- Looking up (exported) ------------------------------------------------ */

kro_int linklist_getsize(t_linklist *x);
/* The item at index; null for a negative index or one at or past the end. */
void *linklist_getindex(t_linklist *x, kro_int index);
/* Index of the first element holding p; -1 when absent or p is null. */
kro_int linklist_objptr2index(t_linklist *x, void *p);
/* Copies up to max items, in order, into a -> how many; -1 for a null array
 * or an empty list. The items stay the list's. */
kro_int linklist_makearray(t_linklist *x, void **a, kro_int max);
/* The first non-null item o with cmpfn(o, cmpdata) non-zero -> its index
 * (counting every element) with *o set; -1 with *o null when none. */
kro_int linklist_findfirst(t_linklist *x, void **o, t_linklist_cmpfn cmpfn, void *cmpdata);
/* *out becomes a new list (flags 0) of every non-null item with cmpfn(item,
 * cmpdata) non-zero, in order, or stays null. Caller frees it with
 * linklist_chuck (which leaves the items alone). */
void linklist_findall(t_linklist *x, t_linklist **out, t_linklist_cmpfn cmpfn, void *cmpdata);
/* The item after (before) the element holding p, null at the end or when p
 * is absent; the element reached becomes the cursor. Return 0. */
kro_int linklist_next(t_linklist *x, void *p, void **next);
kro_int linklist_prev(t_linklist *x, void *p, void **prev);
/* The tail's item (null when empty); the tail becomes the cursor. Returns 0. */
kro_int linklist_last(t_linklist *x, void **item);
/* 1 when a == b (the pointer-equality test of linklist_chuckobject). */
kro_int linklist_match(void *a, void *b);

/* ---- Removing (exported) -------------------------------------------------- */

/* Removes the element at index and frees its item as the flags say (after
 * unlocking) -> index, -1 when there is none. */
kro_int linklist_deleteindex(t_linklist *x, kro_int index);
/* Removes the element at index, leaving its item alone -> index or -1. */
kro_int linklist_chuckindex(t_linklist *x, kro_int index);
/* Removes the first element holding o, leaving o alone -> its former index or -1. */
kro_int linklist_chuckobject(t_linklist *x, void *o);
/* The element holding p now holds newp; neither is freed -> 0, -1 when p is absent. */
kro_int linklist_substitute(t_linklist *x, void *p, void *newp);

/* ---- Reordering (exported) ------------------------------------------------ */

/* Reverses the order. */
void linklist_reverse(t_linklist *x);
/* n > 0 moves the tail to the head n times, n < 0 the head to the tail -n times. */
void linklist_rotate(t_linklist *x, kro_int n);
/* Exchanges the items (not the elements or their flags) at indexes a and b;
 * nothing when either is out of range. */
void linklist_swap(t_linklist *x, kro_int a, kro_int b);
/* Swaps each index i in turn with rerand() mod count; locks per swap. */
void linklist_shuffle(t_linklist *x);
/* Stable insertion sort where cmp(a, b) non-zero means a goes before b; an
 * element goes before the first sorted one that does not go before it, so
 * among equal items the later ends up first. Elements keep their flags. cmp
 * runs with the list locked. */
void linklist_sort(t_linklist *x, t_linklist_cmpfn cmp);

/* ---- Calling out (exported) ----------------------------------------------- */

/* Calls fun(item, arg) for every element from the head, null items included;
 * fun is a void *(*)(void *item, void *arg) cast to method. The list is
 * unlocked during each call. */
void linklist_funall(t_linklist *x, method fun, void *arg);
/* The same, but stops at the first call that returns non-zero (fun returns
 * kro_int) -> 1 then, 0 after a full walk. */
kro_int linklist_funall_break(t_linklist *x, method fun, void *arg);
/* fun(item at index, arg) -> its result; 0 when there is no item there. */
void *linklist_funindex(t_linklist *x, kro_int index, method fun, void *arg);

#ifndef __cplusplus
/* Sends the message s with up to 16 native argument words after the selector
 * (exactly 16 are read) to every non-null item with object_method; nothing
 * with list flag 2 or 4. linklist_methodindex sends it to the item at index
 * -> the method's result; 0 with list flag 2 or 4 or when there is no item.
 * C++ callers get the word-converting overloads below. */
void linklist_methodall(t_linklist *x, t_symbol *s, ...);
void *linklist_methodindex(t_linklist *x, kro_int index, t_symbol *s, ...);
#endif

/* ---- Flags and mode (exported) -------------------------------------------- */

/* Sets (reads) the list flags, under the mutex even in read-only mode. */
void linklist_flags(t_linklist *x, kro_int flags);
kro_int linklist_getflags(t_linklist *x);

/* ---- Elements (exported; the elements given must be this list's) --------- */

KRO_EXTERN_C_END

#ifdef __cplusplus

/* The variadic C entry points under their C names (C++ callers use the
 * templates below, which never read missing arguments). */
namespace kro_c {
extern "C" void linklist_methodall(t_linklist *x, t_symbol *s, ...);
extern "C" void *linklist_methodindex(t_linklist *x, kro_int index, t_symbol *s, ...);
}  // namespace kro_c

/* C++ form of linklist_methodall: converts each argument to a word and pads
 * with zeros to 16. */
template <typename... A>
inline void linklist_methodall(t_linklist *x, t_symbol *s, A... args)
{
    static_assert(sizeof...(A) <= 16, "at most 16 native argument words");
    const kro_word w[16] = {kro_native::word(args)...};
    kro_c::linklist_methodall(x, s, KRO_NATIVE_WORDS16(w));
}

/* C++ form of linklist_methodindex, likewise. */
template <typename... A>
inline void *linklist_methodindex(t_linklist *x, kro_int index, t_symbol *s, A... args)
{
    static_assert(sizeof...(A) <= 16, "at most 16 native argument words");
    const kro_word w[16] = {kro_native::word(args)...};
    return kro_c::linklist_methodindex(x, index, s, KRO_NATIVE_WORDS16(w));
}
#endif

#endif /* KRO_LINKLIST_H */
