/*
 * external.h - loading externals: plug-in files that define object classes.
 *
 * An external is an ELF shared object (a file "<name>.qzo", or a folder
 * "<name>.qzo" holding "Contents/MacOS/<name>") that exports one entry
 * point, int main(void *). external_load opens it (from an open collective
 * first) and runs main between c_setup and c_install, so that the classes main
 * defines (classic calls, or class_new and class_register) are registered and
 * can be made by name. A file that fails is remembered until the main thread
 * next runs the low-priority queue, so one broken external used by many boxes
 * is tried, and reported, once per pass. What the dynamic loader says about a
 * failure is posted after the error, one line each with a leading space.
 *
 * Loaded externals stay loaded until the program ends.
 *
 * Threads: main thread only; nothing is locked.
 */
#ifndef KRO_EXTERNAL_H
#define KRO_EXTERNAL_H

#include "kro/kro_types.h"
#include "kro/sysmem.h"

KRO_EXTERN_C_BEGIN

/* ==== Exported for older externals ======================================== */

/* Posts the bug line "force_install: no longer supported"; 0. */
kro_int force_install(void);
/* Older code-fragment installation of a whole file: no code fragments are
 * loaded on this system, so after "can't find %s to install" (no such
 * external) or "can't fragload %s, err %d" it gives 0. */
void *resource_install(const char *name);

/* ==== Loading (not exported) ============================================== */

/* Loads the external file name in path under the class name objectname (the
 * name-table name of the object asked for): 0 when it loaded, else non-zero
 * after the console lines of the road that failed. */
int16_t external_load(const char *name, int16_t path, t_symbol *objectname);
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

/* ==== Objects of loaded classes (not exported) ============================ */

/* An object of the loaded box class named s without regard to case: *found
 * is 1 when such a class is loaded, or while memory is low; the object is
 * made only in the first case. Null otherwise. */
void *auxtable_search(kro_int *found, t_symbol *s, kro_int ac, t_atom *av);
/* An object of the box class named like the file without regard to case
 * (loaded when needed), or null. */
void *auxtable_checkname(const char *filename, kro_int ac, t_atom *av);
/* The name of the box class named s without regard to case, or null. */
t_symbol *auxtable_checksym(t_symbol *s);
/* Whether the box class was loaded from an external, and that file's path. */
kro_int IsExternal(t_symbol *classname);
int16_t external_vol(t_symbol *classname);

KRO_EXTERN_C_END

#endif /* KRO_EXTERNAL_H */
