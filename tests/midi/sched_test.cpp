// sched_test.cpp - the scheduler poll, MIDI packets, stop and resume, the
// cancel keys, settings, takeover and private schedulers.
//
// Time is injected: the real clock is a test variable, and each poll is run
// at a chosen timer time (poll_at). Only the overdrive test runs the real
// timer thread, waiting on a condition with a generous timeout.
#include "kro/sched.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/consolequeue.h"
#include "kernel/kroglobals.h"
#include "kernel/midihooks.h"
#include "kernel/sched_internal.h"
#include "kernel/shellhooks.h"
#include "kernel/systimer_internal.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/clock.h"
#include "kro/linklist.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "midi/midiring.h"
#include "kro/systhread.h"
#include "obex/classregistry.h"
#include "support/console.h"
#include "kernel/clock_internal.h"
#include "kernel/qelem_internal.h"

namespace sched_test {
namespace {

using kro_test::console_texts;

namespace {

//==============================================================================
// Injected time, keys and alerts

std::atomic<double> g_fake_now{0.0};
double fake_clock() { return g_fake_now.load(); }

std::atomic<kro_int> g_keys_down{0};
kro_int fake_keys() { return g_keys_down.load(); }

std::vector<std::string> g_alerts;  // "title|text", main thread
void record_alert(const char *title, const char *text, const char *)
{
    g_alerts.push_back(std::string(title) + "|" + text);
}

// Runs one poll the way the tick does, at timer time t.
void poll_at(double t)
{
    systimer_settime(t);
    sched_poll();
}

//==============================================================================
// Clocks that record what they saw

struct Fired {
    int id;          // the probe's number
    double logical;  // the logical time while it ran
};
std::vector<Fired> g_fired;

struct Probe {
    int id;                       // recorded as Fired::id
    std::function<void()> after;  // run after recording, or empty
    t_clock *clock = nullptr;     // made by make_clock; freed by the fixture
};

void probe_fire(void *arg)
{
    auto *p = static_cast<Probe *>(arg);
    g_fired.push_back({p->id, kro_clock_gettime()});
    if (p->after)
        p->after();
}

std::vector<int> fired_ids()
{
    std::vector<int> ids;
    for (const Fired &f : g_fired)
        ids.push_back(f.id);
    return ids;
}

//==============================================================================
// MIDI input objects that record their calls

struct t_midirec {
    t_object ob;
    const char *tag;  // which list the object sits in; "raw" lists record bytes
    bool raw;
};

struct MidiCall {
    std::string tag;
    std::vector<kro_int> values;  // raw: the bytes; else the values and the channel
    double logical = 0;           // the logical time during the call (not compared)
    bool operator==(const MidiCall &o) const { return tag == o.tag && values == o.values; }
};
std::vector<MidiCall> g_midicalls;

void *rec_input1(t_midirec *x, t_midiport *, kro_word a, kro_word b)
{
    MidiCall call{x->tag, {}, kro_clock_gettime()};
    if (x->raw) {
        auto *bytes = reinterpret_cast<unsigned char *>(a);
        call.values.assign(bytes, bytes + b);
    } else {
        call.values = {kro_int(a), kro_int(b)};
    }
    g_midicalls.push_back(call);
    return nullptr;
}

void *rec_input2(t_midirec *x, t_midiport *, kro_word a, kro_word b, kro_word c)
{
    g_midicalls.push_back({x->tag, {kro_int(a), kro_int(b), kro_int(c)}, kro_clock_gettime()});
    return nullptr;
}

t_class *midirec_class()
{
    static t_class *c = [] {
        t_class *k = class_new("schedtest_midirec", nullptr, nullptr, sizeof(t_midirec), nullptr, 0);
        class_addmethod(k, fn_cast<method>(&rec_input1), "input1", A_CANT, 0);
        class_addmethod(k, fn_cast<method>(&rec_input2), "input2", A_CANT, 0);
        return k;
    }();
    return c;
}

// Puts a new recorder tagged `tag` in a new list stored at *list.
void listen(t_linklist **list, const char *tag, bool raw = false)
{
    auto *x = static_cast<t_midirec *>(object_alloc(midirec_class()));
    x->tag = tag;
    x->raw = raw;
    *list = linklist_new();
    linklist_flags(*list, LINKLIST_FLAG_REFERENCE);
    linklist_append(*list, x);
}

t_linklist **const k_midi_lists[] = {&g_midi_rtin,  &g_midi_midiin, &g_midi_sysexin,
                                     &g_midi_notein, &g_midi_polyin, &g_midi_ctlin,
                                     &g_midi_pgmin,  &g_midi_touchin, &g_midi_bendin};

void unlisten_all()
{
    for (t_linklist **list : k_midi_lists) {
        if (!*list)
            continue;
        t_object *x = static_cast<t_object *>(linklist_getindex(*list, 0));
        object_free(*list);
        object_free(x);
        *list = nullptr;
    }
}

//==============================================================================
// The fixture: a clean, running scheduler at time 0 with injected services.

class Sched : public ::testing::Test {
protected:
    void SetUp() override
    {
        sched_init();
        g_fake_now = 0.0;
        systimer_setclocksource(fake_clock);
        static const shellhooks_table hooks = {record_alert, fake_keys, nullptr};
        shellhooks_install(&hooks);
        g_keys_down = 0;
        sched_ignorecancel(1);  // takes back a grace period still running
        g_kro_inadvise = 0;
        sched_resetcancel();
        sched_stop();  // drops whatever an earlier test left queued
        sched_restart();
        for (int i = 0; i < 3; i++)
            sched_dequeue();
        midihooks_clear();
        midihooks_setusingdriver(0);
        poll_at(0.0);
        g_fired.clear();
        g_alerts.clear();
        g_midicalls.clear();
        console_texts();
    }

