// appevent.cpp - the framework loader's library: a shared library opened by
// name.
#include "platform/appevent.h"

#include <dlfcn.h>

void *appevent_openlibrary(const char *name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }
