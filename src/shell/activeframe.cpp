// activeframe.cpp - the native window of the active program window (see
// activeframe.h).
#include "shell/activeframe.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "shell/jwind_internal.h"
#include "shell/toplevelwindow.h"

void *toplevel_activesyswind(void)
{
    auto *window = dynamic_cast<KroTopLevelWindow *>(juce::TopLevelWindow::getActiveTopLevelWindow());
    _jwind *wind = window ? window->getJWind() : nullptr;
    return wind ? object_method(&wind->ob, gensym("getsyswind")) : nullptr;
}
