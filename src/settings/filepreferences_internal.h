// filepreferences_internal.h - the calls of kro/filepreferences.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/filepreferences.h"

KRO_EXTERN_C_BEGIN

/* Makes the classes, the instance and its window when missing, shows the
 * window and refreshes its rows. */
void filepreferences_show(void);
/* Frees the instance (and its window). */
void filepreferences_shutdown(void);
/* The instance, or null before the first show. */
t_object *filepreferences_instance(void);
/* The table of the last "fpviewer" box made, or null. */
struct _jdataview *filepreferences_dataview(void);

/* Slot accessors. */
t_symbol *pathslot_getname(kro_int slot);
void pathslot_setname(kro_int slot, t_symbol *name);
t_symbol *pathslot_getpath(kro_int slot);
/* Stores the path with the slot's flags and label; when it changed, the old
 * folder leaves the search path and the new one joins it. */
void pathslot_setpath(kro_int slot, t_symbol *path);
kro_int pathslot_getflags(kro_int slot);
void pathslot_setflags(kro_int slot, kro_int flags);
/* 1 for slots below 3. */
kro_int pathslot_isreadonly(kro_int slot);

KRO_EXTERN_C_END

// Calls of kro/filepreferences.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Refreshes the rows while the window exists; otherwise nothing. */
void filepreferences_update(void);

KRO_EXTERN_C_END
