// jmenu.cpp - menus and commands of the interface definition (shell/jmenu.h),
// in their least form: without an interface dictionary there is no menu,
// command or bar, so lookups answer null and every operation does nothing.
#include "shell/jmenu.h"

t_object *jmenu_interface_getdictionary(void) { return nullptr; }
t_object *jmenubar_fromdictionary(t_object *, t_symbol *, t_symbol *) { return nullptr; }
void jmenubar_addmenu(t_object *, t_object *) {}
t_object *jmenu_lookup(t_symbol *) { return nullptr; }
t_object *jmenu_add(t_object *, t_symbol *) { return nullptr; }
kro_int jmenuitem_getid(t_object *) { return 0; }
void jmenuitem_enable(t_object *, kro_int) {}
void jmenu_clearcommands(t_object *, t_symbol *) {}
void jmenu_checkitem(t_object *, kro_int, kro_int) {}
void jmenu_enableitem(t_object *, kro_int, kro_int) {}
void jmenu_markitem(t_object *, kro_int, kro_int) {}
t_symbol *jmenu_command_gettext(t_symbol *) { return nullptr; }
void jmenu_command_settext(t_symbol *, const char *) {}
kro_int jmenu_command_define(t_symbol *, const char *, t_symbol *, kro_int) { return -1; }
void jmenu_command_undefine(t_symbol *) {}
void jmenu_command_invalidate(t_symbol *) {}
t_object *jmenu_gettargetwind(void) { return nullptr; }
