// pvar_internal.h - the calls of kro/pvar.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/pvar.h"

KRO_EXTERN_C_BEGIN

/* A box took the scripting name: when it is the pvar's name, the pvar looks
 * the box up in its patcher and connects to its object (a connection to
 * another object is dropped first). x is a pvar, not owned. */
void pvar_connectsym(t_object *x, t_symbol *name);
/* A box lost the scripting name: when it is the pvar's name, the pvar drops
 * its connection (its outlets leave the object's outlets). */
void pvar_disconnectsym(t_object *x, t_symbol *name);
/* When it is the pvar's name, the pvar forgets its connection without
 * touching the object's outlets (for a patcher whose boxes are already gone). */
void pvar_clearconnectsym(t_object *x, t_symbol *name);

KRO_EXTERN_C_END