    void TearDown() override
    {
        for (Probe *p : probes_)
            clock_free(p->clock);
        for (Probe *p : probes_)
            delete p;
        unlisten_all();
        sched_setpollthrottle(20, nullptr);
        sched_stop();
        sched_restart();
        kro_preempt = 0;
        midihooks_setusingdriver(0);
        shellhooks_install(nullptr);
        systimer_setclocksource(nullptr);
    }

    // A clock that records firing as `id`; freed by the fixture.
    Probe *make_clock(int id, std::function<void()> after = {})
    {
        auto *p = new Probe{id, std::move(after)};
        p->clock = clock_new(p, fn_cast<method>(&probe_fire));
        probes_.push_back(p);
        return p;
    }

private:
    std::vector<Probe *> probes_;
};

//==============================================================================
// The poll

TEST_F(Sched, ClocksOfOneTimeRunInSetOrderAfterAnEarlierOneAndAClockSetForNowJoinsThePoll)
{
    Probe *fifth = make_clock(5);
    Probe *first = make_clock(1, [&] { clock_delay(fifth->clock, 0); });
    Probe *second = make_clock(2);
    Probe *third = make_clock(3);
    Probe *early = make_clock(0);
    clock_fset(first->clock, 100);
    clock_fset(second->clock, 100);
    clock_fset(third->clock, 100);
    clock_fset(early->clock, 99);

    poll_at(99.5);
    EXPECT_EQ(fired_ids(), (std::vector<int>{0}));
    poll_at(100);
    EXPECT_EQ(fired_ids(), (std::vector<int>{0, 1, 2, 3, 5}));
    EXPECT_EQ(g_fired.back().logical, 100.0);
}

TEST_F(Sched, APollRunsAtMostTwentyClocksAndLeavesTheRestForTheNext)
{
    for (int i = 0; i < 25; i++)
        clock_fset(make_clock(i)->clock, 10);
    poll_at(50);
    EXPECT_EQ(g_fired.size(), 20u);
    poll_at(51);
    EXPECT_EQ(g_fired.size(), 25u);
    EXPECT_EQ(g_fired.back().id, 24);
}

TEST_F(Sched, AClockLateByLessThanTheSlopSeesItsNominalTimeOtherwiseThePollsTime)
{
    struct Case {
        double late;      // ms after the due time that the poll comes
        double expected;  // the logical time the clock sees
    };
    const Case cases[] = {{0, 200}, {10, 200}, {24.9, 200}, {25, 225}, {30, 230}};
    for (const Case &c : cases) {
        SCOPED_TRACE("late " + std::to_string(c.late));
        g_fired.clear();
        Probe *p = make_clock(1);
        poll_at(100);
        clock_fdelay(p->clock, 100);
        poll_at(200 + c.late);
        ASSERT_EQ(g_fired.size(), 1u);
        EXPECT_DOUBLE_EQ(g_fired[0].logical, c.expected);
        EXPECT_DOUBLE_EQ(sched_time_get(), 200 + c.late);  // the poll's time again afterwards
    }
}

TEST_F(Sched, SettingsKeepTheirValueForMinusOneAndRefuseNonsense)
{
    kro_int old = 0;
    EXPECT_EQ(sched_setpollthrottle(-1, &old), 20);
    EXPECT_EQ(old, 20);
    EXPECT_EQ(sched_setpollthrottle(0, nullptr), 20);
    EXPECT_EQ(sched_setpollthrottle(5, &old), 5);
    EXPECT_EQ(sched_setpollthrottle(-1, nullptr), 5);

    EXPECT_EQ(sched_setqueuethrottle(-1, &old), old);
    EXPECT_EQ(sched_setqueuethrottle(-7, nullptr), old);

    double slop = 0;
    sched_setslop(-1, &slop);
    EXPECT_EQ(slop, 25.0);
    sched_setslop(-3, nullptr);
    sched_setslop(-1, &slop);
    EXPECT_EQ(slop, 25.0);
    EXPECT_EQ(console_texts(), (std::vector<std::string>{
                                   "sched_setpollthrottle: 0: must be 1 or more",
                                   "sched_setqueuethrottle: -7: must be 1 or more",
                                   "sched_setslop: -3.000000: must be 0 or more"}));
}

//==============================================================================
// MIDI packets

TEST_F(Sched, AMidiPacketOlderThanASecondGetsThePollsTime)
{
    struct Case {
        double age;       // ms before the poll's time
        double expected;  // the logical time while it is handed on
    };
    const Case cases[] = {{1500, 5000}, {1000, 4000}, {900, 4100}};
    t_midiport port{};
    listen(&g_midi_notein, "note");
    midihooks_setusingdriver(1);
    for (const Case &c : cases) {
        SCOPED_TRACE("age " + std::to_string(c.age));
        g_midicalls.clear();
        const unsigned char bytes[] = {0x90, 60, 1};
        ASSERT_EQ(midihooks_putpacket(&port, bytes, 3, 5000 - c.age), 0);
        poll_at(5000);
        ASSERT_EQ(g_midicalls.size(), 1u);
        EXPECT_DOUBLE_EQ(g_midicalls[0].logical, c.expected);
        EXPECT_DOUBLE_EQ(sched_time_get(), 5000);
    }
}

TEST_F(Sched, ANoteOnAPortWithAChannelOffsetAndItsRunningStatusReachTheNoteList)
{
    t_midiport port{};
    port.p_chanoffset = 16;
    listen(&g_midi_notein, "note");
    midihooks_setusingdriver(1);
    const unsigned char note_on[] = {0x90, 0x3C, 0x40};
    const unsigned char running[] = {0x3E, 0x00};
    midihooks_putpacket(&port, note_on, 3, 10);
    midihooks_putpacket(&port, running, 2, 10);
    poll_at(10);
    EXPECT_EQ(g_midicalls, (std::vector<MidiCall>{{"note", {60, 64, 17}}, {"note", {62, 0, 17}}}));
}

TEST_F(Sched, EachChannelMessageGoesToItsListAndAShortPacketHandsOnNothing)
{
    struct Case {
        std::vector<unsigned char> bytes;
        std::vector<MidiCall> expected;
    };
    const Case cases[] = {
        {{0x81, 60, 99}, {{"note", {60, 0, 2}}}},
        {{0x92, 60, 70}, {{"note", {60, 70, 3}}}},
        {{0xA0, 61, 5}, {{"poly", {61, 5, 1}}}},
        {{0xB3, 7, 100}, {{"ctl", {7, 100, 4}}}},
        {{0xC5, 9}, {{"pgm", {9, 6}}}},
        {{0xD0, 33}, {{"touch", {33, 1}}}},
        {{0xE0, 0, 64}, {{"bend", {64, 1}}}},
        {{0xF6}, {}},        // system: nothing
        {{0x90, 60}, {}},    // note on with one data byte
        {{0xC0}, {}},        // program change without its byte
        {{0xE0, 0}, {}},     // pitch bend without the high byte
        {{0xB0, 7}, {}},     // control change without its value
    };
    listen(&g_midi_notein, "note");
    listen(&g_midi_polyin, "poly");
    listen(&g_midi_ctlin, "ctl");
    listen(&g_midi_pgmin, "pgm");
    listen(&g_midi_touchin, "touch");
    listen(&g_midi_bendin, "bend");
    for (const Case &c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.bytes[0]));
        g_midicalls.clear();
        t_midiport port{};
        sched_midipacket(&port, const_cast<unsigned char *>(c.bytes.data()), 0, kro_int(c.bytes.size()));
        EXPECT_EQ(g_midicalls, c.expected);
        EXPECT_EQ(port.p_packetlen, kro_int(c.bytes.size()));
    }
    // A running-status packet with too few bytes hands on nothing either.
    g_midicalls.clear();
    t_midiport port{};
    unsigned char note_on[] = {0x90, 60, 70}, one_byte[] = {62};
    sched_midipacket(&port, note_on, 0, 3);
    sched_midipacket(&port, one_byte, 0, 1);
    sched_midipacket(nullptr, note_on, 0, 3);  // a null port is ignored
    EXPECT_EQ(g_midicalls, (std::vector<MidiCall>{{"note", {60, 70, 1}}}));
}

TEST_F(Sched, RealTimeBytesGoAloneAndSystemExclusiveBytesFollowTheirStatusUntilTheEnd)
{
    listen(&g_midi_rtin, "rt", true);
    listen(&g_midi_sysexin, "sysex", true);
    listen(&g_midi_notein, "note");
    t_midiport port{};
    unsigned char clock_tick[] = {0xF8, 0x90, 1, 2}, start[] = {0xF0, 0x43, 0x10},
                  rest[] = {0x20, 0xF7}, after[] = {0x30, 0x40};
    sched_midipacket(&port, clock_tick, 0, 4);
    sched_midipacket(&port, start, 0, 3);
    sched_midipacket(&port, rest, 0, 2);
    EXPECT_EQ(port.p_sysexmode, 0);
    sched_midipacket(&port, after, 0, 2);  // sysex ended: this goes nowhere
    EXPECT_EQ(g_midicalls, (std::vector<MidiCall>{{"rt", {0xF8}},
                                                  {"sysex", {0xF0, 0x43, 0x10}},
                                                  {"sysex", {0x20, 0xF7}}}));
}

//==============================================================================
// Stop, resume and the cancel keys

TEST_F(Sched, HoldingTheCancelKeysStopsTheSchedulerAndDropsEveryClock)
{
    Probe *a = make_clock(1);
    Probe *b = make_clock(2);
    clock_fset(a->clock, 10);
    clock_fset(b->clock, 500);
    g_keys_down = 1;
    poll_at(20);
    EXPECT_TRUE(g_fired.empty());
    EXPECT_EQ(g_kro_ouchstop.load(), 1);
    EXPECT_EQ(g_sched_clkset, nullptr);
    EXPECT_EQ(g_alerts, (std::vector<std::string>{"Choose Resume to restart the scheduler.|"}));

    g_keys_down = 0;
    clock_fset(a->clock, 30);
    poll_at(40);
    EXPECT_TRUE(g_fired.empty());  // stopped until Resume
    sched_restart();
    poll_at(600);
    EXPECT_EQ(fired_ids(), (std::vector<int>{1}));  // b was dropped: it must be set again
}

TEST_F(Sched, TheCancelKeysAreNotHeededInTheBackgroundWhenDisabledOrWhileIgnored)
{
    struct Case {
        const char *name;
        std::function<void()> set, unset;
    };
    const Case cases[] = {
        {"suspended", sched_suspend, sched_resume},
        {"disabled", [] { g_kro_disable_schedstop = 1; }, [] { g_kro_disable_schedstop = 0; }},
        {"ignored", [] { sched_ignorecancel(1); },
         [] {
             sched_ignorecancel(0);
             sched_resetcancel();
         }},
    };
    g_keys_down = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        poll_at(sched_time_get() + 1);
        EXPECT_EQ(g_kro_ouchstop.load(), 0);
        c.unset();
    }
    poll_at(sched_time_get() + 1);
    EXPECT_EQ(g_kro_ouchstop.load(), 1);
}

