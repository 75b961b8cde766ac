// startup.cpp - the start-up and shutdown orders of the kernel.
//
// Both orders are tables of named steps. kro_startup runs every step, in
// order, and checks no results: a step reports its own failures on the
// console (only memory that runs out ends the start-up, and the run). The
// tables are also what kro_startup_order and kro_shutdown_order read, so the
// recorded order is always the order that runs.
#include "app/startup.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

#include "app/appinfo.h"
#include "app/application.h"
#include "app/settingsinstall.h"
#include "patcher/prototype.h"
#include "app/startupload.h"
#include "app/uphooks.h"
#include "files/machoglue.h"
#include "files/pathcache.h"
#include "kro/builtins.h"
#include "kernel/kroglobals.h"
#include "kro/bitwrap.h"
#include "kro/charset.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/console.h"
#include "kro/critical.h"
#include "kro/fileformat.h"
#include "kro/fontinfo.h"
#include "kro/globalsymbol.h"
#include "kro/itm.h"
#include "kro/onecopy.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/filedialog.h"
#include "kro/kutils.h"
#include "kro/obfile.h"
#include "kro/proxy.h"
#include "kro/qelem.h"
#include "kro/sched.h"
#include "platform/display.h"
#include "kro/symbol.h"
#include "kro/sysexception.h"
#include "kro/sysmem.h"
#include "kro/systhread.h"
#include "kro/textprefs.h"
#include "kro/xmltree.h"
#include "objects/creators.h"
#include "objects/operators.h"
#include "objects/picture.h"
#include "platform/gestalt.h"
#include "platform/resfile.h"
#include "editor/clipboard.h"
#include "kro/defaults.h"
#include "kro/fontmap.h"
#include "kro/fontpanel.h"
#include "kro/jclue.h"
#include "kro/jwind.h"
#include "kro/msgdebug.h"
#include "kro/preferences.h"
#include "kro/standalone.h"
#include "kro/uishims.h"
#include "kro/xpcoll.h"
#include "objects/menubar.h"
#include "reference/swatches.h"
#include "shell/jmenu.h"
#include "shell/sysmenu.h"
#include "patcher/jpatcher_internal.h"
#include "files/path_internal.h"
#include "files/xpcoll_internal.h"
#include "shell/uishims_internal.h"
#include "kernel/msgdebug_internal.h"
#include "kernel/fileformat_internal.h"
#include "shell/jwind_internal.h"
#include "kernel/sched_internal.h"
#include "obex/class_internal.h"
#include "kernel/kutils_internal.h"
#include "settings/preferences_internal.h"
#include "settings/defaults_internal.h"
#include "graphics/bitwrap_internal.h"
#include "platform/systhread_internal.h"
#include "kernel/console_internal.h"
#include "reference/fontpanel_internal.h"
#include "kernel/textprefs_internal.h"
#include "obex/charset_internal.h"
#include "kernel/qelem_internal.h"
#include "files/filedialog_internal.h"
#include "kernel/symbol_internal.h"
#include "kernel/sysmem_internal.h"
#include "obex/fontinfo_internal.h"
#include "settings/fontmap_internal.h"
#include "files/standalone_internal.h"
#include "objects/builtins_internal.h"
#include "files/obfile_internal.h"
#include "files/onecopy_internal.h"
#include "obex/globalsymbol_internal.h"
#include "kernel/proxy_internal.h"
#include "kernel/consolequeue.h"
#include "kernel/memheap.h"

namespace {

struct Step {
    const char *name;   // the function the step runs, as the order names it
    void (*run)(void);  // the step itself
};

}  // namespace

int16_t g_kro_resnum = 0;

// Plug-in host option words (stored and read back only).
static kro_int g_plug_audiooptions = 0;
static kro_int g_plug_midioptions = 0;
static kro_int g_plug_extraoptions = 0;

//==============================================================================
// Steps that are more than one call.

static void step_gestalt(void)
{
    // Announce the running application under the selector 'kro2'.
    gestalt_register(KRO_FOURCC('k', 'r', 'o', '2'), kro_word(KRO_FOURCC('k', 'r', 'o', '2')));
}

