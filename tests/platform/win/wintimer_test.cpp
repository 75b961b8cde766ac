// wintimer_test.cpp - the Windows scheduler timer: the increment it arms
// with, re-arming only on a change, late firings of an earlier start, a
// clock that goes on from its first base across a stop, and the parking
// while nothing is due.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "kernel/kroglobals.h"
#include "kernel/systimer_internal.h"
#include "platform/wintimer.h"
#include "scheduler_double.h"
#include "support/waiting.h"

namespace {

// The work the timer's firings are told about: due at s_due on the timer
// time (-1: none); each firing's question is counted, and the count at the
// first firing that finds the work due is kept.
std::atomic<double> s_due{-1};
std::atomic<int> s_asked{0};
std::atomic<int> s_askeduntildue{0};

double idle_until_due(double now)
{
    const int asked = ++s_asked;
    const double due = s_due.load();
    if (due >= 0 && now >= due && s_askeduntildue.load() == 0)
        s_askeduntildue.store(asked);
    return due < 0 ? -1 : std::max(0.0, due - now);
}

struct WinTimer : ::testing::Test {
    void TearDown() override
    {
        wintimer_stop();
        wintimer_setidle(nullptr);
        s_due.store(-1);
        s_asked.store(0);
        s_askeduntildue.store(0);
        kro_preempt.store(0);
        g_timer_increment.store(0.0);
    }
};

TEST_F(WinTimer, AnIncrementOfZeroStartsAsOneMillisecond)
{
    g_timer_increment.store(0.0);
    wintimer_start();
    EXPECT_EQ(g_timer_increment.load(), 1.0);
    EXPECT_EQ(wintimer_period(), 1u);
    EXPECT_NE(wintimer_timerid(), 0u);
}

TEST_F(WinTimer, AFractionalIncrementArmsWholeMillisecondsAndReArmsOnlyOnAChange)
{
    struct Case {
        double increment;
        unsigned int period;
    } cases[] = {{1.9, 1}, {5.0, 5}, {12.7, 12}};
    g_timer_increment.store(cases[0].increment);
    wintimer_start();
    for (const Case &c : cases) {
        g_timer_increment.store(c.increment);
        wintimer_setinterval();
        unsigned int id = wintimer_timerid();
        EXPECT_NE(id, 0u);
        EXPECT_EQ(wintimer_period(), c.period) << c.increment;
        EXPECT_EQ(wintimer_armedinterval(), c.increment);
        wintimer_setinterval();  // the same increment: the same timer
        EXPECT_EQ(wintimer_timerid(), id) << c.increment;
    }
    // A firing picks up a changed increment from the next period on.
    g_timer_increment.store(3.0);
    wintimer_callback(wintimer_timerid(), 0, wintimer_generation(), 0, 0);
    EXPECT_EQ(wintimer_period(), 3u);
}

TEST_F(WinTimer, ALateFiringOfAnEarlierStartLeavesTheTimerTimeAlone)
{
    g_timer_increment.store(1.0);
    wintimer_start();
    unsigned int old_generation = wintimer_generation();
    unsigned int old_id = wintimer_timerid();
    wintimer_stop();
    EXPECT_EQ(wintimer_timerid(), 0u);
    wintimer_start();
    EXPECT_NE(wintimer_generation(), old_generation);
    wintimer_stop();  // no firing of the new timer either: the time stays put

    g_timer_current_time.store(-7.0);
    kro_preempt.store(1);
    int polls = kro_wintest::scheduler_polls();
    wintimer_callback(old_id, 0, old_generation, 0, 0);
    EXPECT_EQ(g_timer_current_time.load(), -7.0);
    EXPECT_EQ(kro_wintest::scheduler_polls(), polls);
    // A firing of the current generation sets the time and polls.
    wintimer_callback(0, 0, wintimer_generation(), 0, 0);
    EXPECT_GE(g_timer_current_time.load(), 0.0);
    EXPECT_EQ(kro_wintest::scheduler_polls(), polls + 1);
}

TEST_F(WinTimer, FiringsFollowTheClockWhichGoesOnFromTheFirstBaseAcrossAStop)
{
    g_timer_increment.store(1.0);
    wintimer_start();
    double base = wintimer_basetime();
    EXPECT_GT(base, 0.0);
    g_timer_current_time.store(-1.0);
    for (int i = 0; i < 5000 && g_timer_current_time.load() < 20.0; ++i)
        Sleep(1);
    EXPECT_GE(g_timer_current_time.load(), 20.0);  // the real timer fires and sets the time
    wintimer_stop();
    double before = wintimer_elapsed();
    Sleep(30);
    wintimer_start();
    EXPECT_EQ(wintimer_basetime(), base);
    EXPECT_GE(wintimer_elapsed(), before + 25.0);
}

TEST_F(WinTimer, WithNothingDueTheTimerParksWithNoTimerArmedUntilAWakeUp)
{
    g_timer_increment.store(1.0);
    wintimer_setidle(idle_until_due);
    wintimer_start();
    ASSERT_TRUE(kro_test::wait_for("the timer parked", [] { return wintimer_parked(); }));
    EXPECT_EQ(wintimer_timerid(), 0u);  // nothing armed: nothing fires
    // Work came: the wake-up arms the periodic timer, whose firings see it due.
    s_due.store(wintimer_elapsed());
    const int asked = s_asked.load();
    wintimer_wake();
    EXPECT_FALSE(wintimer_parked());
    EXPECT_NE(wintimer_timerid(), 0u);
    EXPECT_EQ(wintimer_period(), 1u);
    ASSERT_TRUE(kro_test::wait_for("ten firings after the wake-up", [&] { return s_asked.load() >= asked + 10; }));
    EXPECT_FALSE(wintimer_parked());
}

TEST_F(WinTimer, WorkDueLaterLetsTheTimerFireOnceShortlyBeforeItInsteadOfEveryMillisecond)
{
    g_timer_increment.store(1.0);
    s_due.store(wintimer_elapsed() + 300);
    wintimer_setidle(idle_until_due);
    wintimer_start();
    ASSERT_TRUE(kro_test::wait_for("a firing at the time the work is due", [] { return s_askeduntildue.load() > 0; }));
    // The first firing, the one-shot one two periods early and the periodic
    // ones after it: a timer firing every millisecond would have asked 300 times.
    EXPECT_LE(s_askeduntildue.load(), 8);
    EXPECT_FALSE(wintimer_parked());
    EXPECT_NE(wintimer_timerid(), 0u);
}

}  // namespace
