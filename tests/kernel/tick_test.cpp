// tick_test.cpp - the idle tick: its re-entry guard, what overdrive and the
// message debugger change, and recovery from a stack overflow inside it.
#include "kro/tick.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kernel/kroglobals.h"
#include "kernel/sched_internal.h"
#include "kernel/shellhooks.h"
#include "kernel/systimer_internal.h"
#include "kernel/sysexception_internal.h"
#include "kernel/tick_internal.h"
#include "kernel/workorigin.h"
#include "kro/clock.h"
#include "kro/krocontrol.h"
#include "kro/msgdebug.h"
#include "kro/objnew.h"
#include "kro/qelem.h"
#include "kro/sched.h"
#include "kro/sysexception.h"
#include "kro/sysmem.h"
#include "kro/symbol.h"
#include "kro/sysqelem.h"
#include "obex/classregistry.h"
#include "kernel/clock_internal.h"
#include "kernel/qelem_internal.h"
#include "obex/sysqelem_internal.h"

namespace tick_test {
namespace {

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
        static const shellhooks_table hooks = {record_alert, nullptr, nullptr};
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

//==============================================================================
// Sleeping between ticks

int g_wakes = 0;  // calls of the event timer's waker
void count_wake() { g_wakes++; }
std::atomic<double> g_now{0.0};
double fake_clock() { return g_now.load(); }

// The event timer's side: a waker that counts, the real clock at 0 and the
// timer time at 50 (stopped: it stays there), a tick run, nothing queued,
// the logical time at 10.
class TickSleep : public Tick {
protected:
    void SetUp() override
    {
        Tick::SetUp();
        systimer_setclocksource(fake_clock);
        g_now = 0;
        systimer_settime(50);
        tick_setwaker(count_wake);
        tick_resume();
        kro_tick();  // the heaps have their spare blocks
        sched_time_set(10);
        g_wakes = 0;
    }
    void TearDown() override
    {
        tick_resume();
        tick_setwaker(nullptr);
        Tick::TearDown();
    }
};

TEST_F(TickSleep, WithNothingToDoTheTickSleepsAndTheFirstWorkThatComesWakesIt)
{
    t_sysqelem *paced = sysqelem_new(nullptr, fn_cast<method>(&paced_fn), nullptr, nullptr);
    struct Case {
        const char *what;
        std::function<void()> make_work;
    };
    const Case cases[] = {
        {"a queue element", [&] { qelem_set(element_); }},
        {"a queue element at the front", [&] { qelem_front(element_); }},
        {"a queue element set on another thread", [&] { std::thread([&] { qelem_set(element_); }).join(); }},
        {"a clock", [&] { clock_fset(clock_, 1000); }},
        {"a paced element", [&] { sysqelem_set(paced); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_wakes = 0;
        EXPECT_EQ(tick_sleep(2), -1);
        EXPECT_TRUE(tick_asleep());
        c.make_work();
        EXPECT_EQ(g_wakes, 1);
        EXPECT_FALSE(tick_asleep());
        c.make_work();  // awake: no second call
        EXPECT_EQ(g_wakes, 1);
        qelem_unset(element_);
        clock_unset(clock_);
        sysqelem_unset(paced);
    }
    object_free(paced);
}

TEST_F(TickSleep, TheTickWaitsThePeriodWhileItHasWorkElseUntilTheWorkItKnowsIsDue)
{
    const double flushrate = g_kro_flushrate;
    t_sysqelem *paced = sysqelem_new(nullptr, fn_cast<method>(&paced_fn), nullptr, nullptr);
    sysqelem_set(paced);
    g_kro_flushrate = -1;
    kro_tick();  // a paced run at 0: the next one may come 33.33 ms on
    ASSERT_EQ(g_seen.paced_runs, 1);
    g_kro_flushrate = 33.333333;
    struct Case {
        const char *what;
        std::function<void()> make_work;
        double wait;  // ms; -1: until woken
        bool asleep;
    };
    const Case cases[] = {
        {"nothing", [] {}, -1, true},
        {"a queue element", [&] { qelem_set(element_); }, 2, false},
        {"a clock due within the period", [&] { clock_fset(clock_, 51); }, 2, false},
        {"a clock due later", [&] { clock_fset(clock_, 80); }, 30, true},
        {"a clock due later, with overdrive on", [&] { clock_fset(clock_, 80); kro_preempt = 1; }, -1, true},
        {"a paced element", [&] { sysqelem_set(paced); }, 33.334333, true},
        {"a paced element and a clock due sooner", [&] { sysqelem_set(paced); clock_fset(clock_, 60); }, 10, true},
        {"the debugger holding a message", [] { g_msg_debug_intraceloop = 1; }, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.make_work();
        EXPECT_NEAR(tick_sleep(2), c.wait, 1e-6);
        EXPECT_EQ(tick_asleep(), c.asleep);
        tick_resume();
        qelem_unset(element_);
        clock_unset(clock_);
        sysqelem_unset(paced);
        kro_preempt = 0;
        g_msg_debug_intraceloop = 0;
    }
    object_free(paced);
    g_kro_flushrate = flushrate;
}

// Work waits while an element is queued or a clock is set, however far
// ahead, with overdrive on or off: a run without windows goes on for it.
TEST_F(TickSleep, WorkWaitsWhileAnElementIsQueuedOrAClockIsSetForAnyTime)
{
    struct Case {
        const char *what;
        std::function<void()> make_work;
        bool due;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"a queue element", [&] { qelem_set(element_); }, true},
        {"a clock due later", [&] { clock_fset(clock_, 80); }, true},
        {"a clock due 40 s later", [&] { clock_fset(clock_, 40000); }, true},
        {"a background clock due later", [&] { clock_setbackground(clock_, true); clock_fset(clock_, 80); }, false},
        {"a clock past due", [&] { clock_fset(clock_, 40); }, true},
        {"a clock past due, with overdrive on", [&] { clock_fset(clock_, 40); kro_preempt = 1; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.make_work();
        EXPECT_EQ(tick_workpending(), c.due);
        qelem_unset(element_);
        clock_unset(clock_);
        clock_setbackground(clock_, false);
        kro_preempt = 0;
    }
}

TEST_F(TickSleep, ReadingTheSerialNumberOrTheTimeDuringASleepCountsTheSkippedTicksAndWakesTheTick)
{
    const kro_int before = g_kro_serialno.load();
    ASSERT_EQ(tick_sleep(2), -1);
    // Another thread reads the time the tick would have set, and changes nothing.
    g_now = 7;
    double elsewhere = 0;
    std::thread([&] { elsewhere = kro_clock_gettime(); }).join();
    EXPECT_EQ(elsewhere, 50);
    EXPECT_EQ(sched_time_get(), 10);
    EXPECT_TRUE(tick_asleep());
    // The main thread: the ticks at 2, 4, 6 counted, the time taken, the tick woken.
    EXPECT_EQ(serialno() - before, 3);
    EXPECT_EQ(sched_time_get(), 50);
    EXPECT_EQ(g_wakes, 1);
    EXPECT_FALSE(tick_asleep());
    EXPECT_EQ(serialno() - before, 3);  // awake: nothing more until the next tick
    // The event timer's tick at 11: the skipped ticks at 8 and 10, then its own.
    g_now = 11;
    tick_resume();
    kro_tick();
    EXPECT_EQ(g_kro_serialno.load() - before, 6);
    // A sleep ended by a tick alone counts the same ticks.
    ASSERT_EQ(tick_sleep(2), -1);
    g_now = 19;
    tick_resume();
    kro_tick();
    EXPECT_EQ(g_kro_serialno.load() - before, 10);
}

TEST_F(Tick, MilfIdleRunsATick)
{
    kro_int before = g_kro_serialno.load();
    milf_idle();
    EXPECT_EQ(g_kro_serialno.load() - before, 1);
}

}  // namespace

}  // namespace
}  // namespace tick_test

namespace tick_test {
namespace {

// A stand-in for the loader's origins: the kernel only carries them.
const char g_document_work = 0, g_other_work = 0;
const t_workorigin *origin(const char &tag) { return reinterpret_cast<const t_workorigin *>(&tag); }

// What each clock and element (named by its argument) saw of the origin it
// ran under.
std::map<std::string, const t_workorigin *> g_origins;
t_clock *g_second_hop = nullptr;

void note_origin(void *name) { g_origins[static_cast<const char *>(name)] = workorigin_current(); }
void note_paced(void *name, t_sysqelem *) { note_origin(name); }
void note_deferred(void *, t_symbol *name, kro_word, t_atom *) { note_origin(const_cast<char *>(name->s_name)); }
void note_and_hop(void *name)
{
    note_origin(name);
    clock_fset(g_second_hop, 40);  // set from inside the work: the same origin
}

}  // namespace

TEST_F(Tick, ClocksAndElementsRunUnderTheOriginOfTheWorkThatSetThem)
{
    auto named = [](const char *name) { return const_cast<char *>(name); };
    t_clock *first = clock_new(named("first"), fn_cast<method>(&note_and_hop));
    g_second_hop = clock_new(named("hop"), fn_cast<method>(&note_origin));
    t_clock *users = clock_new(named("user's clock"), fn_cast<method>(&note_origin));
    t_qelem *element = qelem_new(named("element"), fn_cast<method>(&note_origin));
    t_qelem *shared = qelem_new(named("shared"), fn_cast<method>(&note_origin));
    t_sysqelem *paced = sysqelem_new(named("paced"), fn_cast<method>(&note_paced), nullptr, nullptr);
    t_sysqelem *paced_shared = sysqelem_new(named("paced shared"), fn_cast<method>(&note_paced), nullptr, nullptr);
    const double flushrate = g_kro_flushrate;
    g_kro_flushrate = -1;  // the paced queue runs on every tick
    g_origins.clear();

    const t_workorigin *was = workorigin_setloading(origin(g_document_work));  // a document loads:
    clock_fset(first, 20);                                                     // what it sets carries its work
    qelem_set(element);
    sysqelem_set(paced);
    defer_sys_low(nullptr, fn_cast<method>(&note_deferred), gensym("paced call"), 0, nullptr);
    workorigin_setloading(was);
    sysqelem_set(paced_shared);  // nobody's work, then a document's: the document's
    {
        WorkOriginScope running(origin(g_document_work));
        sysqelem_set(paced_shared);
    }
    sysqelem_set(paced_shared);
    {
        WorkOriginScope running(origin(g_other_work));  // a clock of other work runs...
        workorigin_userevent click;                    // ...and a user's event inside it
        clock_fset(users, 30);                           // sets work of nobody's document
        qelem_set(shared);
    }
    {
        WorkOriginScope running(origin(g_other_work));
        qelem_set(shared);  // queued already by the user: the document's asking wins
    }
    EXPECT_EQ(workorigin_current(), nullptr);
    kro_tick();
    kro_tick();
    const std::map<std::string, const t_workorigin *> expected = {
        {"first", origin(g_document_work)},    // set while loading
        {"hop", origin(g_document_work)},      // set by the first clock: still the document's
        {"user's clock", nullptr},             // set in the user's event
        {"element", origin(g_document_work)},  // element set while loading
        {"shared", origin(g_other_work)},      // asked by both
        {"paced", origin(g_document_work)},    // the paced queue's elements and calls too
        {"paced call", origin(g_document_work)},
        {"paced shared", origin(g_document_work)},
    };
    EXPECT_EQ(g_origins, expected);
    EXPECT_EQ(workorigin_current(), nullptr);  // nothing runs now

    // Put at the front by the user, an element a document's work queued
    // stays the document's.
    g_origins.clear();
    {
        WorkOriginScope running(origin(g_document_work));
        qelem_set(element);
    }
    qelem_front(element);
    kro_tick();
    EXPECT_EQ(g_origins["element"], origin(g_document_work));

    clock_free(first);
    clock_free(g_second_hop);
    clock_free(users);
    qelem_free(element);
    qelem_free(shared);
    object_free(paced);
    object_free(paced_shared);
    g_kro_flushrate = flushrate;
}

}  // namespace tick_test
