// fontinfo_internal.h - the calls of kro/fontinfo.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/fontinfo.h"

KRO_EXTERN_C_BEGIN

/* Makes the two tables and adds the built-in rows, once. */
void fontinfo_init(void);
/* Stores a record of the number and name under both keys (the tables are made
 * first when needed). owner is not used. Returns 0. */
kro_int fontinfo_add(void *owner, kro_int number, t_symbol *name);

/* An empty record (empty name, number -1) and its release. */
t_fontinfo *fontinfo_new(void);
void fontinfo_free(t_fontinfo *x);
/* Do nothing; return 0. */
kro_int fontinfo_makefile(void);
kro_int fontinfo_makecode(void);

KRO_EXTERN_C_END
