// uphooks.cpp - fills the lower rooms' tables of up-calls with the functions
// of the rooms above them, and adds the "kro" object's message families that
// live above the kernel.
#include "app/uphooks.h"

#include "app/application.h"
#include "app/krocommands.h"
#include "app/kroshell.h"
#include "editor/editorinstall.h"
#include "files/filehooks.h"
#include "files/machoglue.h"
#include "graphics/graphicsinstall.h"
#include "graphics/jgraphics_internal.h"
#include "inspector/inspectorinstall.h"
#include "kernel/windowhooks.h"
#include "kro/jwind.h"
#include "midi/midiinstall.h"
#include "patcher/patcherinstall.h"
#include "reference/referenceinstall.h"
#include "settings/settingsinstall.h"
#include "shell/activeframe.h"
#include "shell/krowindow.h"
#include "shell/shellinstall.h"
#include "shell/jwind_internal.h"

static const t_windowhooks s_windows = {
    .wind_quit = wind_quit,
    .wind_allclean = wind_allclean,
    .toplevel_activesyswind = toplevel_activesyswind,
    .app_quit = app_quit,
    .object_show = object_show,
    .object_show_ifvisible = object_show_ifvisible,
    .popup_texts = jpopupmenu_popuptexts,
};

void kro_install_uphooks(void)
{
    kro_hooks_install(kro_windowhooks, &s_windows);
    settings_install_hooks();   // preferences, object defaults, file kinds
    graphics_install_hooks();   // drawing services, the modifier keys
    patcher_install_hooks();    // boxes by name, old documents' boxes, box rectangles
    shell_install_hooks();      // menus and key state
    editor_install_hooks();     // a view's drawing context, the views the windows close
    inspector_install_hooks();  // debugging, MIDI and File Preferences windows
    reference_install_hooks();  // text windows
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
