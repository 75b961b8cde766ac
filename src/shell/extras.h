// extras.h - the Extras menu: the patchers of an "extras" folder, listed
// into the menu with their subfolders as submenus, and opened by entry.
//
// The folder is "patches/extras" found through the search path, else a
// folder "extras" there; it is looked for once. Entries are numbered from 1
// in listing order (a subfolder's patchers right after the subfolder); the
// table is rebuilt each time the menu is filled.
//
// Main thread only; no lock.
#pragma once

#include <string>
#include <vector>

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Fills the menu (the Extras menu, for the command) with the extras folder:
 * patcher files without their suffix, names beginning with "." left out,
 * every subfolder a submenu named "enumeratepath_" and its name. */
void extras_enumerate(t_object *menu, t_symbol *command);
/* Opens the file of entry n (once: an open copy is brought forward); a
 * patcher's first view gets "listwindow" 0. Nothing for an unknown n. */
void extras_fromcmd(kro_int n);

KRO_EXTERN_C_END

// One entry of the Extras menu.
struct t_extraentry {
    std::string submenu;  // the submenu's folder names joined by "/", empty at the top
    std::string text;     // the item's text: the file name without its suffix
    std::string file;     // the file name
    int16_t path;         // its folder
    t_fourcc type;        // its type
};

// The entries of the last filling, entry n at index n - 1.
const std::vector<t_extraentry> &extras_entries();
// Forgets the folder found, so the next filling looks again (tests).
void extras_reset();
