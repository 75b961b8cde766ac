/*
 * jmenu.h - the menus and commands of the interface definition as plug-ins
 * reach them. Commands are named by their message symbol. Main thread only.
 */
#ifndef KRO_JMENU_H
#define KRO_JMENU_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Makes the classes and tables of menus and commands, once. */
void jmenu_init(void);
/* Checks (state 1) or unchecks (0) the items of the command. */
kro_int jmenu_command_setstate(t_symbol *command, kro_int state);

KRO_EXTERN_C_END

#endif /* KRO_JMENU_H */
