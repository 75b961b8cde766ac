// mainget.h - the application services that externals reach on Windows: the
// executable's module, the window in front, command line, file name, display
// name and support folder, and the library search path that puts the support
// folder first.
//
// The texts are UTF-8, owned by this module and kept for the life of the
// process (worked out on first use; a failed conversion gives null and is
// tried again on the next call). Never freed by the caller. Any thread.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// The module handle (HINSTANCE) of the executable.
void *main_get_instance(void);
// The native window (HWND) of the window in front: the active program window
// with a window object, else null. Null too in a program without the window
// rooms. Main thread.
void *main_get_frame(void);
// The same as main_get_frame.
void *main_get_client(void);
// The process's whole command line.
const char *main_get_commandline(void);
// The executable's full path, its first character (the drive letter) in
// upper case.
const char *main_get_appfilename(void);
// The display name: string resource 2176 of the executable, else "Kro".
const char *main_get_appname(void);
// The executable's folder followed by "\support".
const char *main_get_supportfolder(void);
// Puts the support folder before everything else where libraries are looked
// for: first in "path" and, where the system has it, SetDllDirectoryW. Run
// before any external or library loads.
void main_setdllsearchpath(void);

KRO_EXTERN_C_END
