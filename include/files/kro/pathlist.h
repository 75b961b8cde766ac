/*
 * pathlist.h - path lists: ordered lists of folders (path ids) in which files
 * are looked up, how they are built and edited, and the path slots kept for
 * the file preferences.
 *
 * Five lists exist, each a pointer to its first node (null: empty):
 *   g_path_pathlist_search   the maker's folder and the application folder
 *                            with their subfolders, then what is added later;
 *                            published as "__pathlist_search__"
 *   g_path_pathlist_default  one folder: the application folder at start,
 *                            later the folder of the document being loaded;
 *                            path id 0 stands for its first folder;
 *                            published as "__pathlist_default__"
 *   g_path_pathlist_support  standalone mode only: the support folder with its
 *                            subfolders
 *   g_path_pathlist_help     folders added by "sethelppath"
 *   g_path_pathlist_startup  folders added as start-up paths
 * A folder is held at most once in a list. Every folder appended to the
 * search list is entered into the fast path cache once that exists, and every
 * folder removed from the search list leaves it.
 *
 * Building a folder recursively appends the folder, then each of its
 * subfolders depth-first in the order the folder listing gives them; names
 * beginning with "." are passed over, and a subfolder already in the list is
 * not walked again. A recursive build of the root folder "/" is refused with
 * the error "cannot build search path from root directory".
 *
 * The path slots: numbered from 1, each {folder name, label, flags (1:
 * recursive)}; a free slot holds "<none>" as name and label. Slot 0 given to
 * the setters means slot 1, the slot the getters read for slot numbers below 1.
 *
 * Threads: main thread only; the lists have no lock. Externals that read a
 * published list must do so on the main thread too.
 */
#ifndef KRO_PATHLIST_H
#define KRO_PATHLIST_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* One node of a path list. Nodes are made and freed by this module only. */
typedef struct _pathlink {
    int16_t pl_path;           /* the folder's path id */
    int16_t pl_root;           /* the folder whose build brought this node in (itself when added alone) */
    int16_t pl_mark;           /* scratch flag of the search list's refresh */
    struct _pathlink *pl_next; /* next node, null at the end; owned by the list */
    int16_t pl_parent;         /* the folder this is a subfolder of; 0 for a folder added by itself */
    int16_t pl_recursive;      /* 1 when this folder's subfolders belong to the list */
    t_object *pl_watcher;      /* the folder's file watcher (search list only; owned, may be null) */
} t_pathlink;

/* Numbers of the lists for path_addnamed, path_setprefstring and friends. */
enum {
    PATHLIST_STARTUP = 0,
    PATHLIST_SEARCH = 1,
    PATHLIST_HELP = 3
};

/* The path lists (main thread). */
extern t_pathlink *g_path_pathlist_search;
extern t_pathlink *g_path_pathlist_default;
extern t_pathlink *g_path_pathlist_support;
extern t_pathlink *g_path_pathlist_help;
extern t_pathlink *g_path_pathlist_startup;

/* ==== Walking a list (exported) ========================================== */

/* With *path 0 gives the list's first folder; otherwise the folder after
 * *path. 0, or -1 when the list is empty, *path is the last folder or is not
 * in the list. */
int16_t path_getnext(t_pathlink *list, int16_t *path);
/* The same over nodes: *link null gives the first node. */
int16_t path_getnextlink(t_pathlink *list, t_pathlink **link);
/* The number of nodes. */
kro_int path_listcount(t_pathlink *list);
/* 1 when the folder is in the list, else 0. */
kro_int path_inlist(t_pathlink *list, int16_t path);
/* The first folder of the default list, 0 when it is empty. */
int16_t path_getdefault(void);
/* The same, under its old name. */
int16_t defvolume(void);
/* The search list's node of a folder, or null (not owned). */
t_pathlink *path_topathlink(int16_t path);

/* ==== Building and editing (exported) ==================================== */

/* Appends the folder to the list whose head is *list and, with recursive, all
 * its subfolders. Path 0 adds nothing (0). -1 after posting the root-folder
 * refusal, else 0. */
int16_t path_build(t_pathlink **list, int16_t path, kro_int recursive);
/* A negative path replaces the default list by a new build of that folder;
 * 0 and positive ids leave it unchanged. */
