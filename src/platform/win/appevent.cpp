// appevent.cpp - the framework loader's library: a library loaded by its
// UTF-8 name (the system's search order).
#include "platform/appevent.h"

#include <windows.h>

#include <string>

#include "platform/win/wide.h"

void *appevent_openlibrary(const char *name)
{
    const std::wstring wide = utf8_to_wide(name);
    return wide.empty() ? nullptr : static_cast<void *>(LoadLibraryW(wide.c_str()));
}
