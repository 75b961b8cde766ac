// waiting.h - a test waits for what it then checks: it asks a condition
// again and again until it holds or a generous deadline passes, and a wait
// that runs out says what it waited for. A busy or slow machine only makes
// the wait longer; a fixed pause would make the check fail there.
//   ASSERT_TRUE(kro_test::wait_for("the console shown", [&] { return ...; }));
// Tests that run the toolkit in their own process let its loop run between
// the questions (kro_test::pump_for, support/pumping.h).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace kro_test {

// The deadline of a wait: long enough for a program or the web view's child
// to show on two cores shared with eight busy processes, under the
// sanitizers; a wait that holds returns as soon as it holds.
constexpr int kWaitMs = 180000;

// The wait after which a test gives again an input the busy server may have
// lost (a click, a key), where giving it twice does no harm.
constexpr int kRetryMs = 30000;

// Asks done until it answers true or ms have passed, calling step (which
// lets time go by: a sleep, or a turn of the toolkit's loop) between two
// questions. Success, or a failure "waited N ms for what".
inline ::testing::AssertionResult wait_with(const std::string &what, const std::function<bool()> &done,
                                            const std::function<void()> &step, int ms = kWaitMs)
{
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return ::testing::AssertionFailure() << "waited " << ms << " ms for " << what;
        step();
    }
    return ::testing::AssertionSuccess();
}

// The same with a short sleep between the questions: for what another
// process or thread does (a window of a child program, a file it writes).
inline ::testing::AssertionResult wait_for(const std::string &what, const std::function<bool()> &done,
                                           int ms = kWaitMs)
{
    return wait_with(what, done, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }, ms);
}

// Gives an input (act) and waits for its effect (done); an input without
// effect after kRetryMs is given again, as long as done still answers false,
// until ms have passed. Only for inputs that do no harm when given twice.
inline ::testing::AssertionResult act_until(const std::string &what, const std::function<void()> &act,
                                            const std::function<bool()> &done, int ms = kWaitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (int tries = 1;; tries++) {
        act();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        const int wait = int(std::max<long long>(0, std::min<long long>(kRetryMs, left.count())));
        if (wait_for(what, done, wait))
            return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= end)
            return ::testing::AssertionFailure() << "waited " << ms << " ms for " << what << " (given " << tries
                                                 << " times)";
    }
}

}  // namespace kro_test