static void step_resfile(void) { g_kro_resnum = res_curresfile(); }
static void step_obex_init(void) { obex_init(); }  // reports its own failure
static void step_plugoptions(void) { plug_setoptions(1, 1, 0); }
static void step_timer_critical(void) { critical_new(&g_timer_critical); }
static void step_clock_critical(void) { critical_new(&g_clock_critical); }
static void step_load_extensions(void) { startup_load("extensions"); }
static void step_load_init(void) { startup_load("init"); }
static void step_midiinit(void) { sched_midiinit(1); }
static void step_crash_recovery(void) { sysexception_set(1); }
static void step_single_open(void)
{
    if (g_kro_singleplay)
        single_open();
}
static void step_default_path(void) { path_setdefault(g_kro_path, 0); }
static void step_sleep(void) { g_kro_sleep = 2; }
static void step_appname(void) { sysinfo_getappname(); }
static void step_showclue(void)
{
    t_object *kro = _common_symbols->s_kro->s_thing;
    if (g_clue_startupwind && kro)
        object_method_typed(kro, gensym("showclue"), 0, nullptr, nullptr);
}

// The console wanted at start-up shows where windows can. Without a display
// it would be a window object with nothing to show, whose patcher and fonts
// alone would double the cost of starting.
static void step_console(void)
{
    if (display_available())
        post_mayshow();
}

//==============================================================================
// The start-up order.

static const Step s_startup_steps[] = {
    {"path_getappfileref", path_getappfileref},    // the application's own file
    {"gestalt_register", step_gestalt},            // selector 'kro2'
    {"res_curresfile", step_resfile},              // current resource file
    {"machoglue_init", machoglue_init},            // bind the interface for externals
    {"plug_setoptions", step_plugoptions},         // audio 1, MIDI 1, extra 0
    {"sysinfo_acquire", sysinfo_acquire},          // application information
    {"systhread_init", systhread_init},            // main thread and its stack limit
    {"critical_new(g_timer_critical)", step_timer_critical},
    {"critical_new(g_clock_critical)", step_clock_critical},
    {"mess_init", mess_init},                      // symbol table
    {"utils_init", utils_init},                    // small-block heaps
    {"obex_init", step_obex_init},                 // class registry and name spaces
    {"obfile_init", obfile_init},                  // the file object "obfile"
    {"picture_initclass", picture_initclass},      // the picture object "picture"
    {"get_kroversion", get_kroversion},            // version word
    {"m_obj_init", m_obj_init},                    // object creator and "kro"
    {"msg_stack_init", msg_stack_init},            // message debugger classes
    {"obj2_init", obj2_init},                      // operator classes
    {"sysinfo_getappname", step_appname},          // application name
    {"fileformat_init", fileformat_init},          // file kinds
    {"path_init", path_init},                      // paths
    {"xpcoll_init", xpcoll_init},                  // collectives
    {"fontinfo_init", fontinfo_init},              // font information
    {"fontmap_init", fontmap_init},                // font maps
    {"proxy_init", proxy_init},                    // inlet proxies
    {"sched_init", sched_init},                    // scheduler, not yet running
    {"fileutils_init", fileutils_init},            // remembered dialog folders
    {"boxcolor_init", boxcolor_init},              // box colours
    {"charset_init", charset_init},                // text encodings
    {"xmltree_init", xmltree_init},                // XML tree classes
    {"jpatcher_api_init", jpatcher_api_init},      // patcher classes
    {"preferences_startup", preferences_startup},  // preferences into "kro"
    {"onecopy_init", onecopy_init},                // single-copy files
    {"key_initclass", key_initclass},
    {"keyup_initclass", keyup_initclass},
    {"itm_initclass", itm_initclass},              // transports
    {"startup_load(extensions)", step_load_extensions},
    {"startup_load(init)", step_load_init},
    {"path_buildcache", path_buildcache},
    {"defaults_startup", defaults_startup},        // object defaults
    {"sched_midiinit", step_midiinit},             // MIDI system and drivers
    {"sched_start", sched_start},                  // scheduler timer starts
    {"defer_init", defer_init},                    // deferred calls
    {"sysmenu_init", sysmenu_init},
    {"interface_init", interface_init},            // menus and commands
    {"prototype_init5", prototype_init5},          // object prototypes
    {"post_init", post_init},                      // console
    {"bitwrap_init", bitwrap_init},                // resampling kernels
    {"internals_initclass", internals_initclass},  // menubar class
    {"globalsymbol_initclass", globalsymbol_initclass},
    {"sysexception_set", step_crash_recovery},     // crash recovery for the main thread
    {"single_open", step_single_open},             // standalone: own collective
    {"path_setdefault", step_default_path},        // application folder, no subfolders
    {"EventStartHack", EventStartHack},            // poll the event queue three times
    {"kernel_init", kernel_init},                  // document events, standalone contents
    {"g_kro_sleep", step_sleep},                   // "sleep" becomes 2
    {"showclue", step_showclue},                   // clue window wanted at start-up
    {"post_mayshow", step_console},                // console wanted at start-up
    {"app_setup", app_setup},                      // application event handler
};

