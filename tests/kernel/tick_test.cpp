// tick_test.cpp - the idle tick: its re-entry guard, what overdrive and the
// message debugger change, and recovery from a stack overflow inside it.
#include "kro/tick.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kernel/kroglobals.h"
#include "kernel/sched_internal.h"
#include "kernel/shellhooks.h"
#include "kernel/systimer_internal.h"
#include "kro/clock.h"
#include "kro/msgdebug.h"
#include "kro/objnew.h"
#include "kro/qelem.h"
#include "kro/sched.h"
#include "kro/sysexception.h"
#include "kro/sysmem.h"
#include "kro/sysqelem.h"
#include "obex/classregistry.h"

namespace {

std::vector<std::string> g_alerts;
void record_alert(const char *title, const char *text, const char *)
{
    g_alerts.push_back(std::string(title) + "|" + text);
}

double frozen_clock() { return 0.0; }

// What the queue element and the clock of a test saw.
struct Seen {
    int element_runs = 0;
    int clock_runs = 0;
    kro_int nested_serial_change = -1;  // serial number change across a nested tick
    int paced_runs = 0;
};
Seen g_seen;

void element_fn(void *) { g_seen.element_runs++; }
void clock_fn(void *) { g_seen.clock_runs++; }
void paced_fn(void *, t_sysqelem *) { g_seen.paced_runs++; }

void nested_tick_fn(void *)
{
    g_seen.element_runs++;
    kro_int before = g_kro_serialno.load();
    kro_tick();
    g_seen.nested_serial_change = g_kro_serialno.load() - before;
}

void overflow_fn(void *)
{
    g_seen.element_runs++;
    lockout_set(1);
    sysexception_restore(sched_abort);
    g_seen.element_runs += 100;  // never reached
}

// A stopped timer, a fresh scheduler at logical time 10 and timer time 50.
class Tick : public ::testing::Test {
protected:
    void SetUp() override
    {
        sched_init();
        systimer_setclocksource(frozen_clock);
        static const shellhooks_table hooks = {record_alert, nullptr};
        shellhooks_install(&hooks);
        sched_stop();
        sched_restart();
        for (int i = 0; i < 3; i++)
            sched_dequeue();
        g_alerts.clear();
        g_seen = Seen{};
        sched_time_set(10);
        systimer_settime(50);
        element_ = qelem_new(nullptr, fn_cast<method>(&element_fn));
        clock_ = clock_new(nullptr, fn_cast<method>(&clock_fn));
    }
    void TearDown() override
    {
        qelem_free(element_);
        clock_free(clock_);
        kro_preempt = 0;
        g_msg_debug_intraceloop = 0;
        sched_restart();
        shellhooks_install(nullptr);
        systimer_setclocksource(nullptr);
    }

    t_qelem *element_ = nullptr;  // calls element_fn
    t_clock *clock_ = nullptr;    // calls clock_fn
};

TEST_F(Tick, ATickStartedInsideATickReturnsAtOnceAndCountsNothing)
{
    t_qelem *nesting = qelem_new(nullptr, fn_cast<method>(&nested_tick_fn));
    qelem_set(nesting);
    kro_int before = g_kro_serialno.load();
    kro_tick();
    EXPECT_EQ(g_kro_serialno.load() - before, 1);
    EXPECT_EQ(g_seen.element_runs, 1);
    EXPECT_EQ(g_seen.nested_serial_change, 0);
    kro_tick();  // the guard is down again
    EXPECT_EQ(g_kro_serialno.load() - before, 2);
    qelem_free(nesting);
}

TEST_F(Tick, OverdriveDecidesWhetherTheTickTakesTheTimersTimeAndPolls)
{
    struct Case {
        kro_int overdrive;
        int clock_runs;
        double logical;  // after the tick
    };
    const Case cases[] = {{0, 1, 50}, {1, 0, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE("overdrive " + std::to_string(c.overdrive));
        g_seen = Seen{};
        sched_time_set(10);
        kro_preempt = c.overdrive;
        clock_fset(clock_, 20);
        qelem_set(element_);
        kro_tick();
        EXPECT_EQ(g_seen.clock_runs, c.clock_runs);
        EXPECT_EQ(g_seen.element_runs, 1);  // the queue runs on the main thread in both modes
        EXPECT_EQ(sched_time_get(), c.logical);
        clock_unset(clock_);
    }
}

TEST_F(Tick, WhileTheDebuggerHoldsAMessageTheTickLeavesTimeQueueAndPollAloneButRunsThePacedQueue)
{
    const double flushrate = g_kro_flushrate;
    g_kro_flushrate = -1;  // the paced queue runs on every tick
    t_sysqelem *paced = sysqelem_new(nullptr, fn_cast<method>(&paced_fn), nullptr, nullptr);
    sysqelem_set(paced);
    clock_fset(clock_, 20);
    qelem_set(element_);
    g_msg_debug_intraceloop = 1;
    kro_int before = g_kro_serialno.load();
    kro_tick();
    EXPECT_EQ(g_kro_serialno.load() - before, 1);
    EXPECT_EQ(sched_time_get(), 10);
    EXPECT_EQ(g_seen.element_runs, 0);
    EXPECT_EQ(g_seen.clock_runs, 0);
    EXPECT_EQ(g_seen.paced_runs, 1);
    object_free(paced);
    g_kro_flushrate = flushrate;

    g_msg_debug_intraceloop = 0;
    kro_tick();
    EXPECT_EQ(g_seen.element_runs, 1);
    EXPECT_EQ(g_seen.clock_runs, 1);
}

TEST_F(Tick, AStackOverflowAbandonsTheTickStopsTheSchedulerAndTheNextTickRuns)
{
    t_qelem *overflowing = qelem_new(nullptr, fn_cast<method>(&overflow_fn));
    kro_int lockout_after = -1;
    std::thread([&] {  // a thread with a recovery record of its own
        sysexception_set(SYSEXCEPTION_KIND_THREAD);
        qelem_set(overflowing);
        kro_tick();
        lockout_after = lockout_set(0);
    }).join();
    EXPECT_EQ(g_seen.element_runs, 1);
    EXPECT_EQ(lockout_after, 0);  // sched_abort cleared it
    EXPECT_EQ(g_kro_ouchstop.load(), 1);
    EXPECT_TRUE(g_alerts.empty());  // the report waits for the main thread

    kro_int before = g_kro_serialno.load();
    kro_tick();  // the guard is down: this tick runs and shows the report
    EXPECT_EQ(g_kro_serialno.load() - before, 1);
    EXPECT_EQ(g_alerts, (std::vector<std::string>{"Stack overflow. Choose Resume to restart the scheduler|"}));
    qelem_free(overflowing);
}

TEST_F(Tick, MilfIdleRunsATick)
{
    kro_int before = g_kro_serialno.load();
    milf_idle();
    EXPECT_EQ(g_kro_serialno.load() - before, 1);
}

}  // namespace
