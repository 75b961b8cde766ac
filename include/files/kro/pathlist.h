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
/* The number of nodes. */
kro_int path_listcount(t_pathlink *list);
/* The first folder of the default list, 0 when it is empty. */
int16_t path_getdefault(void);
/* The same, under its old name. */
int16_t defvolume(void);

/* ==== Building and editing (exported) ==================================== */

/* A negative path replaces the default list by a new build of that folder;
 * 0 and positive ids leave it unchanged. */
void path_setdefault(int16_t path, kro_int recursive);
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

KRO_EXTERN_C_END

#endif /* KRO_PATHLIST_H */
