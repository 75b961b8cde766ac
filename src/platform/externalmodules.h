// externalmodules.h - externals as Windows libraries (".qze"): loading one and
// finding its entry point, and the list of loaded libraries that is unloaded
// at quit, newest first.
//
// A library stays loaded until quit once it loaded, also when it proved to
// have no entry point. Main thread.
#pragma once

#include "kro/kro_types.h"

// An external's entry point: called once with its module while it loads.
typedef int (*t_externalentry)(void *module);

KRO_EXTERN_C_BEGIN

// Loads the library at the native (UTF-8) name, puts it on the list and
// answers its "main". On failure null and one posted error, with the class
// name: "Error <code> loading external <class>" when the system cannot load
// it, followed by "<file>: <why>", the reason in words ("a library it needs
// was not found (error 126)", "not a 64-bit Windows library (error 193)",
// else the system's text); "invalid external <class>, undefined main" when it
// loaded without "main" (it stays on the list). *module (may be null) gets
// the library, or null.
t_externalentry external_loadmodule(const char *native, const char *classname, void **module);
// Pushes a loaded library on the list ("out of memory !" when no node).
void external_moduleadd(void *module);
// Unloads every library on the list, the newest first, and empties it.
void external_modulefreeall(void);

KRO_EXTERN_C_END
