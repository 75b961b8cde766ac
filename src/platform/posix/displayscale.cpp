// displayscale.cpp - the scale GDK_SCALE or the X resource Xft.dpi asks for,
// applied to the toolkit's windows where the toolkit found none of the
// desktop's (see displayscale.h).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#include "platform/display.h"
#include "platform/displayscale.h"
#include "platform/posix/toolkitxlib.h"

double displayscale_apply(void)
{
    if (!display_available())
        return 0;
    auto &desktop = juce::Desktop::getInstance();
    const juce::Displays::Display *main = desktop.getDisplays().getPrimaryDisplay();
    if (!main || !juce::approximatelyEqual(main->scale, 1.0))
        return 0;  // GNOME's scale, or none to be had
    ::Display *display = nullptr;
    auto resources = reinterpret_cast<char *(*)(::Display *)>(toolkitxlib_function("XResourceManagerString", &display));
    const char *text = nullptr;
    if (resources) {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        text = resources(display);  // the display's copy, read when it was opened; not owned
    }
    const double scale = displayscale_asked(std::getenv("GDK_SCALE"), text);
    if (scale <= 1.0)
        return 0;
    desktop.setGlobalScaleFactor(float(scale));
    return scale;
}
