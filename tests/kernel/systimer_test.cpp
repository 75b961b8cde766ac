// systimer_test.cpp - the timer's increment and firings, the take-action
// function, the timer thread, and the system time.
//
// Firings are driven by calling the task routine with an injected real
// clock; one test runs the real timer thread briefly, waiting on a condition.
#include "kro/systimer.h"

#include <gtest/gtest.h>

#include <time.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/kroglobals.h"
#include "kernel/sched_internal.h"
#include "kernel/systimer_internal.h"
#include "kro/clock.h"
#include "kro/sched.h"
#include "kro/systhread.h"
#include "obex/classregistry.h"
#include "support/waiting.h"
#include "kernel/clock_internal.h"

namespace systimer_test {
namespace {

namespace {

std::atomic<double> g_fake_now{0.0};
double fake_clock() { return g_fake_now.load(); }

// The injected clock at 0, the timer time 0, the given increment.
class Systimer : public ::testing::Test {
protected:
    void SetUp() override
    {
        sched_init();
        systimer_setclocksource(fake_clock);
        g_fake_now = 0.0;
        systimer_reset();
    }
    void TearDown() override
    {
        systimer_setinterval(1.0);
        systimer_setclocksource(nullptr);
        kro_preempt = 0;
    }
};

// One firing at real time `now` -> whether it restarted the drift reference.
bool fire_at(double now, kro_int *period = nullptr)
{
    g_fake_now = now;
    bool restart = false;
    kro_int ms = systimer_isr(&restart);
    if (period)
        *period = ms;
    return restart;
}

TEST_F(Systimer, TheIncrementIsNeverBelowOneMillisecond)
{
    const struct {
        double asked, expected;
    } cases[] = {{0.5, 1.0}, {0, 1.0}, {-3, 1.0}, {NAN, 1.0}, {1, 1.0}, {2.5, 2.5}, {40, 40}};
    for (const auto &c : cases) {
        systimer_setinterval(c.asked);
        EXPECT_EQ(g_timer_increment.load(), c.expected) << c.asked;
    }
}

TEST_F(Systimer, AnIncrementOfTwoAndAHalfFiresEveryTwoMillisecondsAndIsPulledBackWhenAhead)
{
    systimer_setinterval(2.5);
    // Firings every 2 ms of real time: the timer time gains 0.5 ms per firing
    // until it is more than one increment ahead, then jumps back.
    std::vector<double> times;
    std::vector<bool> restarts;
    for (int i = 0; i < 8; i++) {
        kro_int period = 0;
        restarts.push_back(fire_at(2.0 * i, &period));
        EXPECT_EQ(period, 2);
        times.push_back(g_timer_current_time.load());
    }
    EXPECT_EQ(times, (std::vector<double>{2.5, 5, 7.5, 10, 12.5, 15, 14.5, 17}));
    EXPECT_EQ(restarts, (std::vector<bool>{false, false, false, false, false, false, true, false}));
}

TEST_F(Systimer, AFiringAfterALongSleepJumpsToTheRealClockInsteadOfCatchingUp)
{
    fire_at(0);
    fire_at(1);
    EXPECT_FALSE(fire_at(2.9));  // less than an increment late: caught up by increments
    EXPECT_EQ(g_timer_current_time.load(), 3.0);
    EXPECT_TRUE(fire_at(60000));
    EXPECT_EQ(g_timer_current_time.load(), 60001.0);
}

TEST_F(Systimer, FiringsSkippedWhileParkedGiveTheTimesTheFiringsWouldHaveGiven)
{
    struct Case {
        double increment;
        double until;  // real time of the read (ms)
    };
    // 2.5: re-synchronised on the way; 60000: a long sleep, counted by periods.
    const Case cases[] = {{1, 1000.5}, {2.5, 14}, {2.5, 15.9}, {1, 60000}, {40, 1234}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.increment) + " " + std::to_string(c.until));
        systimer_setinterval(c.increment);
        kro_int period = 0;
        // Fired every period up to the read...
        g_fake_now = 0;
        systimer_reset();
        fire_at(0, &period);
        for (double t = period; t <= c.until; t += period)
            fire_at(t);
        const double fired = g_timer_current_time.load();
        // ... or parked after the first firing and read at the end.
        g_fake_now = 0;
        systimer_reset();
        fire_at(0);
        systimer_park(period);
        EXPECT_TRUE(systimer_parked());
        g_fake_now = c.until;
        EXPECT_EQ(systimer_time(), fired);
        EXPECT_EQ(systimer_time(), fired);  // a second read applies nothing more
        const double next = systimer_unpark();
        EXPECT_FALSE(systimer_parked());
        EXPECT_GT(next, 0);
        EXPECT_LE(next, period);
        EXPECT_EQ(g_timer_current_time.load(), fired);
    }
}

TEST_F(Systimer, ATimeSetWhileParkedIsContinuedFromThere)
{
    fire_at(0);
    systimer_park(1);
    g_fake_now = 10;
    systimer_settime(5000);
    g_fake_now = 12.5;
    EXPECT_EQ(systimer_time(), 5002.0);  // the firings at 11 and 12 continue from it
    systimer_unpark();
}

TEST_F(Systimer, ATimeSetOnTheTimerIsContinuedFromThere)
{
    g_fake_now = 10;
    systimer_settime(5000);
    EXPECT_FALSE(fire_at(10));
    EXPECT_FALSE(fire_at(11));
    EXPECT_EQ(g_timer_current_time.load(), 5002.0);
}

TEST_F(Systimer, TheInterruptFlagSettersReturnThePreviousValue)
{
    EXPECT_EQ(isr_set(1), 0);
    EXPECT_EQ(g_timer_in_isr.load(), 1);
    EXPECT_EQ(isr_set(0), 1);
    EXPECT_EQ(inisr_set(3), 0);
    EXPECT_EQ(inisr_set(0), 3);
}

// A clock that counts its runs and may ask for a take-action from inside the poll.
struct Counted {
    int runs = 0;
    bool nested_request = false;
};

void counted_fire(void *arg)
{
    auto *c = static_cast<Counted *>(arg);
    c->runs++;
    if (c->nested_request)
        systimer_takeaction();  // returns at once: folded into one more pass
}

TEST_F(Systimer, ATakeActionRequestFromInsideItsPollMakesExactlyOneMorePass)
{
    sched_setpollthrottle(1, nullptr);  // one clock per pass
    kro_preempt = 1;
    Counted a{0, true}, b, c;
    t_clock *clocks[3] = {clock_new(&a, fn_cast<method>(&counted_fire)),
                          clock_new(&b, fn_cast<method>(&counted_fire)),
                          clock_new(&c, fn_cast<method>(&counted_fire))};
    sched_time_set(100);
    for (t_clock *k : clocks)
        clock_fset(k, 50);
    kro_int in_isr_after = -1;
    std::thread engine([&] {  // the audio engine's thread
        systimer_takeaction();
        in_isr_after = g_timer_in_isr.load();
        kro_preempt = 0;  // with overdrive off the engine's calls do nothing
        systimer_takeaction();
    });
    engine.join();
    EXPECT_EQ(a.runs, 1);
    EXPECT_EQ(b.runs, 1);
    EXPECT_EQ(c.runs, 0);
    EXPECT_EQ(in_isr_after, 0);
    sched_setpollthrottle(20, nullptr);
    for (t_clock *k : clocks)
        clock_free(k);
}

#ifndef _WIN32  // the Windows timer is a multimedia timer: it fires every increment
// A process that exits while the timer thread is parked ends: its exit must
// not wait for the parked thread (it once blocked for ever).
TEST_F(Systimer, AProcessExitingWhileTheTimerThreadIsParkedEnds)
{
    systimer_setclocksource(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        systimer_start();
        // The child's status carries the result: 3 when the timer never parked.
        std::exit(kro_test::wait_for("the timer parked", [] { return systimer_parked() != 0; }) ? 0 : 3);
    }
    int status = -1;
    const bool ended = kro_test::wait_for("the child's exit", [&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the process did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Systimer, TheTimerThreadParksWithNothingToDoAndAClockSetWithOverdriveOnWakesIt)
{
    systimer_setclocksource(nullptr);  // the real clock: the timer thread runs for real
    std::mutex m;
    std::condition_variable fired;
    bool done = false;
    bool on_timer_thread = false;
    systimer_start();
    auto wait_parked = [] { return kro_test::wait_for("the timer parked", [] { return systimer_parked() != 0; }); };
    ASSERT_TRUE(wait_parked());  // overdrive off: the thread only keeps the time
    // Parked, the timer time still follows the real clock.
    const double time_before = systimer_time(), real_before = systimer_gettime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double real_after = systimer_gettime(), time_after = systimer_time();
    EXPECT_GE(time_after - time_before, real_after - real_before - 1.5);
    EXPECT_TRUE(systimer_parked());

    kro_preempt = 1;  // overdrive on: clocks are the thread's work
    sched_wake();
    ASSERT_TRUE(wait_parked());  // ... but none is set
    struct Probe {
        std::mutex *m;
        std::condition_variable *fired;
        bool *done, *on_timer_thread;
    } probe{&m, &fired, &done, &on_timer_thread};
    t_clock *signal = clock_new(&probe, fn_cast<method>(+[](void *arg) {
        auto *p = static_cast<Probe *>(arg);
        std::lock_guard<std::mutex> lock(*p->m);
        *p->on_timer_thread = systhread_istimerthread() != 0;
        *p->done = true;
        p->fired->notify_one();
    }));
    clock_fdelay(signal, 5);
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(fired.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
    }
    EXPECT_TRUE(on_timer_thread);
    kro_preempt = 0;
    systimer_stop();
    EXPECT_FALSE(systimer_parked());
    clock_free(signal);
}
#endif

TEST_F(Systimer, TheTimerThreadAdvancesTheTimeUntilItIsStopped)
{
    systimer_setclocksource(nullptr);
    systimer_start();
    EXPECT_EQ(systimer_started(), 1);
    systimer_start();  // a second start changes nothing
    EXPECT_TRUE(kro_test::wait_for("20 ms of timer time", [] { return systimer_time() >= 20; }));
    EXPECT_GE(systimer_time(), 20);
    systimer_stop();
    EXPECT_EQ(systimer_started(), 0);
    double stopped = systimer_time();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    EXPECT_EQ(systimer_time(), stopped);
    systimer_stop();  // a second stop changes nothing
}

//==============================================================================
// System time

TEST_F(Systimer, ADateMadeFromSecondsGivesTheSameSecondsBack)
{
    struct Case {
        uint32_t secs;
        t_datetime date;
    };
    const Case cases[] = {
        {0, {1904, 1, 1, 0, 0, 0, 0}},
        {2082844800u, {1970, 1, 1, 0, 0, 0, 0}},
        {3034713599u, {2000, 2, 29, 23, 59, 59, 0}},
        {4294967295u, {2040, 2, 6, 6, 28, 15, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.secs));
        t_datetime d{};
        d.millisecond = 77;
        systime_secondstodate(c.secs, &d);
        EXPECT_EQ(std::vector<kro_int>({d.year, d.month, d.day, d.hour, d.minute, d.second, d.millisecond}),
                  std::vector<kro_int>({c.date.year, c.date.month, c.date.day, c.date.hour, c.date.minute,
                                        c.date.second, 0}));
        EXPECT_EQ(systime_datetoseconds(&d), c.secs);
    }
    for (uint32_t s = 1; s < 4000000000u; s += 123456789u) {
        t_datetime d;
        systime_secondstodate(s, &d);
        EXPECT_EQ(systime_datetoseconds(&d), s);
    }
}

TEST_F(Systimer, DateFieldsOutOfRangeCarryOverAndNullRecordsAreIgnored)
{
    t_datetime thirteenth{2023, 13, 1, 0, 0, 0, 0}, january{2024, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(systime_datetoseconds(&thirteenth), systime_datetoseconds(&january));
    t_datetime sixty{2024, 1, 1, 0, 0, 60, 0}, minute{2024, 1, 1, 0, 1, 0, 0};
    EXPECT_EQ(systime_datetoseconds(&sixty), systime_datetoseconds(&minute));
    EXPECT_EQ(systime_datetoseconds(nullptr), 0u);
    systime_secondstodate(0, nullptr);
    systime_datetime(nullptr);
}

TEST_F(Systimer, TheSystemTimeFollowsTheLocalClockAndTheTickCount)
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    int64_t expected = int64_t(now) + local.tm_gmtoff + 2082844800;
    EXPECT_NEAR(double(systime_seconds()), double(uint32_t(expected)), 2.0);

    t_datetime d;
    systime_datetime(&d);
    EXPECT_EQ(d.year, local.tm_year + 1900);
    EXPECT_EQ(d.millisecond, 0);

    uint32_t ticks = systime_ticks();
    EXPECT_NEAR(double(systime_ms()), double(ticks) * 16.666666666666668, 34.0);
}

}  // namespace

}  // namespace
}  // namespace systimer_test
