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

/* ==== Objects of loaded classes (not exported) ============================ */

/* The name of the box class named s without regard to case, or null. */
t_symbol *auxtable_checksym(t_symbol *s);

KRO_EXTERN_C_END

#endif /* KRO_EXTERNAL_H */
