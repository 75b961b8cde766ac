// patcherdefault_internal.h - the calls of kro/patcherdefault.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/patcherdefault.h"

KRO_EXTERN_C_BEGIN

/* Makes the table of names (also done on first use). */
void patcher_initdefault(void);

/* The same with the room of av in atoms: at most room atoms are copied; *ac
 * is always the stored count. */
kro_int patcher_getdefault_n(t_object *patcher, t_symbol *name, kro_int *ac, t_atom *av, kro_int room);

KRO_EXTERN_C_END
