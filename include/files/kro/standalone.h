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

/* ==== Standalone mode (not exported) ====================================== */

/* The file name of the program's own collective into name (at least 512
 * bytes): the program's file name less the suffix of 'APPL', followed by
 * the first suffix registered for 'qz@c'. */
void single_filename(char *name);
/* 1 when that collective exists in the application folder, else 0. */
kro_int single_check(void);
/* When single_check says so, opens the collective without loading it. */
void single_open(void);
/* When single_check says so and single_open opened it, loads it. */
void single_checkappforfiles(void);

/* ==== The version word (not exported) ===================================== */

/* The version word of a version text read as "%d . %d . %d b %d": major << 8
 * | minor << 4 | fix, a fix of 10 or more counting as 0; 0x460 for a null or
 * empty text. */
int16_t kroversion_fromtext(const char *text);
/* Sets g_kro_version from the program's version (the project's version). */
void get_kroversion(void);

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
