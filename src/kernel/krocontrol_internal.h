// krocontrol_internal.h - what the files of the application-control object
// share: the instance record, the method-table entry, the reply helpers and
// the application-wide settings that its messages read and write.
//
// The object's vocabulary is split by family: krocontrol.cpp (the class,
// the instance, the quit messages), krosettings.cpp (settings, scheduler),
// and, added by the rooms above at start-up (krocontrol_addfamily),
// files/krofiles.cpp (files, paths, font information), app/kroshell.cpp
// (screen, fonts, definitions) and app/krocommands.cpp (application
// commands, documentation, developer messages). Each family keeps its
// methods in one table; krocontrol.cpp adds them to the class in the order
// of its registration list, which decides the message order.
#pragma once

#include <atomic>

#include "kro/krocontrol.h"
// Calls of kro/krocontrol.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/*
 * Called by m_obj_init at start-up (main thread, once; later calls do
 * nothing): builds the class (kro_initclass), makes the instance, binds
 * "kro" to it, registers it in "nobox" under a unique name so that others
 * can attach to it, and sets the preferences' built-in defaults.
 */
void krocontrol_init(void);
/* Builds and registers the class "kro" (once). */
void kro_initclass(void);
/* A new instance: "activewindow" null, "eventinterval" 2; null when the
 * class is missing or memory runs out. Not freed by anyone. */
t_object *kro_new(void);
/* Setter of "activewindow": the object of the first atom, or null (no atoms,
 * or not an object). 0. */
kro_int kro_attr_setactivewindow(t_object *x, t_object *attr, kro_int ac, t_atom *av);

/* The quit sequence on the calling thread (wind_quit). 0. */
kro_int kro_doquit(void);
/* Sets the patcher name-path separator to "/" for the symbol "osc", else
 * (null too) to "::"; the address of the separator's text pointer. */
const char **kro_pattr_separator(t_object *x, t_symbol *s);
/* Documents opened by name: saves the patcher bound to name to file (null:
 * its own file). 0, or -1 with an error line when no patcher is bound. */
kro_int kro_savefileas(t_object *x, t_symbol *name, t_symbol *file);
kro_int kro_savefile(t_object *x, t_symbol *name);
/* Does nothing. 0. */
kro_int kro_buildplugin(void);

/* Copies text into out with every character below 32 or above 126, the
 * space and each of < > # { } | \ ^ ~ [ ] % ( ) written as "%XX" (upper-case
 * hexadecimal). out holds at least 3 * strlen(text) + 1 bytes. 0; -1 for a
 * null argument. */
kro_int kro_urlencode(const char *text, char *out);
/* "file:///" then the path: ':' becomes '/', '/' becomes "%2F", other
 * characters as kro_urlencode. out holds at least 3 * strlen(path) + 9
 * bytes. 0; -1 for a null argument. */
kro_int kro_localpath2url(const char *path, char *out);

KRO_EXTERN_C_END

// The instance record of the class "kro". Fields are written on the main
// thread (attributes set by the window layer, the font panel and the quit
// sequence) and read from any thread.
struct t_kro {
    t_object k_ob;                     // object header
    t_object *k_activewindow;          // window object of the active window, or null; not owned
    kro_int k_eventinterval;           // idle tick period, ms (the timer uses at least 1)
    t_symbol *k_fontpanelfontname;     // font name last chosen in the font panel, or null
    kro_float k_fontpanelfontsize;     // font size last chosen in the font panel, points
    int8_t k_fontpanelfontface;        // font face last chosen in the font panel
    double k_fontpanelfontcolor[4];    // font colour last chosen: red, green, blue, alpha (0..1)
    kro_int k_quitting;                // 1 while the quit sequence asks the windows to close
    t_object *k_obex;                  // extension table (attributes, registration); owned by the object kernel
};

// The class record; null until kro_initclass has registered it. Main thread.
extern t_class *s_kro_class;

