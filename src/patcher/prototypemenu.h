// prototypemenu.h - menus of prototypes and templates: a class's prototype
// names as menu items, the folder "templates" of the search path as a menu
// that follows the folder, the file of a chosen template (shell/prototypemenu.cpp:
// menus are the shell's). Main thread only.
#pragma once

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

// The class's prototype names as the command's items of menu; -1 (menu
// untouched) for a class not in the prototype table.
kro_int prototype_enumerate(t_symbol *cls, t_object *menu, t_symbol *owner);
// The first selected box of a legacy patcher: none here (boxes keep no
// selected flag; the selection is each view's).
t_object *patcher_firstselected(t_object *patcher);
// The prototypes of the class of the patcher's first selected box, or no
// items when none is selected.
void patcher_listprototypes(t_object *patcher, t_object *menu, t_symbol *owner);
// Posts the internal error "patcher_prototype: need to do".
void patcher_prototype(void);
// Old menu entry points: nothing.
void prototype_init(void);
void prototype_setmenu(void);
void patcher_protomenu(void);
void prototype_menuitem(void);
void prototype_apply(void);
kro_int prototype_menulookup(void);

// The templates folder's files (suffixes stripped, sub-folders as submenus)
// as the command's items; the folder is looked for once and then watched.
void templates_enumerate(t_object *menu, t_symbol *owner);
// The file of the chosen template item: 0 and its type, name
// (KRO_PATH_MAX bytes) and folder, else the table's error.
kro_int templates_fromcmd(kro_int item, t_fourcc *type, char *name, int16_t *path);
// Nothing: 0.
kro_int templates_load(void);
// Forgets the folder and the table (tests).
void templates_forget(void);

KRO_EXTERN_C_END
