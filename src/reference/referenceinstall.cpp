// referenceinstall.cpp - fills the file layer's table of text windows and the
// settings room's table of windows and menus with the functions of this room
// and the rooms below it.
#include "reference/referenceinstall.h"

#include "files/textwindowhooks.h"
#include "kro/jwind.h"
#include "reference/jdialog.h"
#include "reference/jed.h"
#include "settings/settingshooks.h"
#include "shell/jmenu.h"
#include "shell/jwind_internal.h"

static const t_textwindowhooks s_textwindowhooks = {
    .jed_openfile = jed_openfile,
    .jed_binbuf = jed_binbuf,
    .jed_new = jed_new,
    .jdialog_boxeditorwindow = jdialog_boxeditorwindow,
};

void reference_install_hooks(void) { kro_hooks_install(kro_textwindowhooks, &s_textwindowhooks); }

void reference_install_settingshooks(void)
{
    settings_windowhooks window = {};
    window.refreshall = kro_refreshall;
    window.command_setstate = jmenu_command_setstate;
    window.command_invalidate = jmenu_command_invalidate;
    window.showtext = jdialog_showtext;
    window.setactivelock = jwind_setactivelock;
    settings_windowhooks_install(&window);
}
