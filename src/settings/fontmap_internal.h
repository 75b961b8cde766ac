// fontmap_internal.h - the calls of kro/fontmap.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/fontmap.h"

KRO_EXTERN_C_BEGIN

/* Empties both maps (start-up). */
void fontmap_init(void);
/* Maps name to replacement when reading (replacing an entry for name); x is
 * the "kro" object and not used. The generic form is the same. */
void fontmap_add(void *x, t_symbol *name, t_symbol *replacement);
void fontmap_addgeneric(void *x, t_symbol *name, t_symbol *replacement);
/* Appends a save-map entry (no replacement). */
void fontmap_addsave(void *x, t_symbol *name, t_symbol *replacement);
void fontmap_addsavegeneric(void *x, t_symbol *name, t_symbol *replacement);

/* The same lookup in the save map. */
t_symbol *fontmap_getsavemapping(t_symbol *name, char *mapped);

KRO_EXTERN_C_END