void path_setdefault(int16_t path, kro_int recursive);
/* path_setdefault without subfolders. */
void path_restoredefault(int16_t path);
/* Replaces the default list by a copy of list (not owned). */
void path_setdefaultlist(t_pathlink *list);
/* Builds the folder into the search list; a slot other than 0 also records
 * the folder's full name there with the recursive flag and label "<none>". */
void path_addpath(int16_t path, kro_int recursive, kro_int slot);
/* Builds the folder a full path name names into the search list (PATHLIST_
 * SEARCH), the help list (PATHLIST_HELP) or the start-up list (PATHLIST_
 * STARTUP); other numbers and names that name no folder do nothing. */
void path_addnamed(kro_int listnum, const char *pathname, kro_int recursive);
/* Builds the folder the symbol's text names (any style) into the list of
 * index 0 or 2 (start-up), 1 (search) or 3 (help). 0, or -1 (nothing built)
 * when the text names no existing folder or the index is unknown. */
int16_t path_makefromsymbol(kro_int index, t_symbol *s, kro_int recursive);
/* Appends one folder, without subfolders, to the search list: root the
 * search list's first folder, the given parent, recursive 0. 0, or -1 when the
 * search list is empty or path is 0. */
int16_t path_addsearchpath(int16_t path, int16_t parent);
/* Removes from the search list every node whose root is the folder. */
void path_removepath(int16_t path);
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

/* ==== Start-up (path_init calls these) =================================== */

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

/* ==== Messages of the "kro" object (not exported) ======================= */

/* "setsearchpath" and "setsearchpath_nonrecursive" (selector s; any atoms):
 * optional slot number, folder name, optional label. The folder is built into
 * the search list (recursively for "setsearchpath") and recorded in the slot
 * (no slot number: the first free slot); a slot number alone frees the slot.
 * "<none>" builds nothing. 0. */
kro_int path_setsearchpath(void *x, t_symbol *s, kro_int ac, t_atom *av);
/* "sethelppath" (symbol): unless "<none>", builds the folder recursively into
 * the help list; records it as the help folder name. 0. */
kro_int path_sethelppath(void *x, t_symbol *s);

/* ==== Named folders (exported) =========================================== */

/* A search-list folder by its own name, preferring a direct subfolder of the
 * application folder (or that folder), then of the support folder of the
 * contents folder, then of the maker's base folder, then any. 0 and *path, or
 * -1. */
int16_t path_sysnameinpath(const char *name, int16_t *path);
/* The first search-list folder named name (case-sensitive) that is the
 * folder parent or a direct subfolder of it. 0 and *path, or -1. */
int16_t path_nameinpath(const char *name, int16_t parent, int16_t *path);
/* The first search-list folder named name. 0 and *path, or -1. */
int16_t nameinpath(const char *name, int16_t *path);
/* Posts " %s" with the full name of the named folder, or " <no named path>". */
void path_printnamed(const char *name);
/* Posts " %s" with the full name of each folder of the list, in order. */
void path_printlist(t_pathlink *list);
/* A new text handle (caller frees with sysmem_freehandle) holding the full
 * name of each folder followed by "\n", then a zero byte; null when memory
 * runs out. */
char **path_tobuffer(t_pathlink *list);

/* ==== Path slots (exported) ============================================== */

/* Records a folder name (conformed to the slash style unless "<none>"):
 * listnum PATHLIST_SEARCH into the slot (-1: the first free one; the table
 * grows as needed) with its flags and label (null: "<none>"), PATHLIST_HELP as
 * the help folder name, PATHLIST_STARTUP as the start-up folder name. */
void path_setprefstring(kro_int listnum, kro_int slot, t_symbol *name, kro_int flags, t_symbol *label);
/* The name recorded: a slot's name (slot clamped to the table; "<none>"
 * without a table), the help folder name ("<none>" before one is set), or
 * "kro-startup". 1 when the result is "<none>", else 0. */
kro_int path_getprefstring(kro_int listnum, kro_int slot, t_symbol **out);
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

#endif /* KRO_PATHLIST_H */
