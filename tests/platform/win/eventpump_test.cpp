// eventpump_test.cpp - the Windows event pump: the period it arms, one tick
// message at most however often the timer fires, nothing from a replaced
// timer, ticks that run from the message loop, and an idle pump that sleeps
// until its next due work or a wake-up.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/eventpump.h"

namespace {

// A pump whose message-only window is made. Right after a new wine prefix
// is booted, while other programs of the stage start the same session, a
// window can be refused for a moment: a few tries over five seconds.
struct ReadyPump : t_eventpump {
    ReadyPump()
    {
        for (int attempt = 0; attempt < 50 && !kroapplication_createeventwindow(this); attempt++)
            Sleep(100);
    }
};

int s_ticks = 0;
void count_tick() { ++s_ticks; }

// Takes every tick message waiting for the pump's window; their count.
int take_ticks(const t_eventpump &pump)
{
    int n = 0;
    MSG msg;
    while (PeekMessageW(&msg, static_cast<HWND>(pump.window), k_eventpump_tick, k_eventpump_tick, PM_REMOVE))
        ++n;
    return n;
}

// The pump's timer stays its current one, but fires no more by itself.
void silence(t_eventpump &pump) { timeKillEvent(pump.timer.load()); }

TEST(WinEventPump, AnIntervalBelowOneArmsOneMillisecond)
{
    struct Case {
        kro_int interval;
        unsigned int period;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}};
    ReadyPump pump;
    for (const Case &c : cases) {
        ASSERT_TRUE(eventpump_arm(&pump, c.interval));
        EXPECT_EQ(pump.period, c.period) << c.interval;
        EXPECT_NE(pump.timer.load(), 0u);
    }
    eventpump_close(&pump);
    EXPECT_EQ(pump.window, nullptr);
    EXPECT_EQ(pump.timer.load(), 0u);
}

TEST(WinEventPump, WhileATickIsPendingTwoHundredFiringsPostOneMessage)
{
    ReadyPump pump;
    ASSERT_TRUE(eventpump_arm(&pump, 1));
    silence(pump);
    take_ticks(pump);
    pump.pending.store(0);
    pump.lasttick.store(-1000.0);
    for (int i = 0; i < 200; ++i)
        kroapplication_eventtimerproc(pump.timer.load(), 0, uintptr_t(&pump), 0, 0);
    EXPECT_EQ(take_ticks(pump), 1);
    EXPECT_EQ(pump.pending.load(), 1);
    eventpump_close(&pump);
}

TEST(WinEventPump, AReplacedTimersLateFiringPostsNothing)
{
    ReadyPump pump;
    ASSERT_TRUE(eventpump_arm(&pump, 2));
    unsigned int old = pump.timer.load();
    ASSERT_TRUE(eventpump_arm(&pump, 3));  // the interval changed: re-armed
    silence(pump);
    ASSERT_NE(pump.timer.load(), old);
    take_ticks(pump);
    pump.pending.store(0);
    pump.lasttick.store(-1000.0);
    kroapplication_eventtimerproc(old, 0, uintptr_t(&pump), 0, 0);
    EXPECT_EQ(take_ticks(pump), 0);
    EXPECT_EQ(pump.pending.load(), 0);
    eventpump_close(&pump);
}

TEST(WinEventPump, TheMessageLoopRunsTicksOneAtATime)
{
    ReadyPump pump;
    pump.tick = [] {
        count_tick();
        Sleep(5);  // longer than the period: no backlog may build up
    };
    s_ticks = 0;
    ASSERT_TRUE(eventpump_arm(&pump, 1));
    DWORD end = GetTickCount() + 5000;
    MSG msg;
    while (s_ticks < 10 && GetTickCount() < end) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            EXPECT_LE(pump.pending.load(), 1);
            DispatchMessageW(&msg);
        } else {
            Sleep(1);
        }
    }
    EXPECT_GE(s_ticks, 10);
    eventpump_close(&pump);
}

// Runs the message loop until `done` holds or five seconds have passed;
// whether it held.
template <typename Done>
bool pump_until(Done done)
{
    DWORD end = GetTickCount() + 5000;
    MSG msg;
    while (!done() && GetTickCount() < end) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        else
            Sleep(1);
    }
    return done();
}

double s_wait = -1;
double sleep_as_told(double) { return s_wait; }

TEST(WinEventPump, ATickWithNoWorkLeavesNoTimerUntilAWakeUp)
{
    ReadyPump pump;
    pump.tick = count_tick;
    pump.sleep = sleep_as_told;
    s_ticks = 0;
    s_wait = -1;
    ASSERT_TRUE(eventpump_arm(&pump, 1));
    ASSERT_TRUE(pump_until([&] { return s_ticks >= 1; })) << "waited for the first tick";
    EXPECT_TRUE(pump.asleep);
    EXPECT_EQ(pump.timer.load(), 0u) << "a sleeping pump keeps no timer";
    // Nothing runs while it sleeps: the loop only sees what was already
    // posted, and no tick message may be among it.
    EXPECT_EQ(take_ticks(pump), 0);
    EXPECT_EQ(s_ticks, 1);
    s_wait = 1;  // work again: ticks go on at the period
    eventpump_wake(&pump);
    ASSERT_TRUE(pump_until([&] { return s_ticks >= 5; })) << "waited for the ticks after the wake-up";
    EXPECT_FALSE(pump.asleep);
    EXPECT_FALSE(pump.oneshot.load());
    EXPECT_NE(pump.timer.load(), 0u);
    eventpump_close(&pump);
}

TEST(WinEventPump, ASleepWithADueTimeTicksOnceThen)
{
    ReadyPump pump;
    pump.tick = count_tick;
    pump.sleep = sleep_as_told;
    s_ticks = 0;
    s_wait = 30;  // the next clock, 30 ms after each tick
    ASSERT_TRUE(eventpump_arm(&pump, 1));
    ASSERT_TRUE(pump_until([&] { return s_ticks >= 1; })) << "waited for the first tick";
    EXPECT_TRUE(pump.asleep);
    EXPECT_TRUE(pump.oneshot.load()) << "one firing, due when the work is";
    ASSERT_TRUE(pump_until([&] { return s_ticks >= 3; })) << "waited for the ticks at the due times";
    s_wait = -1;
    ASSERT_TRUE(pump_until([&] { return pump.timer.load() == 0; })) << "waited for the pump to stop its timer";
    eventpump_close(&pump);
    EXPECT_EQ(pump.timer.load(), 0u);
}

}  // namespace
