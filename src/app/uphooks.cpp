// uphooks.cpp - fills the lower rooms' tables of up-calls with the functions
// of the rooms above them, and adds the "kro" object's message families that
// live above the kernel.
#include "app/uphooks.h"

#include "app/application.h"
#include "app/krocommands.h"
#include "app/kroshell.h"
#include "files/filehooks.h"
#include "files/machoglue.h"
#include "files/textwindowhooks.h"
#include "graphics/graphicsinstall.h"
#include "inspector/parameter.h"
#include "kernel/debughooks.h"
#include "kernel/menuhooks.h"
#include "kernel/settingsupcalls.h"
#include "kernel/windowhooks.h"
#include "kro/filepreferences.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/jwind.h"
#include "kro/krodebug.h"
#include "kro/preferences.h"
#include "kro/sysres.h"
#include "kro/uishims.h"
#include "kro/wiretap.h"
#include "midi/midiinstall.h"
#include "midi/midiwindowhooks.h"
#include "patcher/viewgraphicshooks.h"
#include "objects/keyhooks.h"
#include "patcher/patcherinstall.h"
#include "inspector/jmidisetup.h"
#include "reference/jdialog.h"
#include "reference/jed.h"
#include "settings/settingsinstall.h"
#include "shell/activeframe.h"
#include "shell/jmenu.h"
#include "shell/krowindow.h"
#include "shell/portmenu.h"
#include "shell/sysmenu.h"
#include "shell/viewhooks.h"

static const t_menuhooks s_menus = {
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

static const t_windowhooks s_windows = {
    .wind_quit = wind_quit,
    .wind_allclean = wind_allclean,
    .toplevel_activesyswind = toplevel_activesyswind,
    .app_quit = app_quit,
    .object_show = object_show,
    .object_show_ifvisible = object_show_ifvisible,
};

static const t_debughooks s_debug = {
    .wiretap_redraw = wiretap_redraw,
    .krodebug_isenabled = krodebug_isenabled,
    .krodebug_setformat = krodebug_setformat,
    .parameter_init = parameter_init,
    .parameter_free = parameter_free,
    .sysres_getstring = sysres_getstring,
};

static const t_viewgraphicshooks s_viewgraphics = {
    .patcherview_get_jgraphics = patcherview_get_jgraphics,
    .patcherview_set_jgraphics = patcherview_set_jgraphics,
};

static const t_viewhooks s_views = {
    .patcherview_closeall = patcherview_closeall,
};

static const t_textwindowhooks s_textwindows = {
    .jed_openfile = jed_openfile,
    .jed_binbuf = jed_binbuf,
    .jed_new = jed_new,
    .jdialog_boxeditorwindow = jdialog_boxeditorwindow,
};

static const t_keyhooks s_keys = {
    .CmdKeyDown = CmdKeyDown,
    .ShiftKeyDown = ShiftKeyDown,
    .UniqueTickCount = UniqueTickCount,
};

static const t_midiwindowhooks s_midiwindows = {
    .midisetup_show = midisetup_show,
    .midisetup_invalidate = midisetup_invalidate,
    .sysmidi_popupchoose = sysmidi_popupchoose,
};

void kro_install_uphooks(void)
{
    kro_hooks_install(kro_menuhooks, &s_menus);
    kro_hooks_install(kro_windowhooks, &s_windows);
    settings_install_hooks();  // preferences, object defaults and file kinds
    kro_settingsupcalls.filepreferences_update = filepreferences_update;  // the window's rows
    graphics_install_hooks();  // the colour setter, the sketch classes, the modifier keys
    kro_hooks_install(kro_debughooks, &s_debug);
    patcher_install_hooks();  // box names, named boxes, registry boxes, popup menus' boxes
    kro_hooks_install(kro_viewgraphicshooks, &s_viewgraphics);
    kro_hooks_install(kro_viewhooks, &s_views);
    kro_hooks_install(kro_textwindowhooks, &s_textwindows);
    kro_hooks_install(kro_keyhooks, &s_keys);
    kro_hooks_install(kro_midiwindowhooks, &s_midiwindows);
    files_install_hooks();  // the path service and the file messages
    midi_install_hooks();   // the MIDI system the scheduler starts and polls
#ifndef _WIN32
    // The interface for externals, bound through the stub (the Windows
    // program exports it itself).
    machoglue_settable(g_machoglue_groups, g_machoglue_groupcount);
#endif
    // The "kro" object's messages of the rooms above the file layer.
    krocontrol_addfamily(kroshell_methods);
    krocontrol_addfamily(krocommands_methods);
}
