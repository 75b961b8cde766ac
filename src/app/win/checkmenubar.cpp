// checkmenubar.cpp - a menu bar on screen after start-up on Windows (see
// application.h).
#include "app/application.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/attrargs.h"
#include "kro/symbol.h"
#include "shell/jwind_internal.h"
#include "shell/krowindow.h"
#include "shell/toplevelwindow.h"

// Searches the toolkit's top-level windows for one whose "reallyhasmenu" attribute is non-zero,
// and calls jkrowindow_show only when none is found, as when the list is empty.
void *kroapplication_checkmenubar(void *, t_symbol *, int16_t, t_atom *)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i) {
        auto *window = dynamic_cast<KroTopLevelWindow *>(juce::TopLevelWindow::getTopLevelWindow(i));
        // A toolkit window of another class fails the cast and gives null here, so the test below
        // passes over it.
        _jwind *wind = window ? window->getJWind() : nullptr;
        if (wind && object_attr_getchar(&wind->ob, gensym("reallyhasmenu")))
            return nullptr;
    }
    jkrowindow_show();
    return nullptr;
}
