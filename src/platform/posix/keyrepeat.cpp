// keyrepeat.cpp - detectable auto-repeat on the toolkit's X connection (see
// keyrepeat.h). The toolkit loads Xlib at run time; the XKB call is taken
// from that same library, so the program links no X library of its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#include "platform/display.h"
#include "platform/keyrepeat.h"

kro_int keyrepeat_detectable(void)
{
    static int s_answer = -1;  // -1: not asked yet
    if (s_answer >= 0)
        return s_answer;
    s_answer = 0;
    if (!display_available() || !juce::MessageManager::getInstanceWithoutCreating())
        return 0;
    ::Display *display = juce::XWindowSystem::getInstance()->getDisplay();
    if (!display)
        return 0;
    void *xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib)
        return 0;
    using SetFn = Bool (*)(::Display *, Bool, Bool *);
    auto set = reinterpret_cast<SetFn>(dlsym(xlib, "XkbSetDetectableAutoRepeat"));
    Bool supported = False;
    if (set) {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        set(display, True, &supported);
    }
    dlclose(xlib);
    s_answer = supported ? 1 : 0;
    return s_answer;
}
