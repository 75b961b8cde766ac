/*
 * menuhooks.h - the menus and the menu bar, as the rooms without a display
 * reach them: commands (text, enabled and inverted state), enumerated items,
 * the menu objects of the "menubar" object and the system menu bar.
 *
 * Provided by the shell (jmenu.h, sysmenu.h) through kro_menuhooks; see
 * upcall.h for how the table is filled and what an empty one answers.
 */
#ifndef KRO_KERNEL_MENUHOOKS_H
#define KRO_KERNEL_MENUHOOKS_H

#include "kernel/upcall.h"
#include "kro/object.h"

struct _jmenuitem; /* a menu item (owned by its menu) */

struct t_menuhooks {
    /* commands */
    kro_int (*jmenu_command_define)(t_symbol *command, const char *label, t_symbol *target, kro_int shortcut);
    void (*jmenu_command_undefine)(t_symbol *command);
    kro_int (*jmenu_command_enable)(t_symbol *command, kro_int state);
    kro_int (*jmenu_command_invert)(t_symbol *command, kro_int inverted);
    t_symbol *(*jmenu_command_gettext)(t_symbol *command);
    kro_int (*jmenu_command_settext)(t_symbol *command, const char *text);
    t_object *(*jmenu_lookup)(t_symbol *id);
    t_object *(*jmenu_gettargetwind)(void);
    t_object *(*jmenu_interface_getdictionary)(void);
    /* items of a menu object */
    struct _jmenuitem *(*jmenu_add)(t_object *menu, t_symbol *command);
    kro_int (*jmenu_addenum)(t_object *menu, t_symbol *command, const char *text);
    void (*jmenu_clearcommands)(t_object *menu, t_symbol *command);
    void (*jmenu_clearenums)(t_object *menu, t_symbol *command);
    void (*jmenu_checkitem)(t_object *menu, kro_int position, kro_int value);
    void (*jmenu_markitem)(t_object *menu, kro_int position, kro_int value);
    void (*jmenu_enableitem)(t_object *menu, kro_int position, kro_int value);
    void (*jmenuitem_enable)(struct _jmenuitem *item, kro_int state);
    kro_int (*jmenuitem_getid)(struct _jmenuitem *item);
    /* menu bars */
    void (*jmenubar_addmenu)(t_object *bar, t_object *menu);
    t_object *(*jmenubar_fromdictionary)(t_object *d, t_symbol *id, t_symbol *key);
    void (*sysmenu_clearbar)(void);
    void (*sysmenu_drawbar)(void);
    void *(*sysmenu_getbar)(void);
    void (*sysmenu_setbar)(void *bar);
};

extern t_menuhooks kro_menuhooks;

#endif
