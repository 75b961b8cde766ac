// external_internal.h - the calls of kro/external.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/external.h"

KRO_EXTERN_C_BEGIN

/* The bundle road: memory must be null ("can't load extern %s from memory"
 * otherwise). 0 or -1. */
int16_t external_bundleload(t_handle memory, const char *name, const char *classname, int16_t path);
/* The code-fragment road: never available here. With the code-fragment
 * switch on (the default) posts "%s: loading old CFM externals disabled",
 * else "can't fragload %s (missing %s), err %d"; null. */
t_symbol *external_fragload(t_handle memory, const char *name, const char *classname, int16_t path,
                            kro_int findmember);
/* No resource forks here: -1. */
kro_int GetFragmentOffsetAndSize(const void *filespec, const char *member, kro_int *offset, kro_int *length);
/* Closes a resource file that no open collective uses (none exist here). */
void external_close(int16_t refnum);

/* The failure cache: remembers a file (by its full path name) until the
 * low-priority queue next runs; check gives 1 for a remembered file. */
void external_loadfailset(int16_t path, const char *name);
kro_int external_loadfailcheck(int16_t path, const char *name);
void external_loadfailclear(void);

/* Capture of the standard error stream while an external's code loads: a
 * file in the program's private temporary folder. open redirects descriptor
 * 2 into it (emptied), close restores descriptor 2, post posts each non-empty
 * line as " %s" and deletes the file. After a load that succeeds the file is
 * deleted unread. */
void install_openredirect(void);
void install_closeredirect(void);
void install_postredirect(void);

/* An object of the loaded box class named s without regard to case: *found
 * is 1 when such a class is loaded, or while memory is low; the object is
 * made only in the first case. Null otherwise. */
void *auxtable_search(kro_int *found, t_symbol *s, kro_int ac, t_atom *av);
/* An object of the box class named like the file without regard to case
 * (loaded when needed), or null. */
void *auxtable_checkname(const char *filename, kro_int ac, t_atom *av);

/* Whether the box class was loaded from an external, and that file's path. */
kro_int IsExternal(t_symbol *classname);
int16_t external_vol(t_symbol *classname);

KRO_EXTERN_C_END

// Calls of kro/external.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Loads the external file name in path under the class name objectname (the
 * name-table name of the object asked for): 0 when it loaded, else non-zero
 * after the console lines of the road that failed. */
int16_t external_load(const char *name, int16_t path, t_symbol *objectname);

KRO_EXTERN_C_END
