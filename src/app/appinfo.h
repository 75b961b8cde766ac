// appinfo.h - application information: the operating system's version, the
// names under which the program was started, and the application's name
// published under the symbol "__#appname#__".
//
// Acquired once at start-up (main thread) and read-only afterwards; nothing
// is released at quit.
#pragma once

#include "kro/kro_types.h"

// The program's version as the about window and the toolkit show it.
#define KRO_APP_VERSION "0.1.0"

KRO_EXTERN_C_BEGIN

// 1 after the first sysinfo_acquire.
extern int8_t s_sysinfo_inited;
// The kernel's version as (major << 16) | (minor << 8) | patch, each at most
// 255; unchanged when the platform cannot tell it.
extern kro_int g_system_version;
// The program file's name (last component of its location), UTF-8.
extern char g_kro_appfilename[512];
// The application's name, UTF-8: the executable's name ("Kro/Wov" when it
// cannot be had); on Windows its display name (main_get_appname).
extern char g_kro_appname[256];

// The first call fills the globals above; later calls do nothing. Main thread.
void sysinfo_acquire(void);
// Fills g_kro_appfilename and g_kro_appname.
void sysinfo_copyappname(void);
// Binds "__#appname#__" to the address of g_kro_appname; the symbol.
t_symbol *sysinfo_getappname(void);
// Does nothing.
void sysinfo_shutdown(void);
// Writes "Version <version>" into text (at least 256 bytes); on Windows
// "Version <major>.<minor>.<patch> (<build>)" from the executable's file
// version, an empty text without one.
void sysabout_getversion(char *text);
// Does nothing (callers announce themselves in the about window's place).
void sysabout_post(void);

KRO_EXTERN_C_END
