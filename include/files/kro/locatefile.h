/*
 * locatefile.h - finding files by name and type: path names, open
 * collectives, the default list, the fast path cache, the search list and the
 * support list, with retries that append the suffixes registered for the
 * wanted types.
 *
 * A type list is an array of four-character types with a count; a count of 0
 * (or less) accepts any type. typelist_make fills one from TYPELIST_ flags,
 * externals first, then patchers, then collectives.
 *
 * Case of names: Linux folders compare names byte for byte, and so does every
 * lookup that asks a folder directly (the default list, path names, the
 * folder-by-folder walks). The fast path cache, which answers for the search
 * list, is keyed without regard to ASCII case ("Foo.kropat" and "foo.KROPAT"
 * share a key; other bytes of UTF-8 names must match exactly). Among the
 * items sharing a key it prefers one whose on-disk name equals the name asked
 * for exactly, then the earliest in search-list order; the name handed back is
 * always the name on disk.
 *
 * Results of the lookups: 0 when found, 1 when not (the building blocks give
 * -1). On success the name buffer (KRO_FILENAME_MAX bytes) holds the name of
 * the file found, which may differ from the name asked for (suffix added,
 * alias followed, case of the disk); on failure it holds the name as given.
 * Only the collective-exclusive paths post; an ordinary miss is silent.
 *
 * Threads: main thread (the lists and the cache are changed there, unlocked).
 */
#ifndef KRO_LOCATEFILE_H
#define KRO_LOCATEFILE_H

#include "kro/kro_types.h"
#include "kro/pathlist.h"

KRO_EXTERN_C_BEGIN

/* Flags of typelist_make. */
enum {
    TYPELIST_KROFILES = 1,   /* 'JSON', 'krob', 'TEXT' */
    TYPELIST_EXTERNS = 2,    /* 'iLaX', 'iLaF' */
    TYPELIST_COLLECTIVES = 4 /* 'qz@c' */
};

/* Room a caller gives a type list that typelist_make fills. */
#define TYPELIST_SIZE 32

/* Collective-exclusive mode (byte, 0 at start): lookups stay inside the open
 * collectives and the support list. Set through the "kro" object's option
 * "searchformissingfiles". Main thread. */
extern int8_t g_collective_exclusive;
/* When set (byte, 0 at start), locatefile_extended walks the search list
 * folder by folder after the fast path cache missed. Main thread. */
extern int8_t g_kro_use_slow_but_complete_searching;

/* ==== Lookups (exported) ================================================= */

/* The main lookup: a path name, the open collectives, the default list, the
 * fast path cache (and, with the slow option, the search list), or in
 * collective-exclusive mode the support list. name: KRO_FILENAME_MAX bytes,
 * in and out. */
int16_t locatefile_extended(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                            int16_t count);
/* Open collectives (any type), then the default and the search list (types
 * 'krob' and 'TEXT', aliases not followed); *binary is 1 for 'krob'. In
 * collective-exclusive mode a collective miss posts "%s: can't find in
 * collective". */
int16_t locatefile(const char *name, int16_t *outvol, int16_t *binary);
/* Open collectives (type, or any when 0), then, unless collective-exclusive,
 * the default and the search list matching the type and, when not 0, the
 * creator; aliases not followed. */
int16_t locatefiletype(const char *name, int16_t *outvol, t_fourcc type, t_fourcc creator);
/* The default list, then the search list; aliases not followed. */
int16_t locatefilelist(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types, int16_t count);
/* A path name, the open collectives, then, unless collective-exclusive (a
 * miss then posts "%s: no such file in collective"), the given list (not
 * owned), aliases followed. */
int16_t locatefile_pathlist(t_pathlink *list, char *name, int16_t *outvol, t_fourcc *outtype,
                            const t_fourcc *types, int16_t count);
/* A path name, then its last component in the default and the search list,
 * any type; outname (KRO_FILENAME_MAX bytes) gets the name found. */
int16_t locateanyfile(const char *name, char *outname, int16_t *outvol);
/* The suffix retries over the open collectives, the default and the search
 * list. 0 found, 1 not (name restored). */
int16_t path_extendedsearch(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                            int16_t count);

/* ==== Building blocks (exported; 0 found, -1 not) ======================== */

/* When name holds separators, resolves it as a path name: the folder becomes
 * *outvol and name its own file name (empty for a folder); then checks type
 * and creator (0: any). -1 when name holds no separators or names nothing. */
int16_t path_searchpathname(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                            t_fourcc creator, int16_t count);
/* Tries each folder of list in order with path_findfile; the first hit wins. */
int16_t path_searchfilelist(t_pathlink *list, char *name, int16_t *outvol, t_fourcc *outtype,
                            const t_fourcc *types, t_fourcc creator, int16_t count, kro_int followaliases);
/* One folder: the item must exist (a plain name: no separators), be no alias
 * unless followaliases (an alias is then resolved: name and *outvol become
 * the target's), match the creator when not 0 and a listed type when count
 * is above 0. *outvol and *outtype are written only on success, and so is
 * name. */
int16_t path_findfile(char *name, int16_t path, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                      t_fourcc creator, int16_t count, kro_int followaliases);
/* The suffix retry over one list: for each listed type, each suffix
 * registered for it that may be appended; the candidate is looked for with
 * any type, aliases followed. Nothing when name already ends in a suffix of a
 * listed type. On success name becomes the candidate. */
int16_t path_pathlistextendedsearch(t_pathlink *list, char *name, int16_t *outvol, t_fourcc *outtype,
                                    const t_fourcc *types, int16_t count);
/* The same over the open collectives, with the type list. */
int16_t path_xpcollextendedsearch(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                                  int16_t count);

/* ==== Type lists (exported) ============================================== */

/* Fills types (TYPELIST_SIZE entries) from TYPELIST_ flags and sets *count. */
void typelist_make(t_fourcc *types, kro_int flags, int16_t *count);
/* 1 when count is 0 or less or the type is in the list, else 0. */
kro_int typelist_included(t_fourcc type, const t_fourcc *types, int16_t count);
/* The listed type for which the name's suffix is registered into *outtype
 * (0 when none): 0 when one was found, else -1. */
int16_t path_extension(const char *name, t_fourcc *outtype, const t_fourcc *types, int16_t count);

KRO_EXTERN_C_END

#endif /* KRO_LOCATEFILE_H */
