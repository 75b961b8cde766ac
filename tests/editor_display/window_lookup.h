// window_lookup.h - for the room's tests that show a data view in a window
// of its own: running the toolkit's loop, finding the window by its title and
// the table the view shows in it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "shell/datavieweditor.h"
#include "shell/jdataview_internal.h"

namespace kro_test {

inline void run_toolkit(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

inline juce::TopLevelWindow *window_titled(const juce::String &title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); i++)
        if (juce::TopLevelWindow *w = juce::TopLevelWindow::getTopLevelWindow(i); w->getName() == title)
            return w;
    return nullptr;
}

inline DataViewComponent *table_of(t_jdataview *dv)
{
    for (JDataViewComponent *c : jdataview_components(dv))
        if (auto *d = dynamic_cast<DataViewComponent *>(c))
            return d;
    return nullptr;
}

}  // namespace kro_test
