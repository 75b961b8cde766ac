// timerthread_test.cpp - the Windows timer thread: it fires at once, goes on
// firing at the period its routine returns, knows its own thread, and stops
// from outside (waiting for the thread) or from inside its routine.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

#include "platform/timerthread.h"

namespace {

struct Counter {
    std::atomic<int> firings{0};
    std::atomic<bool> on_own_thread{true};
    std::atomic<timerthread *> self{nullptr};
    std::atomic<bool> stop_inside{false};
};

int64_t count_routine(void *arg, bool *restart)
{
    auto *c = static_cast<Counter *>(arg);
    c->firings++;
    timerthread *self = c->self.load();
    if (self && !timerthread_iscurrent(self))
        c->on_own_thread.store(false);
    if (self && c->stop_inside.load()) {
        c->self.store(nullptr);
        timerthread_stop(self);
    }
    return 2 * 1000000;  // 2 ms
}

// Waits (at most 10 s, in 1 ms steps) until the counter reaches n.
bool reaches(const Counter &c, int n)
{
    for (int i = 0; i < 10000 && c.firings.load() < n; ++i)
        Sleep(1);
    return c.firings.load() >= n;
}

TEST(WinTimerthread, ItFiresRepeatedlyOnItsOwnThreadUntilStopped)
{
    Counter c;
    timerthread *t = timerthread_start(count_routine, &c);
    ASSERT_NE(t, nullptr);
    c.self.store(t);
    EXPECT_FALSE(timerthread_iscurrent(t));
    EXPECT_TRUE(reaches(c, 10));
    timerthread_stop(t);
    int after = c.firings.load();
    Sleep(20);
    EXPECT_EQ(c.firings.load(), after);  // nothing fires after the stop returned
    EXPECT_TRUE(c.on_own_thread.load());
}

TEST(WinTimerthread, ARoutineCanStopItsOwnThread)
{
    Counter c;
    c.stop_inside.store(true);
    timerthread *t = timerthread_start(count_routine, &c);
    ASSERT_NE(t, nullptr);
    c.self.store(t);  // firings before this only count
    for (int i = 0; i < 10000 && c.self.load(); ++i)
        Sleep(1);
    ASSERT_EQ(c.self.load(), nullptr);  // the routine stopped its thread
    int after = c.firings.load();
    Sleep(20);
    EXPECT_EQ(c.firings.load(), after);
}

}  // namespace
