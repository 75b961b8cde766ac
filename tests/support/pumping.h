// pumping.h - waiting (support/waiting.h) in a test that shows the toolkit's
// windows in its own process: the toolkit's loop runs between two questions,
// so that what the test waits for (a window painted, a timer's step, a line
// from a child program) can happen meanwhile.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <string>

#include "support/waiting.h"

namespace kro_test {

// Runs the toolkit's loop until done answers true (a failure naming what
// after ms).
inline ::testing::AssertionResult pump_for(const std::string &what, const std::function<bool()> &done,
                                           int ms = kWaitMs)
{
    return wait_with(what, done, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }, ms);
}

}  // namespace kro_test
