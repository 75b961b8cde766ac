// toolkitxlib.cpp - the toolkit's X connection and its Xlib's functions (see
// toolkitxlib.h).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#include "platform/display.h"
#include "platform/posix/toolkitxlib.h"

void *toolkitxlib_function(const char *name, _XDisplay **display)
{
    *display = nullptr;
    if (!display_available() || !juce::MessageManager::getInstanceWithoutCreating())
        return nullptr;
    ::Display *connection = juce::XWindowSystem::getInstance()->getDisplay();
    if (!connection)
        return nullptr;
    // RTLD_NOLOAD: a handle to the toolkit's Xlib when it is loaded, never a
    // second copy. Closing it drops only our reference; the toolkit's keeps
    // the library and so the function.
    void *xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib)
        return nullptr;
    void *function = dlsym(xlib, name);
    dlclose(xlib);
    if (function)
        *display = connection;
    return function;
}
