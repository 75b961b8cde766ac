/*
 * krodebug.h - the debug value singleton: an object of class "krodebug"
 * ("nobox", bound to "krodebug") that collects named debug values as "atom"
 * attributes of itself, so that an inspector or any attached client can watch
 * them. Publishing costs nothing while the class does not exist or while its
 * "enabledebug" attribute is 0.
 *
 * Main thread (publishers call from object creation and freeing).
 */
#ifndef KRO_KRODEBUG_H
#define KRO_KRODEBUG_H

#include "kro/kro_types.h"
#include "kro/atom.h"
#include "kro/object.h"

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

#endif /* KRO_KRODEBUG_H */
