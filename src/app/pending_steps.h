// pending_steps.h - start-up and shutdown steps whose modules are not built yet.
//
// Each function here has its final name and signature and does nothing for
// now. The issue that builds a module declares the function in that module's
// own header, gives it its real body there, and deletes its line here and in
// pending_steps.cpp; callers do not change.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

void path_getappfileref(void);
void machoglue_init(void);
void sysinfo_acquire(void);
void obex_init(void);
void get_kroversion(void);
void m_obj_init(void);
void msg_stack_init(void);
void obj2_init(void);
void sysinfo_getappname(void);
void fileformat_init(void);
void path_init(void);
void xpcoll_init(void);
void fontinfo_init(void);
void fontmap_init(void);
void proxy_init(void);
void sched_init(void);
void fileutils_init(void);
void boxcolor_init(void);
void charset_init(void);
void xmltree_init(void);
void jpatcher_api_init(void);
void preferences_startup(void);
void onecopy_init(void);
void key_initclass(void);
void keyup_initclass(void);
void itm_initclass(void);
void path_buildcache(void);
void defaults_startup(void);
void sched_start(void);
void defer_init(void);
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
void obex_shutdown(void);
void preferences_shutdown(void);
void defaults_shutdown(void);
void swatches_shutdown(void);
void fontpanel_shutdown(void);
void fileutils_saveprefs(void);
void path_saveprefpaths(void);
void recent_save(void);
void sched_close(void);
void jwind_close_temporaries(void);
void path_deletetempfiles(void);
void quittask_exec(void);
void sysinfo_shutdown(void);
void xpcoll_close(void);
void bitwrap_quit(void);
void clipboard_unload(void);
void machoglue_close(void);
void startup_load(const char *foldername);
void sched_midiinit(kro_int enable);
void path_setdefault(int16_t path, kro_int recursive);
kro_int ae_init(void);
extern int16_t g_kro_path;
extern kro_int g_clue_startupwind;

KRO_EXTERN_C_END
