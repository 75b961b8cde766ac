// standalone_internal.h - the calls of kro/standalone.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/standalone.h"

KRO_EXTERN_C_BEGIN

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

/* The version word of a version text read as "%d . %d . %d b %d": major << 8
 * | minor << 4 | fix, a fix of 10 or more counting as 0; 0x460 for a null or
 * empty text. */
int16_t kroversion_fromtext(const char *text);
/* Sets g_kro_version from the program's version (the project's version). */
void get_kroversion(void);

KRO_EXTERN_C_END
