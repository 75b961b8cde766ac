// krodebug_internal.h - the calls of kro/krodebug.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/krodebug.h"

KRO_EXTERN_C_BEGIN

/* Makes and registers the class "krodebug" with its attribute "enabledebug". */
void krodebug_initclass(void);
/* Makes the class if needed and the instance (enabledebug 0), registered in
 * "nobox" under a unique name and bound to "krodebug". */
void *krodebug_new(void);
/* Makes the instance by name when there is none. */
void krodebug_makeinstance(void);
/* The instance's "enabledebug", 0 without an instance. */
kro_int krodebug_isenabled(void);
/* Publishes ac atoms (not owned) under name: an "atom" attribute of the
 * instance, added on first use -> the attribute calls' error, or -1 when
 * publishing is off (no class, no instance or not enabled). */
kro_int krodebug_setatoms(t_symbol *name, kro_int ac, t_atom *av);
/* Publishes the atoms of a format (atom_setformat) -> the result, 0 when off. */
kro_int krodebug_setformat(t_symbol *name, const char *format, ...);
/* Publishes the atoms parsed from text -> the result, 0 when off. */
kro_int krodebug_setparse(t_symbol *name, const char *text);

KRO_EXTERN_C_END