TEST_F(Sched, TheCancelKeysStayIgnoredForASecondAfterTheLastAlertCloses)
{
    EXPECT_EQ(sched_ignorecancel(1), 0);
    EXPECT_EQ(sched_ignorecancel(0), 1);  // closed at logical time 0
    g_keys_down = 1;
    poll_at(999);
    EXPECT_EQ(g_kro_ouchstop.load(), 0);
    poll_at(1000);  // the grace period ends inside this poll, after its key test
    EXPECT_EQ(g_kro_ouchstop.load(), 0);
    poll_at(1001);
    EXPECT_EQ(g_kro_ouchstop.load(), 1);

    // An alert opened during the grace period of an earlier one keeps the keys ignored.
    sched_restart();
    sched_ignorecancel(1);
    sched_ignorecancel(0);  // at 1001
    poll_at(1500);
    sched_ignorecancel(1);  // opened again
    poll_at(2500);
    poll_at(2600);
    EXPECT_EQ(g_kro_ouchstop.load(), 0);
    sched_ignorecancel(0);
}

TEST_F(Sched, AStackOverflowReportNamesTheObjectOrWarnsAndStopsTheScheduler)
{
    t_object *owner = static_cast<t_object *>(object_alloc(midirec_class()));
    struct Case {
        t_object *overflow_owner;
        std::vector<std::string> alerts;
        std::vector<std::string> console;
    };
    const Case cases[] = {
        {owner,
         {"Stack overflow.|Objects are probably connected in a loop. Choose Resume to restart the "
          "scheduler."},
         {"this object was involved in a stack overflow"}},
        {nullptr, {"Stack overflow. Choose Resume to restart the scheduler|"}, {}},
    };
    for (const Case &c : cases) {
        g_alerts.clear();
        g_kro_overflow_owner = c.overflow_owner;
        lockout_set(1);
        sched_abort(nullptr);  // on the main thread: the report is made at once
        EXPECT_EQ(lockout_set(0), 0);
        EXPECT_EQ(g_alerts, c.alerts);
        EXPECT_EQ(console_texts(), c.console);
        EXPECT_EQ(g_kro_overflow_owner, nullptr);
        EXPECT_EQ(g_kro_ouchstop.load(), 1);
        sched_restart();
    }
    object_free(owner);
}

