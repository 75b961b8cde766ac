// shellinstall.cpp - fills the kernel's table of menus and the objects room's
// table of key state with this room's functions.
#include "shell/shellinstall.h"

#include "kernel/menuhooks.h"
#include "kro/uishims.h"
#include "objects/keyhooks.h"
#include "shell/jmenu.h"
#include "shell/sysmenu.h"
#include "shell/uishims_internal.h"

// Lets the lower rooms reach the shell's menu and key functions through pointers. Both tables have
// static storage, so their addresses stay valid after shell_install_hooks returns. C++20 wants the
// designators in the member order of the table's type, and a member left out gets its default,
// null for a plain function pointer, so a new hook needs a line of its own here.
static const t_menuhooks s_menuhooks = {
    .jmenu_command_define = jmenu_command_define,
    .jmenu_command_undefine = jmenu_command_undefine,
    .jmenu_command_enable = jmenu_command_enable,
    .jmenu_command_invert = jmenu_command_invert,
    .jmenu_command_gettext = jmenu_command_gettext,
    .jmenu_command_settext = jmenu_command_settext,
    .jmenu_lookup = jmenu_lookup,
    .jmenu_gettargetwind = jmenu_gettargetwind,
    .jmenu_interface_getdictionary = jmenu_interface_getdictionary,
    .jmenu_add = jmenu_add,
    .jmenu_addenum = jmenu_addenum,
    .jmenu_clearcommands = jmenu_clearcommands,
    .jmenu_clearenums = jmenu_clearenums,
    .jmenu_checkitem = jmenu_checkitem,
    .jmenu_markitem = jmenu_markitem,
    .jmenu_enableitem = jmenu_enableitem,
    .jmenuitem_enable = jmenuitem_enable,
    .jmenuitem_getid = jmenuitem_getid,
    .jmenubar_addmenu = jmenubar_addmenu,
    .jmenubar_fromdictionary = jmenubar_fromdictionary,
    .sysmenu_clearbar = sysmenu_clearbar,
    .sysmenu_drawbar = sysmenu_drawbar,
    .sysmenu_getbar = sysmenu_getbar,
    .sysmenu_setbar = sysmenu_setbar,
};

static const t_keyhooks s_keyhooks = {
    .CmdKeyDown = CmdKeyDown,
    .ShiftKeyDown = ShiftKeyDown,
    .UniqueTickCount = UniqueTickCount,
};

// Pairs each hook set with its own table; a repeated call passes the same two addresses again.
void shell_install_hooks(void)
{
    kro_hooks_install(kro_menuhooks, &s_menuhooks);
    kro_hooks_install(kro_keyhooks, &s_keyhooks);
}
