/*
 * uphooks.h - the calls the rooms without a display (kernel, obex, files,
 * objects, midi) make into the rooms above them (menus, windows,
 * preferences, the patcher editor, the application).
 *
 * Each such call goes through one function pointer of the table
 * `kro_uphooks`. The table is defined by the rooms above (app/uphooks.cpp),
 * filled at link time with their functions, so a program holding every room
 * behaves as if the calls were direct. A program of the lower rooms alone
 * (the Windows core tests) links a table of null pointers instead; there
 * `kro_upcall` answers each call with nothing: 0, null or no effect.
 *
 * Thread: each call keeps the thread rules of the function it reaches.
 */
#ifndef KRO_KERNEL_UPHOOKS_H
#define KRO_KERNEL_UPHOOKS_H

#include <type_traits>

#include "kro/defaults.h"
#include "kro/filekind.h"
#include "kro/filepreferences.h"
#include "kro/fontmap.h"
#include "kro/fontpanel.h"
#include "kro/iobox.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jwind.h"
#include "kro/krodebug.h"
#include "kro/preferences.h"
#include "kro/sysres.h"
#include "kro/uishims.h"
#include "kro/wiretap.h"
#include "kro/jclue.h"
#include "app/aboutwindow.h"
#include "app/application.h"
#include "inspector/parameter.h"
#include "graphics/sketch.h"
#include "objects/creators.h"
#include "patcher/prototype.h"
#include "reference/jdialog.h"
#include "reference/jed.h"
#include "shell/jmenu.h"
#include "shell/krowindow.h"
#include "shell/portmenu.h"
#include "shell/sysmenu.h"
#include "shell/windowlist.h"
#include "shell/extras.h"
#include "shell/activeframe.h"
#include "patcher/prototypemenu.h"

/* The MIDI setup window (inspector/jmidisetup.h, which declares them with the
 * rest of the window): the MIDI system's up-calls. */
KRO_EXTERN_C_BEGIN
void midisetup_show(void);
void midisetup_invalidate(void);
KRO_EXTERN_C_END

