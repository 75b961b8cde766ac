// sysres_internal.h - the calls of kro/sysres.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/sysres.h"

KRO_EXTERN_C_BEGIN

/* Registers list under id, replacing an earlier list of that id -> 0. Not copied. */
kro_int sysres_addstring(const void *list, kro_int id);

KRO_EXTERN_C_END

// Calls of kro/sysres.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* String n (1 or less: the first) of the list under id, zero-terminated, into
 * out (room for 256 bytes) -> 0; -1 with an empty out when there is no list
 * for id or n is beyond its count. */
kro_int sysres_getstring(kro_int id, kro_int n, char *out);

KRO_EXTERN_C_END