TEST_F(Sched, AWarningFromAnotherThreadWaitsForTheMainThreadAndOnlyOneWaits)
{
    std::thread([] {
        ouchstring("first %d", 1);
        ouchstring("second");
    }).join();
    EXPECT_TRUE(g_alerts.empty());
    sched_dequeue();
    EXPECT_EQ(g_alerts, (std::vector<std::string>{"first 1|"}));
}

//==============================================================================
// Context queries, takeover, overdrive

TEST_F(Sched, APollOnTheMainThreadIsAPollButNotInterruptLevel)
{
    kro_int inpoll = -1, atisr = -1, inqueue = -1;
    Probe *p = make_clock(1, [&] {
        inpoll = sched_isinpoll();
        atisr = isr();
        inqueue = sched_isinqueue();
    });
    clock_fset(p->clock, 5);
    poll_at(5);
    EXPECT_EQ(inpoll, 1);
    EXPECT_EQ(atisr, 0);
    EXPECT_EQ(inqueue, 0);
    EXPECT_EQ(sched_isinpoll(), 0);
}

TEST_F(Sched, InitBindsTheTakeoverRecordAndTheEngineSymbols)
{
    EXPECT_EQ(gensym("__takeover")->s_thing, reinterpret_cast<t_object *>(&g_sched_over));
    EXPECT_EQ(gensym("##_initialenable_##")->s_thing, reinterpret_cast<t_object *>(intptr_t(1)));
    EXPECT_EQ(gensym("sched_start")->s_thing,
              reinterpret_cast<t_object *>(fn_cast<void (*)(void)>(&systimer_start)));
    EXPECT_NE(gensym("##suspend##")->s_thing, nullptr);
    EXPECT_EQ(g_sched_over.tk_takeaction, &systimer_takeaction);
    EXPECT_EQ(g_sched_over.tk_settakeover, &sched_set_takeover);
    EXPECT_EQ(g_sched_over.tk_srms, 44.1);
    EXPECT_EQ(g_sched_over.tk_mssr, 0.022675736961451247);
    EXPECT_EQ(g_sched_over.tk_inisr, &g_timer_in_isr);
    EXPECT_EQ(g_sched_over.tk_preempt, &kro_preempt);
}