/* One field per function of a higher room, named and typed after it. */
struct t_kro_uphooks {
    /* kro/defaults.h */
    decltype(&::defaults_getvalueatom) defaults_getvalueatom;
    decltype(&::defaults_register) defaults_register;
    /* kro/filekind.h */
    decltype(&::filekind_add) filekind_add;
    decltype(&::filekind_define) filekind_define;
    decltype(&::filekind_dump) filekind_dump;
    decltype(&::filekind_getname) filekind_getname;
    /* kro/filepreferences.h */
    decltype(&::filepreferences_update) filepreferences_update;
    /* kro/fontmap.h */
    decltype(&::fontmap_add) fontmap_add;
    decltype(&::fontmap_addgeneric) fontmap_addgeneric;
    decltype(&::fontmap_addsave) fontmap_addsave;
    decltype(&::fontmap_addsavegeneric) fontmap_addsavegeneric;
    /* kro/fontpanel.h */
    decltype(&::fontpanel_addfavorite) fontpanel_addfavorite;
    /* kro/iobox.h */
    decltype(&::comlet_new) comlet_new;
    /* kro/jgraphics.h */
    decltype(&::jgraphics_attr_setrgba) jgraphics_attr_setrgba;
    decltype(&::jkeyboard_getcurrentmodifiers_realtime) jkeyboard_getcurrentmodifiers_realtime;
    /* kro/jpatcher.h */
    decltype(&::jpatcher_getnamedbox) jpatcher_getnamedbox;
    /* kro/jpatcher_accessors.h */
    decltype(&::jbox_get_varname) jbox_get_varname;
    /* kro/jwind.h */
    decltype(&::wind_allclean) wind_allclean;
    decltype(&::wind_quit) wind_quit;
    /* kro/krodebug.h */
    decltype(&::krodebug_isenabled) krodebug_isenabled;
    decltype(&::krodebug_setformat) krodebug_setformat;
    /* kro/preferences.h */
    decltype(&::menu_setoption) menu_setoption;
    decltype(&::preferences_defaults) preferences_defaults;
    decltype(&::preferences_kroclass) preferences_kroclass;
    /* kro/sysres.h */
    decltype(&::sysres_getstring) sysres_getstring;
    /* kro/uishims.h */
    decltype(&::CmdKeyDown) CmdKeyDown;
    decltype(&::ShiftKeyDown) ShiftKeyDown;
    decltype(&::ToggleMenuBar) ToggleMenuBar;
    decltype(&::UniqueTickCount) UniqueTickCount;
    decltype(&::box_getcolor) box_getcolor;
    decltype(&::boxcolor_setcolor) boxcolor_setcolor;
    decltype(&::cursor_hide) cursor_hide;
    decltype(&::cursor_show) cursor_show;
    decltype(&::movecursor) movecursor;
    /* kro/wiretap.h */
    decltype(&::wiretap_redraw) wiretap_redraw;
    /* app/application.h */
    decltype(&::app_quit) app_quit;
    /* reference/jed.h, kro/preferences.h, kro/jwind.h, inspector/parameter.h */
    decltype(&::jed_binbuf) jed_binbuf;
    decltype(&::jed_openfile) jed_openfile;
    decltype(&::kro_overdrive) kro_overdrive;
    decltype(&::kro_refreshall) kro_refreshall;
    decltype(&::parameter_free) parameter_free;
    decltype(&::parameter_init) parameter_init;
    /* graphics/sketch.h */
    decltype(&::sketch_init) sketch_init;
    /* objects/creators.h */
    decltype(&::vpreset_new) vpreset_new;
    /* patcher/prototype.h */
    decltype(&::shortcut_addentry) shortcut_addentry;
    /* reference/jdialog.h */
    decltype(&::jdialog_boxeditorwindow) jdialog_boxeditorwindow;
    /* reference/jed.h */
    decltype(&::jed_new) jed_new;
    /* shell/jmenu.h */
    decltype(&::jmenu_add) jmenu_add;
    decltype(&::jmenu_addenum) jmenu_addenum;
    decltype(&::jmenu_checkitem) jmenu_checkitem;
    decltype(&::jmenu_clearcommands) jmenu_clearcommands;
    decltype(&::jmenu_clearenums) jmenu_clearenums;
    decltype(&::jmenu_command_define) jmenu_command_define;
    decltype(&::jmenu_command_enable) jmenu_command_enable;
    decltype(&::jmenu_command_gettext) jmenu_command_gettext;
    decltype(&::jmenu_command_invert) jmenu_command_invert;
    decltype(&::jmenu_command_settext) jmenu_command_settext;
    decltype(&::jmenu_command_undefine) jmenu_command_undefine;
    decltype(&::jmenu_enableitem) jmenu_enableitem;
    decltype(&::jmenu_gettargetwind) jmenu_gettargetwind;
    decltype(&::jmenu_interface_getdictionary) jmenu_interface_getdictionary;
    decltype(&::jmenu_lookup) jmenu_lookup;
    decltype(&::jmenu_markitem) jmenu_markitem;
    decltype(&::jmenubar_addmenu) jmenubar_addmenu;
    decltype(&::jmenubar_fromdictionary) jmenubar_fromdictionary;
    decltype(&::jmenuitem_enable) jmenuitem_enable;
    decltype(&::jmenuitem_getid) jmenuitem_getid;
    /* shell/krowindow.h */
    decltype(&::object_show) object_show;
    decltype(&::object_show_ifvisible) object_show_ifvisible;
    /* shell/portmenu.h */
    decltype(&::sysmidi_popupchoose) sysmidi_popupchoose;
    /* shell/sysmenu.h */
    decltype(&::sysmenu_clearbar) sysmenu_clearbar;
    decltype(&::sysmenu_drawbar) sysmenu_drawbar;
    decltype(&::sysmenu_getbar) sysmenu_getbar;
    decltype(&::sysmenu_setbar) sysmenu_setbar;
    /* the "kro" object's commands */
    decltype(&::extras_enumerate) extras_enumerate;
    decltype(&::extras_fromcmd) extras_fromcmd;
    decltype(&::interface_gettopwindow) interface_gettopwindow;
    decltype(&::interface_listwindows) interface_listwindows;
    decltype(&::interface_selectwindow_fromcmd) interface_selectwindow_fromcmd;
    decltype(&::interface_setmenus_forwindow) interface_setmenus_forwindow;
    decltype(&::jclue_writetext) jclue_writetext;
    decltype(&::jcommand_watchpath) jcommand_watchpath;
    decltype(&::jdialog_showtext) jdialog_showtext;
    decltype(&::jed_open) jed_open;
    decltype(&::jmenu_command_invalidate) jmenu_command_invalidate;
    decltype(&::jmenu_command_setstate) jmenu_command_setstate;
    decltype(&::jmenu_enumerate_path) jmenu_enumerate_path;
    decltype(&::jwind_nextuntitled) jwind_nextuntitled;
    decltype(&::prefeditors_enumerate) prefeditors_enumerate;
    decltype(&::prefeditors_fromcmd) prefeditors_fromcmd;
    decltype(&::sysabout_show) sysabout_show;
    decltype(&::sysmenu_cmdid_seticonindex) sysmenu_cmdid_seticonindex;
    decltype(&::templates_enumerate) templates_enumerate;
    decltype(&::windowlist_hidesubwindows) windowlist_hidesubwindows;
    decltype(&::windowlist_traverse) windowlist_traverse;
    decltype(&::wiretap_count) wiretap_count;
    decltype(&::wiretap_removeall) wiretap_removeall;
    /* shell/activeframe.h */
    decltype(&::toplevel_activesyswind) toplevel_activesyswind;
    /* inspector/jmidisetup.h (declared above) */
    decltype(&::midisetup_show) midisetup_show;
    decltype(&::midisetup_invalidate) midisetup_invalidate;
};

/* The table: every field set by the rooms above, or all null. */
extern const t_kro_uphooks kro_uphooks;

/* Calls hook with the arguments, converted to its parameter types; with no
 * hook, answers a zero value of its result type. */
template <class R, class... P>
inline R kro_upcall(R (*hook)(P...), std::type_identity_t<P>... args)
{
    if (!hook)
        return R();
    return hook(args...);
}

#endif
