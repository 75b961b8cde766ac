// appevent.cpp - the framework loader: a shared library opened by name.
#include "platform/appevent.h"

#include <dlfcn.h>

#include <cassert>

kro_int LoadFrameworkBundle(const char *name, void **bundle)
{
    assert(bundle && "LoadFrameworkBundle needs an out pointer");
    if (!bundle)
        return APPEVENT_ERR_PARAM;
    *bundle = nullptr;
    if (!name || !*name)
        return APPEVENT_ERR_FRAMEWORK;
    void *handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return APPEVENT_ERR_FRAMEWORK;
    *bundle = handle;
    return 0;
}
