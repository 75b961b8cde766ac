// pathlist_internal.h - the calls of kro/pathlist.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/pathlist.h"

KRO_EXTERN_C_BEGIN

/* The same over nodes: *link null gives the first node. */
int16_t path_getnextlink(t_pathlink *list, t_pathlink **link);

/* 1 when the folder is in the list, else 0. */
kro_int path_inlist(t_pathlink *list, int16_t path);

/* The search list's node of a folder, or null (not owned). */
t_pathlink *path_topathlink(int16_t path);

/* Appends the folder to the list whose head is *list and, with recursive, all
 * its subfolders. Path 0 adds nothing (0). -1 after posting the root-folder
 * refusal, else 0. */
int16_t path_build(t_pathlink **list, int16_t path, kro_int recursive);

/* The folder a name without a folder (path 0) means on the calling thread:
 * while a document's work set going earlier runs (a clock, a queue element,
 * a transport event... of its load, load bangs or close: kernel/workorigin.h),
 * that document's own folder; else the default path (path_getdefault). Any
 * thread. */
int16_t path_workdefault(void);
/* The list a name without a folder is looked for in on the calling thread:
 * the default list, led by the folder of path_workdefault when that is not
 * its first already. lead is the caller's node for that folder, filled here
 * and chained before the default list; the answer (lead or the default list
 * itself, not owned) is for walking at once, while neither changes. */
t_pathlink *path_workdefaultlist(t_pathlink *lead);

/* path_setdefault without subfolders. */
void path_restoredefault(int16_t path);
/* Replaces the default list by a copy of list (not owned). */
void path_setdefaultlist(t_pathlink *list);

/* path_removepath of the folder a full path name names. */
void path_removenamed(const char *pathname);
/* Removes the folder's node from the list whose head is *list; with children,
 * first every node whose parent is that folder and, in turn, theirs. */
void path_remove(t_pathlink **list, int16_t path, kro_int children);
/* Frees every node of list (takes ownership). When list is the head of one of
 * the lists above, that list becomes empty (the search list's folders also
 * leave the fast path cache). */
void path_freelist(t_pathlink *list);
/* A copy of list, without watchers, into *out (caller frees it with
 * path_freelist). */
void path_copylist(t_pathlink *list, t_pathlink **out);
/* Does nothing. */
void path_setpermanent(t_pathlink *link, kro_int permanent);

/* Not standalone only: takes the folder "Borvane" of the application folder
 * (else the application folder) as the maker's base folder and builds it
 * recursively into the search list, passing over every subfolder "images". */
void path_getplugpaths(void);
/* Builds the application folder into the search list (recursively unless
 * standalone); in standalone mode also its subfolder "support" (when there is
 * one) recursively into the search list and the support list. */
void path_getapppaths(void);
/* Registers the class "path_watch" and makes its one instance, once; the
 * lists also do so on first use. Main thread. */
void path_watch_init(void);
/* The "path_watch" instance (made on first call; never freed). */
t_object *path_watch_get(void);

/* "setsearchpath" and "setsearchpath_nonrecursive" (selector s; any atoms):
 * optional slot number, folder name, optional label. The folder is built into
 * the search list (recursively for "setsearchpath") and recorded in the slot
 * (no slot number: the first free slot); a slot number alone frees the slot.
 * "<none>" builds nothing. 0. */
kro_int path_setsearchpath(void *x, t_symbol *s, kro_int ac, t_atom *av);
/* "sethelppath" (symbol): unless "<none>", builds the folder recursively into
 * the help list; records it as the help folder name. 0. */
kro_int path_sethelppath(void *x, t_symbol *s);

/* Posts " %s" with the full name of the named folder, or " <no named path>". */
void path_printnamed(const char *name);
/* Posts " %s" with the full name of each folder of the list, in order. */
void path_printlist(t_pathlink *list);
/* A new text handle (caller frees with sysmem_freehandle) holding the full
 * name of each folder followed by "\n", then a zero byte; null when memory
 * runs out. */
char **path_tobuffer(t_pathlink *list);

/* PATHLIST_SEARCH: the number of slots up to the last one in use (at least
 * 1); other lists: 1. */
kro_int path_getprefsize(kro_int listnum);
/* A slot's label ("<none>" before one is set); slot clamped as above. */
void path_getpreflabel(kro_int listnum, kro_int slot, t_symbol **out);
/* A slot's flags (0 before set). */
void path_getprefflags(kro_int listnum, kro_int slot, kro_int *out);
/* Makes or grows the slot table for slot n and gives the slot to use: n > 0
 * grows the table to n slots when needed; n < 0 gives the first free slot,
 * growing by 10 (and giving the last new slot) when none is free. */
kro_int path_expandsearchnames(kro_int n);
/* Frees every slot from number first to the end of the table. */
void path_fillsearchnames(kro_int first);

KRO_EXTERN_C_END
