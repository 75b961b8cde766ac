// modalwait.h - acting in a window once it is there while the test's own call
// runs a modal loop (a dialog, an alert, a pop-up menu): the toolkit's timers
// ask again every 20 ms whether the window is there, so that the act waits
// for it however slow the machine; after a generous deadline the wait fails
// naming what it waited for and ends the modal loops, so that the call
// returns.
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/waiting.h"

namespace kro_test {

namespace modalwait_detail {

struct Pending {
    std::string what;
    std::function<bool()> done;
    std::function<void()> act;
    std::chrono::steady_clock::time_point end;
    int ms;
};

inline void ask(const std::shared_ptr<Pending> &p)
{
    if (p->done()) {
        p->act();
        return;
    }
    if (std::chrono::steady_clock::now() >= p->end) {
        ADD_FAILURE() << "waited " << p->ms << " ms for " << p->what;
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        return;
    }
    juce::Timer::callAfterDelay(20, [p] { ask(p); });
}

}  // namespace modalwait_detail

// Runs act from the toolkit's loop once done answers true.
inline void when(const std::string &what, std::function<bool()> done, std::function<void()> act, int ms = kWaitMs)
{
    auto p = std::make_shared<modalwait_detail::Pending>(modalwait_detail::Pending{
        what, std::move(done), std::move(act), std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), ms});
    juce::Timer::callAfterDelay(20, [p] { modalwait_detail::ask(p); });
}

}  // namespace kro_test
