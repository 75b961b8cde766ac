// patcherwindow.h - for tests that show patchers in real windows in their
// own process: running the toolkit's loop together with the kernel's
// low-priority queue, and finding the window that shows a patcher.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

#include "kro/jpatcher_accessors.h"
#include "kro/objmethod.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "shell/jwind_internal.h"
#include "shell/toplevelwindow.h"
#include "support/waiting.h"
#include "kernel/qelem_internal.h"

namespace kro_test {

// Runs the toolkit's loop and the kernel's low-priority queue for ms (what
// the program's event timer does), so deferred steps get their turn.
inline void pump_with_queue(int ms)
{
    for (int t = 0; t < ms; t += 10) {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        sched_dequeue();
    }
}

// Runs the toolkit's loop and the low-priority queue until done answers
// true (a failure naming what after ms).
inline ::testing::AssertionResult pump_with_queue_for(const std::string &what, const std::function<bool()> &done,
                                                      int ms = kWaitMs)
{
    return wait_with(what, done, [] { pump_with_queue(10); }, ms);
}

// The top-level window showing the patcher's first view, or null.
inline KroTopLevelWindow *patcher_window(t_object *patcher)
{
    t_object *view = patcher ? jpatcher_get_firstview(patcher) : nullptr;
    t_object *wind = nullptr;
    if (view)
        object_method(view, gensym("getholder"), &wind);
    return wind ? reinterpret_cast<t_jwind *>(wind)->window : nullptr;
}

}  // namespace kro_test