// One message of the class: selector, function and argument type codes
// (ended by 0). Tables end with an entry whose name is null.
struct KroMethod {
    const char *name;  // selector
    method fn;         // the method
    char types[6];     // argument type codes, 0-terminated
};

// The kernel's family tables (registration order is decided by krocontrol.cpp).
extern const KroMethod krocontrol_methods[];
extern const KroMethod krosettings_methods[];

// Adds a family of messages that a room above the kernel carries out (the
// table lives as long as the program; adding it twice adds it once). Main
// thread, before m_obj_init builds the class; a message of the order whose
// family was never added is left out of the class.
void krocontrol_addfamily(const KroMethod *table);

// Called by every message that changes a saved preference, with the
// preference's key, before it changes it: the settings keep the user's value
// for the preferences file when a document's automatic work makes the change
// (settings/usersettings.h). Any thread.
void kro_settingchanging(const char *key);

//==============================================================================
// Replies of the query messages: one message to the object bound to s
// ("int", "float" or "list"); nothing when s is null or nothing is bound.
void kro_reply_long(t_symbol *s, kro_int v);
void kro_reply_float(t_symbol *s, double v);
void kro_reply_list(t_symbol *s, kro_int ac, t_atom *av);
// The object bound to s when it is a live object, else null (any thread).
t_object *kro_bound_object(t_symbol *s);

// The platform's name, "linux".
t_symbol *kro_platform_name(void);

//==============================================================================
// Application-wide settings of the "kro" object's messages. Written by its
// messages (main thread, or the scheduler's thread with overdrive on) and
// by the preferences; read from any thread.
extern std::atomic<int8_t> g_kro_flush;                          // refresh on (the paced queue flushes)
extern std::atomic<int16_t> g_kro_defaultpatcherwidth;           // pixels, > 100
extern std::atomic<int16_t> g_kro_defaultpatcherheight;          // pixels, > 100
extern std::atomic<int8_t> g_kro_autoboxedit_patching;           // edit a new box's text, patching view
extern std::atomic<int8_t> g_kro_autoboxedit_presentation;       // the same in presentation
extern std::atomic<int8_t> g_kro_selecttextonclick_patching;     // select box text on click, patching view
extern std::atomic<int8_t> g_kro_selecttextonclick_presentation; // the same in presentation
extern std::atomic<double> g_kro_fixwidthratio;                  // box width fixing ratio
extern std::atomic<double> g_kro_importfontscale;                // font size scale of font information
extern std::atomic<int8_t> g_kro_setdlgtofilepath;               // save dialog starts in the file's folder
extern std::atomic<int8_t> g_kro_notypeinfo;                     // new files get no type (no effect on Linux)
extern std::atomic<int8_t> g_kro_nostatusitem;                   // no console item in the window menu
extern std::atomic<int8_t> g_kro_nocfmload;                      // code-fragment externals are not loaded
extern std::atomic<int8_t> g_kro_nopclose;                       // standalone: a collective's patchers keep their windows (nothing sets it)
extern std::atomic<int8_t> g_kro_cfm_dontaskuseragain;           // kept, read by nothing
extern std::atomic<int8_t> g_kro_modpass;                        // kept, read by nothing
extern std::atomic<int8_t> g_kro_macsmartquotes;                 // kept, read by nothing
extern std::atomic<int8_t> g_kro_bpatcher_popup;                 // kept, read by nothing
extern std::atomic<int8_t> g_kro_optionsdirty;                   // options changed since start
extern std::atomic<int8_t> g_kro_cantclosetoplevelpatchers;      // top-level patchers may not be closed ("setoption")
// Separator of patcher name paths: "::" or "/"; static text, never freed.
// Written by kro_pattr_separator only (main thread).
extern const char *g_pattr_separator;

//==============================================================================
// Test hooks (not exported).

// 1 while patcher code runs on this thread (a send under way, or the
// load-bang pass): what frees patchers then waits for the low-priority queue.
kro_int kro_inpatchercode(void);
