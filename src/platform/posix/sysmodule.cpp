// sysmodule.cpp - loadable libraries over the dynamic loader: bound at once
// (RTLD_NOW) and kept local, so that two externals never see each other's
// symbols.
#include "platform/sysmodule.h"

#include <dlfcn.h>

void *sysmodule_open(const char *native, kro_int *code, std::string *why)
{
    void *module = native ? dlopen(native, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!module) {
        const char *text = dlerror();
        if (code)
            *code = -1;
        if (why)
            *why = text ? text : "unknown error";
    }
    return module;
}

void *sysmodule_symbol(void *module, const char *name) { return module && name ? dlsym(module, name) : nullptr; }

void sysmodule_close(void *module)
{
    if (module)
        dlclose(module);
}

void sysmodule_addsearchfolder(const char *) {}
