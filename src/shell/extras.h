// extras.h - the Extras menu: the patchers of an "extras" folder, listed
// into the menu with their subfolders as submenus, and opened by entry.
//
// The folder is "patches/extras" found through the search path, else a
// folder "extras" there; it is looked for once. Each filling lists the folder
// afresh (the menu layer's folder menus) and keeps a table from every item's
// numeric id to its file; choosing an item sends that id.
//
// Main thread only; no lock.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Fills the menu (the Extras menu, for the command) with the extras folder:
 * patcher files without their suffix, names beginning with "." left out,
 * every subfolder a submenu named "enumeratepath_" and its name. */
void extras_enumerate(t_object *menu, t_symbol *command);
/* Opens the file of the item with numeric id n (once: an open copy is
 * brought forward); a patcher's first view gets "listwindow" 0. Nothing for
 * an id the last filling did not make. */
void extras_fromcmd(kro_int n);

KRO_EXTERN_C_END

// Forgets the folder found and the items' table, so the next filling looks
// again (tests).
void extras_reset();
