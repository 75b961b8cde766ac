// appevent.cpp - the framework loader: a library loaded by its UTF-8 name
// (the system's search order).
#include "platform/appevent.h"

#include <windows.h>

#include <cassert>
#include <string>

#include "platform/win/wide.h"

kro_int LoadFrameworkBundle(const char *name, void **bundle)
{
    assert(bundle && "LoadFrameworkBundle needs an out pointer");
    if (!bundle)
        return APPEVENT_ERR_PARAM;
    *bundle = nullptr;
    if (!name || !*name)
        return APPEVENT_ERR_FRAMEWORK;
    const std::wstring wide = utf8_to_wide(name);
    void *handle = wide.empty() ? nullptr : static_cast<void *>(LoadLibraryW(wide.c_str()));
    if (!handle)
        return APPEVENT_ERR_FRAMEWORK;
    *bundle = handle;
    return 0;
}
