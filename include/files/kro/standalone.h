/*
 * standalone.h - standalone mode, the version word, and entry points kept
 * for older externals.
 *
 * A copy of the program named X runs standalone when the collective "X.qzf"
 * (the program's file name without an application suffix, followed by the
 * collective suffix) lies beside it in the application folder: the path
 * system then builds the standalone search lists, and start-up opens that
 * collective and, as its last step, loads its documents.
 *
 * Threads: main thread, start-up; the version word is read from any thread.
 */
#ifndef KRO_STANDALONE_H
#define KRO_STANDALONE_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* ==== Kept for older externals (exported) ================================= */

/* 'STR#' needs resource files, which this system has none of: 0. Any other
 * type posts the bug line "rescopy is no longer supported (called with %s
 * %d)"; 0. */
kro_int rescopy(t_fourcc type, kro_int id);
/* Posts "resnamecopy is no longer supported (called with %s %s)"; 0. */
kro_int resnamecopy(t_fourcc type, const char *name);
kro_int residcopy(void);
void appbuilder_register(void);
void appbuilder_keyword(void);

KRO_EXTERN_C_END

#endif /* KRO_STANDALONE_H */
