// pathcache.h - the fast path cache: an in-memory index of the names of every
// item in every search-list folder, so that a lookup in the search list costs
// two hash probes and one file-information call per candidate instead of one
// call per folder. Also the test hooks of the path lists (pathlist.cpp), which
// share this internal header. Not exported.
//
// Keys fold ASCII letters to lower case and leave every other byte as it is.
// Two tables: the base-name table (key: the name without a suffix registered
// for the item's own type) and the full-name table (key: the whole name); each
// key maps to the items bearing it, in the order they were added (search-list
// order, then the folder listing's order). A key lives while at least one
// item bears it. Items are compared with the disk only when offered as a
// result; one found gone is dropped then.
//
// Threads: main thread only; no lock.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

typedef struct _pathcache_fast t_pathcache_fast;

// The cache is built only while this is 1 (byte, 1 at start; main thread).
extern int8_t g_kro_enablepathcache;

// Start-up step, after the start-up folders are loaded: builds the cache over
// the search list. An existing cache is reported on standard output and
// replaced. Nothing while g_kro_enablepathcache is 0.
void path_buildcache(void);
// The cache, or null before it is built (not owned).
t_pathcache_fast *path_getcache(void);

// A new empty cache (caller frees it with pathcache_fast_free), or null.
t_pathcache_fast *pathcache_fast_new(void);
// Frees the cache and everything in it (takes ownership; null: nothing).
void pathcache_fast_free(t_pathcache_fast *cache);
// Enters every item of the folder (types told from suffixes and contents):
// 0, -1 when the folder cannot be opened, or the first error met (the items
// entered before it stay).
int16_t pathcache_fast_addfolder(t_pathcache_fast *cache, int16_t path);
// Enters one item (names beginning with "." are passed over). 0, or -1.
int16_t pathcache_fast_addfile(t_pathcache_fast *cache, const char *name, int16_t path, t_fourcc type);
// Removes every item of the folder.
void pathcache_fast_removefolder(t_pathcache_fast *cache, int16_t path);
// Looks the name up (see the module comment in locatefile.h for the case
// rule): 0 with the name on disk in name (KRO_FILENAME_MAX bytes), its folder
// and type; -1 when not found (name untouched). Posts the two "multiple files
// in your search path" lines when more than one search folder holds an item
// of the name taken.
int16_t pathcache_fast_locatefile(t_pathcache_fast *cache, char *name, int16_t *outvol, t_fourcc *outtype,
                                  const t_fourcc *types, int16_t count);
// The number of names in the full-name table.
kro_int pathcache_fast_getsize(t_pathcache_fast *cache);
// Empties both tables.
void pathcache_fast_clear(t_pathcache_fast *cache);

// The search lists' hooks: a folder appended to, removed from or refreshed in
// the search list (nothing while there is no cache).
void pathcache_searchfolder_added(int16_t path);
void pathcache_searchfolder_removed(int16_t path);

// The database-backed cache's hooks for file kinds: a kind's type, suffix and
// folder name registered, a kind's name and show-extension flag defined. This
// cache keeps no database: both ignore what they are given and answer 0.
kro_int pathcache_gettypekey(t_symbol *type, t_symbol *suffix, t_symbol *folder);
kro_int pathcache_role_define(t_symbol *kind, kro_int showextension);

//==============================================================================
// Test hooks (main thread, tests only).

// Sets aside the path lists, the path slots, the help and start-up folder
// names and the cache, leaving the state before path_init's lists; the
// unstash frees whatever was made since and puts the set-aside state back.
void pathlist_stash_for_tests(void);
void pathlist_unstash_for_tests(void);
// Installs cache (may be null) as the search list's cache and gives the one
// it replaces; the caller owns that one.
t_pathcache_fast *pathcache_exchange_for_tests(t_pathcache_fast *cache);

KRO_EXTERN_C_END
