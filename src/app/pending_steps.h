// pending_steps.h - start-up and shutdown steps whose modules are not built yet.
//
// Each function here has its final name and signature and does nothing for
// now. The issue that builds a module declares the function in that module's
// own header, gives it its real body there, and deletes its line here and in
// pending_steps.cpp; callers do not change.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

void machoglue_init(void);
void sysinfo_acquire(void);
void get_kroversion(void);
void msg_stack_init(void);
void sysinfo_getappname(void);
void xpcoll_init(void);
void fontinfo_init(void);
void fontmap_init(void);
void fileutils_init(void);
void boxcolor_init(void);
void jpatcher_api_init(void);
void preferences_startup(void);
void onecopy_init(void);
void key_initclass(void);
void keyup_initclass(void);
void itm_initclass(void);
void defaults_startup(void);
void sysmenu_init(void);
void interface_init(void);
void prototype_init5(void);
void bitwrap_init(void);
void menubar_initclass(void);
void globalsymbol_initclass(void);
void single_open(void);
void EventStartHack(void);
void single_checkappforfiles(void);
void app_setup(void);
void preferences_shutdown(void);
void defaults_shutdown(void);
void swatches_shutdown(void);
void fontpanel_shutdown(void);
void fileutils_saveprefs(void);
void jwind_close_temporaries(void);
void sysinfo_shutdown(void);
void xpcoll_close(void);
void bitwrap_quit(void);
void clipboard_unload(void);
void machoglue_close(void);
void startup_load(const char *foldername);
kro_int ae_init(void);
extern kro_int g_clue_startupwind;

// Least forms of calls into modules that are not built yet: each does nothing
// (or answers "none") until its module replaces it.

// inspector and watchpoints
void parameter_init(void);
void parameter_free(void);
void wiretap_redraw(void);
kro_int wiretap_count(void);
void wiretap_removeall(void);
// application shell: string lists (-1 and an empty out: none), overdrive, menu commands
kro_int sysres_getstring(kro_int id, kro_int n, char *out);
kro_int kro_overdrive(t_object *x, kro_int flag);
kro_int jmenu_command_invert(t_symbol *command, kro_int on);
kro_int jmenu_command_enable(t_symbol *command, kro_int enable);
// message debugger
kro_int msg_debug_canstep(void);
void msg_debug_autocontinue(void);
// message debugger: the send frame's hooks, called only while tracing is on
struct outlet;
struct dll;
void message_debug_push_outlet(struct outlet *x, t_symbol *s, kro_int ac, t_atom *av);
void message_debug_pop_outlet(void);
void message_debug_outlet_target(struct outlet *x, struct dll *connection);
void message_debug_abort_pop_check(t_object *owner);
void message_debug_clear(void);
void msg_debug_pollautostep(void);
// patcher boxes (the empty symbol: no varname)
t_symbol *jbox_get_varname(t_object *box);
// application shell: file kinds (a suffix and type recorded under the kind
// name) and the enumerated items of a menu command (menu may be null: every
// menu; jmenu_addenum gives the new item's number, 0 here)
kro_int filekind_add(t_symbol *kind, t_symbol *suffix, t_symbol *type, t_symbol *description);
void jmenu_clearenums(t_object *menu, t_symbol *command);
kro_int jmenu_addenum(t_object *menu, t_symbol *command, const char *text);
// loader: the arguments of an evaluation (slot 0 the next patcher instance
// number, slots 1..9 the first nine atoms, long 0 after them; *outac 10) and
// the load state that binbuf_binload sets around a load (main thread)
void argpad(kro_int ac, const t_atom *av, kro_int *outac, t_atom *outav);
void newobject_reset(void);
extern int8_t g_loader_inlowload;
extern int8_t g_kro_hidethisobject;
// loader (document loader): makes an object by a name that the built-in
// class registry does not hold; for now it finds nothing: posts "<name>: No
// such object" for the box under construction and gives null
void *newload(t_symbol *s, kro_int ac, t_atom *av);
// collectives: the open collectives (none are open yet: -1, nothing found)
int16_t xpcoll_filesearch(const char *name, int16_t vol, int16_t *outvol, t_fourcc *outtype,
                          const t_fourcc *types, int16_t count);
// built-in objects: a table from a handle of count longs (not owned; null: no
// table), and the load-bang queue
void *tabfromhandle(char **longs, kro_int count);
void loadbang_clearqueue(void);
void loadbang_dequeue(void);
// application shell: the error "<name>: read failed"
void readerror(const char *name);
// application shell (console window and platform helpers): the name under
// which the console shows x's lines (its "postname" answer, else its class
// name; null x gives the empty symbol), and the tick count in sixtieths of a
// second, strictly increasing from call to call (any thread)
t_symbol *postrow_refname(t_object *x);
kro_int UniqueTickCount(void);

KRO_EXTERN_C_END

#ifdef __cplusplus
#include <atomic>

// application-control object: the overdrive setting asked for (0 or 1)
extern std::atomic<int8_t> g_kro_wantpreempt;
// message debugger: tracing on (0 or 1), and waiting for a step
extern std::atomic<int8_t> g_kro_trace;
extern std::atomic<int8_t> g_kro_tracewait;
// message debugger: an abort of the messages under way is wanted; a message is held
extern std::atomic<int8_t> g_msg_debug_wantabort;
extern std::atomic<int8_t> g_msg_debug_intraceloop;
#endif
