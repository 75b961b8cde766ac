// keyrepeat.cpp - detectable auto-repeat on the toolkit's X connection (see
// keyrepeat.h). The XKB call is taken from the toolkit's own Xlib
// (toolkitxlib.h).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/keyrepeat.h"
#include "platform/posix/toolkitxlib.h"

kro_int keyrepeat_detectable(void)
{
    static int s_answer = -1;  // -1: not asked yet
    if (s_answer >= 0)
        return s_answer;
    s_answer = 0;
    using SetFn = Bool (*)(::Display *, Bool, Bool *);
    ::Display *display = nullptr;
    auto set = reinterpret_cast<SetFn>(toolkitxlib_function("XkbSetDetectableAutoRepeat", &display));
    if (!set)
        return 0;
    Bool supported = False;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        set(display, True, &supported);
    }
    s_answer = supported ? 1 : 0;
    return s_answer;
}
