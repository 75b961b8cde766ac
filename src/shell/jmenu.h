// jmenu.h - menus, commands and menu bars made from the interface
// definition, as far as the menu objects use them. Until the menu layer and
// "krointerface.json" are built there is no interface dictionary, so no menu,
// command or bar exists: lookups answer null and operations on nothing do
// nothing.
//
// Main thread only; no lock.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* The interface dictionary loaded at start-up (null: none). */
t_object *jmenu_interface_getdictionary(void);
/* A menu bar made from the dictionary's entry under id, key its menus list. */
t_object *jmenubar_fromdictionary(t_object *entry, t_symbol *id, t_symbol *key);
/* Appends the menu to the bar. */
void jmenubar_addmenu(t_object *bar, t_object *menu);
/* The menu registered under the name, or null. */
t_object *jmenu_lookup(t_symbol *name);
/* Adds an item for the command to the menu: the new item, or null. */
t_object *jmenu_add(t_object *menu, t_symbol *command);
/* The unique id of a menu item (0 for null). */
kro_int jmenuitem_getid(t_object *item);
void jmenuitem_enable(t_object *item, kro_int flag);
/* Removes the items of the command from the menu. */
void jmenu_clearcommands(t_object *menu, t_symbol *command);
/* Act on the item at the index; nothing when there is none. */
void jmenu_checkitem(t_object *menu, kro_int item, kro_int value);
void jmenu_enableitem(t_object *menu, kro_int item, kro_int value);
void jmenu_markitem(t_object *menu, kro_int item, kro_int value);
/* A command's label (null: no such command), and setting it. */
t_symbol *jmenu_command_gettext(t_symbol *command);
void jmenu_command_settext(t_symbol *command, const char *text);
/* Defines a command sent to the target when chosen, with a label and a
 * shortcut character (0: none) -> 0, or -1 when it cannot be made. */
kro_int jmenu_command_define(t_symbol *command, const char *label, t_symbol *target, kro_int shortcut);
/* Forgets a command defined with jmenu_command_define. */
void jmenu_command_undefine(t_symbol *command);
/* Has the menus showing the command rebuilt before they next open (no menus
 * are built yet: nothing). */
void jmenu_command_invalidate(t_symbol *command);
/* The window the menu command being handled came from (null outside one). */
t_object *jmenu_gettargetwind(void);

KRO_EXTERN_C_END
