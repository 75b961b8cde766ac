// sysmodule.h - loadable libraries: the system's loader behind three calls,
// so that the loaders of externals read alike on every system.
#pragma once

#include <string>

#include "kro/kro_types.h"

// Loads the library at the native (UTF-8) name. On failure: null, *code set
// to the system's error number (-1 where the system has none) and *why to
// its words (either may be null).
void *sysmodule_open(const char *native, kro_int *code, std::string *why);
// The address of an exported symbol of a loaded library, or null.
void *sysmodule_symbol(void *module, const char *name);
// Unloads a library that sysmodule_open loaded (null: nothing).
void sysmodule_close(void *module);
// Lets libraries in the folder (native) be found when a loaded library needs
// them: Windows appends ";" and the folder to "path"; Linux does nothing (its
// loader reads the search path once, at start).
void sysmodule_addsearchfolder(const char *native);
