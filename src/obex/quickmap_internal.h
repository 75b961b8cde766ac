// quickmap_internal.h - the calls of kro/quickmap.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/quickmap.h"

KRO_EXTERN_C_BEGIN

/* Makes the class "quickmap" (methods "add", "lookup_key1", "lookup_key2",
 * callable from code) and registers it in "nobox", once. obex_init calls it. */
void quickmap_initclass(void);
/* A new empty map, or null when memory runs out. Caller frees with object_free. */
t_quickmap *quickmap_new(void);
/* The class free method: frees both tables (the keys stay alive). */
void quickmap_free(t_quickmap *x);
/* Maps key1 to key2 and key2 to key1 -> the second store's result. */
kro_int quickmap_add(t_quickmap *x, void *key1, void *key2);
/* hashtab_lookup in the first / the second table: 0 with the other key, or -1. */
kro_int quickmap_lookup_key1(t_quickmap *x, void *key1, void **key2);
kro_int quickmap_lookup_key2(t_quickmap *x, void *key2, void **key1);
/* Puts both tables into (non-zero) or out of read-only mode. */
void quickmap_readonly(t_quickmap *x, kro_int on);

KRO_EXTERN_C_END