TEST_F(Sched, GivingTheSchedulerBackRestartsTheTimerAtTheEnginesTime)
{
    // Overdrive off: the timer keeps running and only takes the engine's time.
    sched_set_takeover(&g_sched_over);
    EXPECT_EQ(g_sched_takeover.load(), 1);
    sched_time_set(5000);
    sched_set_takeover(nullptr);
    EXPECT_EQ(g_sched_takeover.load(), 0);
    EXPECT_EQ(g_timer_current_time.load(), 5000);

    // Overdrive on: the timer is stopped while the engine drives, and comes
    // back counting from the engine's time (the real clock stands still here).
    kro_preempt = 1;
    systimer_start();
    sched_set_takeover(&g_sched_over);
    EXPECT_EQ(systimer_started(), 0);
    sched_time_set(8000);
    sched_set_takeover(nullptr);
    EXPECT_EQ(systimer_started(), 1);
    double t = systimer_time();
    EXPECT_GE(t, 8000);
    EXPECT_LE(t, 8002);

    // Switching overdrive during a takeover stops the timer or restarts it at the logical time.
    sched_set_takeover(&g_sched_over);
    sched_preempt(1, 0);
    EXPECT_EQ(systimer_started(), 1);
    sched_preempt(0, 1);
    EXPECT_EQ(systimer_started(), 0);
    sched_set_takeover(nullptr);
    systimer_stop();
}

