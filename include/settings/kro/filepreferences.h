/*
 * filepreferences.h - the File Preferences window: a locked patcher holding
 * one table box ("fpviewer") that lists the user's search-path slots
 * (inspector/filepreferenceswindow.cpp), and the slot accessors it edits them
 * through (settings/filepreferences.cpp).
 *
 * Slots are numbered from 1 (preference list 1, the user paths); slots 1 and
 * 2 are read-only in the window. Main thread only.
 */
#ifndef KRO_FILEPREFERENCES_H
#define KRO_FILEPREFERENCES_H

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* Makes the classes, the instance and its window when missing, shows the
 * window and refreshes its rows. */
void filepreferences_show(void);
/* Refreshes the rows while the window exists; otherwise nothing. */
void filepreferences_update(void);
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

#endif /* KRO_FILEPREFERENCES_H */
