/*
 * patcherdefault.h - per-patcher default values: a plug-in stores a named list
 * of atoms for one patcher (or for every patcher, under the key -1) and later
 * asks for the value of that name as seen from any patcher: the patcher
 * itself, then its enclosing patchers, then the system-wide value.
 *
 * Exported to plug-ins; the system does not call these itself. Main thread.
 */
#ifndef KRO_PATCHERDEFAULT_H
#define KRO_PATCHERDEFAULT_H

#include "kro/kro_types.h"
#include "kro/atom.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* The key standing for the system-wide value of a name (all bits set). */
#define PATCHERDEFAULT_GLOBAL ((t_object *)(intptr_t)-1)

/* Stores a copy of ac atoms as the value of name for patcher (or
 * PATCHERDEFAULT_GLOBAL), replacing an earlier one -> 0 (-1: null name). */
kro_int patcher_setdefault(t_object *patcher, t_symbol *name, kro_int ac, const t_atom *av);
/* The value of name seen from patcher (null: the system-wide value) into *ac
 * and av -> 0, or -1 when none. The caller's av must hold the whole stored
 * value: no room is passed (patcher_getdefault_n takes it). */
kro_int patcher_getdefault(t_object *patcher, t_symbol *name, kro_int *ac, t_atom *av);
/* Removes and frees the value of name for patcher -> 0, or -1 when there is none. */
kro_int patcher_removedefault(t_object *patcher, t_symbol *name);

KRO_EXTERN_C_END

#endif /* KRO_PATCHERDEFAULT_H */