TEST_F(Sched, WithOverdriveOnClocksFireOnTheTimerThread)
{
    systimer_setclocksource(nullptr);  // the real clock: the timer thread runs for real
    std::mutex m;
    std::condition_variable fired;
    bool done = false;
    bool on_main = true;
    kro_int atisr = 0;
    Probe *p = make_clock(1, [&] {
        std::lock_guard<std::mutex> lock(m);
        on_main = systhread_ismainthread() != 0;
        atisr = isr();
        systimer_stop();  // from the timer thread itself: it ends after this poll
        done = true;
        fired.notify_one();
    });
    kro_preempt = 1;
    systimer_start();
    clock_fdelay(p->clock, 5);
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(fired.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
    }
    EXPECT_FALSE(on_main);
    EXPECT_EQ(atisr, 1);
    EXPECT_EQ(systimer_started(), 0);
}

//==============================================================================
// Private schedulers and dumps

TEST_F(Sched, APrivateSchedulerRunsItsOwnClocksAtItsOwnTime)
{
    t_scheduler *s = scheduler_new();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(scheduler_set(s), nullptr);
    Probe *p = make_clock(1);
    Probe *q = make_clock(2);
    EXPECT_EQ(scheduler_set(nullptr), s);
    clock_fdelay(p->clock, 10);  // its scheduler's time is 0
    clock_fdelay(q->clock, 30);
    poll_at(100);
    EXPECT_TRUE(g_fired.empty());  // the global poll never runs them

    scheduler_run(s, 20);
    scheduler_dorun();
    EXPECT_EQ(fired_ids(), (std::vector<int>{1}));
    EXPECT_EQ(g_fired[0].logical, 10.0);
    double t = 0;
    scheduler_gettime(s, &t);
    EXPECT_EQ(t, 20.0);
    EXPECT_EQ(g_sched_current, nullptr);

    scheduler_set(s);
    freeobject(reinterpret_cast<t_object *>(s));  // unsets q and leaves the global scheduler current
    EXPECT_EQ(g_sched_current, nullptr);
    EXPECT_EQ(q->clock->c_state, -1);
}

TEST_F(Sched, TheDumpsPostTheClockQueueAndTheLowPriorityQueue)
{
    Probe *p = make_clock(1);
    clock_fset2(p->clock, 150, 2);
    sched_takedump();
    t_qelem *q = qelem_new(nullptr, nullptr);
    qelem_set(q);
    EXPECT_EQ(sched_printqueue(), 1);
    char address[64];
    std::snprintf(address, sizeof address, "0: %p", static_cast<void *>(q));
    EXPECT_EQ(console_texts(),
              (std::vector<std::string>{"time 0.0000", "  1: t   152.00   150.00     0", address}));
    qelem_free(q);
}

}  // namespace

}  // namespace
}  // namespace sched_test