//==============================================================================
// The shutdown order.

static const Step s_shutdown_steps[] = {
    {"obex_shutdown", obex_shutdown},
    {"preferences_shutdown", preferences_shutdown},
    {"defaults_shutdown", [] { defaults_shutdown(); }},
    {"swatches_shutdown", swatches_shutdown},
    {"fontpanel_shutdown", fontpanel_shutdown},
    {"fileutils_saveprefs", fileutils_saveprefs},
    {"path_saveprefpaths", path_saveprefpaths},
    {"recent_save", recent_save},
    {"sched_close", sched_close},
    {"jwind_close_temporaries", jwind_close_temporaries},
    {"path_deletetempfiles", path_deletetempfiles},
    {"quittask_exec", quittask_exec},  // quit tasks, last registered first
    {"sysinfo_shutdown", sysinfo_shutdown},
    {"xpcoll_close", xpcoll_close},
    {"bitwrap_quit", bitwrap_quit},
    {"clipboard_unload", clipboard_unload},
    {"machoglue_close", machoglue_close},
};

template <size_t N>
static void run_steps(const Step (&steps)[N])
{
    for (const Step &step : steps)
        step.run();
}

template <size_t N>
static std::vector<std::string> step_names(const Step (&steps)[N])
{
    std::vector<std::string> names;
    for (const Step &step : steps)
        names.emplace_back(step.name);
    return names;
}

// Memory that runs out during start-up ends the run: every step after the
// one that failed takes what it makes for granted (the small-block heaps,
// the classes), so going on would crash. Nothing is open and nothing has
// been read that quitting would save, so the process ends at once, with a
// line that says why.
[[noreturn]] static void start_without_memory()
{
    static const char line[] = "kroplay: not enough memory to start\n";
    consolequeue_write(STDERR_FILENO, line, sizeof line - 1);
    std::_Exit(1);
}

void kro_startup(void)
{
    kro_install_uphooks();  // the lower rooms reach the rooms above from the first step on
    settingsinstall_hooks();  // the settings room's services, before any step reads a setting
    try {
        for (const Step &step : s_startup_steps) {
            step.run();
            if ((step.run == utils_init && !g_util_heap_init.load()) || symbol_starved())
                start_without_memory();
        }
    } catch (const std::bad_alloc &) {
        start_without_memory();
    }
}

void kro_shutdown(void) { run_steps(s_shutdown_steps); }

std::vector<std::string> kro_startup_order() { return step_names(s_startup_steps); }
std::vector<std::string> kro_shutdown_order() { return step_names(s_shutdown_steps); }

//==============================================================================
// Small entry points of the application spine.

void plug_setoptions(kro_int audio, kro_int midi, kro_int extra)
{
    g_plug_audiooptions = audio;
    g_plug_midioptions = midi;
    g_plug_extraoptions = extra;
}

void plug_getoptions(kro_int *audio, kro_int *midi, kro_int *extra)
{
    if (audio)
        *audio = g_plug_audiooptions;
    if (midi)
        *midi = g_plug_midioptions;
    if (extra)
        *extra = g_plug_extraoptions;
}

void milf_init(void) {}
void plug_init(void) {}
void plug_free(void) {}
void _terminate_(void) {}

void deUnicode(char *text, kro_int length)
{
    if (!text || length < 0)
        return;
    if (length > 1 && text[1] == 0) {
        // Every character's low byte, in place: the 8-bit text is never
        // longer than the 16-bit one it is read from.
        for (kro_int i = 0; i < length; i++)
            text[i] = text[2 * i];
    }
    text[length] = 0;
}

void internals_initclass(void) { menubar_initclass(); }

void kernel_init(void)
{
    ae_init();
    if (g_kro_singleplay)
        single_checkappforfiles();
}
