// setclock_test.cpp - named clocks: the time bases of the modes, the queue
// of clocks set through a setclock, the name's owner and its heir, creation
// errors, and timein/timeout.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "kernel/sched_internal.h"
#include "kernel/sched_records.h"
#include "kro/atom.h"
#include "kro/clock.h"
#include "kro/objmethod.h"
#include "kro/setclock.h"
#include "objects/timecode.h"
#include "support/atoms.h"
#include "support/kernel_env.h"
#include "support/logicaltime.h"
#include "support/sink.h"
#include "kernel/clock_internal.h"
#include "objects/setclock_internal.h"

namespace {

using namespace kro_test;

constexpr double kSetclockStart = 1000;  // logical time each test starts at

// A clock that writes down the logical time it ran at under its tag.
struct Stamp {
    const char *tag;
    std::vector<std::string> *log;
};

void stamp_fn(void *arg)
{
    auto *s = static_cast<Stamp *>(arg);
    s->log->push_back(std::string(s->tag) + "@" + std::to_string(long(sched_time_get() - kSetclockStart)));
}

class SetclockTest : public SinkTest {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        SinkTest::SetUp();
        sched_time_set(kSetclockStart);
        setclock_setexternaltime(0);
    }

    void TearDown() override
    {
        for (t_clock *c : clocks_)
            clock_free(c);
        SinkTest::TearDown();
        sched_time_set(0);
    }

    // A clock stamping into log_ under tag.
    t_clock *stamp_clock(const char *tag)
    {
        stamps_.push_back(std::make_unique<Stamp>(Stamp{tag, &log_}));
        t_clock *c = clock_new(stamps_.back().get(), KRO_METHOD(&stamp_fn));
        clocks_.push_back(c);
        return c;
    }

    static void *named(const char *name) { return gensym(name)->s_thing; }

    std::vector<std::string> log_;                  // stamps, in the order the clocks ran
    std::vector<std::unique_ptr<Stamp>> stamps_;    // the clocks' arguments
    std::vector<t_clock *> clocks_;                 // freed before the objects
};

TEST_F(SetclockTest, MulModeRunsTheNamedTimeAtTheMultipliedRate)
{
    ASSERT_NE(make("setclock", {sym("slow"), sym("mul"), flt(2)}), nullptr);
    setclock_fdelay(named("slow"), stamp_clock("a"), 100);
    run_until(kSetclockStart + 300);
    ASSERT_EQ(log_.size(), 1u);
    long at = std::stol(log_[0].substr(2));
    EXPECT_NEAR(at, 200, 5) << log_[0];
    EXPECT_EQ(setclock_fgettime(named("slow")), std::trunc(setclock_fgettime(named("slow"))));
}

TEST_F(SetclockTest, PassModeRunsClocksWhenTheNumbersReachThem)
{
    t_object *x = make("setclock", {sym("p")});
    ASSERT_NE(x, nullptr);
    for (const char *tag : {"a", "b", "c"})
        setclock_delay(named("p"), stamp_clock(tag), 50);
    send(x, 0, "int", {lng(49)});
    EXPECT_TRUE(log_.empty());
    send(x, 0, "int", {lng(50)});
    EXPECT_EQ(log_, (std::vector<std::string>{"a@0", "b@0", "c@0"}));
    send(x, 0, "bang");
    EXPECT_EQ(taken(), std::vector<std::string>{"0: float 50"});
}

TEST_F(SetclockTest, UnsetTakesAClockOffTheNamedQueue)
{
    t_object *x = make("setclock", {sym("p")});
    t_clock *a = stamp_clock("a");
    setclock_delay(named("p"), a, 10);
    setclock_unset(named("p"), a);
    send(x, 0, "int", {lng(20)});
    EXPECT_TRUE(log_.empty());
    setclock_delay(named("p"), a, 10);  // set again, then moved to the scheduler
    setclock_fdelay(nullptr, a, 5);
    send(x, 0, "int", {lng(40)});
    EXPECT_TRUE(log_.empty());
    run_until(kSetclockStart + 5);
    EXPECT_EQ(log_, std::vector<std::string>{"a@5"});
}

TEST_F(SetclockTest, ExtModeRunsEveryQueuedClockOnAJump)
{
    ASSERT_NE(make("setclock", {sym("e"), sym("ext")}), nullptr);
    setclock_delay(named("e"), stamp_clock("a"), 1000);
    setclock_delay(named("e"), stamp_clock("b"), 2000);
    setclock_setexternaltime(400);  // within 500: the queue keeps its times
    run_until(kSetclockStart + 10);
    EXPECT_TRUE(log_.empty());
    setclock_setexternaltime(1000);  // a jump of 600
    run_until(kSetclockStart + 20);
    EXPECT_EQ(log_.size(), 2u);
}

TEST_F(SetclockTest, CreationErrors)
{
    t_object dummy{};
    gensym("kro")->s_thing = &dummy;
    struct Case {
        std::vector<t_atom> args;
        bool made;
        std::vector<std::string> console;
    };
    const Case cases[] = {
        {{lng(5)}, false, {"setclock: bad arguments"}},
        {{}, false, {"setclock: bad arguments"}},
        {{sym("q"), sym("x")}, true, {"setclock: no mode x"}},
        {{sym("kro")}, true, {"kro in use"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(make("setclock", c.args) != nullptr, c.made);
        EXPECT_EQ(console_texts(), c.console);
    }
    gensym("kro")->s_thing = nullptr;
}

TEST_F(SetclockTest, FreeingTheOwnerHandsTheNameOn)
{
    t_object *first = make("setclock", {sym("n")});
    t_object *second = make("setclock", {sym("n"), sym("add")});
    EXPECT_EQ(named("n"), first);
    send(second, 0, "int", {lng(30)});  // shadowing: acts on the owner
    EXPECT_EQ(setclock_fgettime(first), 30);
    drop(first);
    EXPECT_EQ(named("n"), second);
    send(second, 0, "int", {lng(5)});
    send(second, 0, "int", {lng(5)});
    EXPECT_EQ(setclock_fgettime(second), 10);  // add mode of its own
    drop(second);
    EXPECT_EQ(named("n"), nullptr);
}

// Other objects set clocks on a setclock by message: "delay" with an integer
// time in a word, as object_method passes it, "fdelay" with a double.
TEST_F(SetclockTest, DelayAndFdelayMessagesReadTheirTimes)
{
    t_object *x = make("setclock", {sym("q")});
    t_clock *a = stamp_clock("a");
    t_clock *b = stamp_clock("b");
    object_method(x, gensym("delay"), a, kro_word(50));
    auto fdelay = reinterpret_cast<void *(*)(void *, t_clock *, double)>(object_getmethod(x, gensym("fdelay")));
    ASSERT_NE(fdelay, nullptr);
    fdelay(x, b, 20.5);
    const struct {
        kro_int time;                  // the setclock's time sent in
        std::vector<std::string> ran;  // the clocks that have run by then
    } steps[] = {
        {19, {}},
        {20, {"b@0"}},
        {49, {"b@0"}},
        {50, {"b@0", "a@0"}},
    };
    for (const auto &step : steps) {
        send(x, 0, "int", {lng(step.time)});
        EXPECT_EQ(log_, step.ran) << "at " << step.time;
    }
}

// "dblclick" from code (a double click) and as a message to the box.
TEST_F(SetclockTest, DoubleClickListsTheQueue)
{
    t_object *x = make("setclock", {sym("d")});
    setclock_delay(named("d"), stamp_clock("a"), 50);
    const std::function<void()> senders[] = {
        [x] { object_method(x, gensym("dblclick")); },
        [x] { EXPECT_EQ(object_method_typed(x, gensym("dblclick"), 0, nullptr, nullptr), 0); },
    };
    for (const auto &send_dblclick : senders) {
        send_dblclick();
        std::vector<std::string> lines = console_texts();
        ASSERT_EQ(lines.size(), 2u) << (lines.empty() ? "" : lines[0]);
        EXPECT_EQ(lines[0], "setclock d at 0.0000:");
        EXPECT_TRUE(std::regex_match(lines[1], std::regex(" 0 time 50\\.0000 fun 0x[0-9a-f]+ owner .*"))) << lines[1];
    }
}

TEST_F(SetclockTest, IntervalAndClockMessages)
{
    t_object *master = make("setclock", {sym("m")});
    t_object *x = make("setclock", {sym("slave"), sym("mul"), flt(1)});
    send(x, 0, "clock", {sym("nosuch")});
    EXPECT_EQ(console_texts(), std::vector<std::string>{"nosuch not a setclock"});
    send(x, 0, "clock", {sym("m")});  // driven by m: stands still until m moves
    double before = setclock_fgettime(x);
    run_until(kSetclockStart + 50);
    EXPECT_LE(setclock_fgettime(x), before + 5);
    send(master, 0, "int", {lng(100)});
    EXPECT_GT(setclock_fgettime(x), before + 5);
    send(x, 0, "clock");  // back on the scheduler: it keeps ticking
    double now = setclock_fgettime(x);
    run_until(kSetclockStart + 100);
    EXPECT_NEAR(setclock_fgettime(x), now + 50, 6);
}

TEST_F(SetclockTest, TimeinHasNoBoxAndKeepsItsIntervalAboveFive)
{
    EXPECT_EQ(make("timein"), nullptr);
    EXPECT_EQ(console_texts(), std::vector<std::string>{"timein: No such object"});
    auto *x = static_cast<t_object *>(timein_new(0));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(timein_getinterval(x), 100);
    send(x, 2, "int", {lng(3)});
    EXPECT_EQ(timein_getinterval(x), 5);
    send(x, 0, "int", {lng(1)});
    run_until(kSetclockStart + 2);
    send(x, 0, "bits");
    freeobject(x);
    EXPECT_EQ(timeout_new(), nullptr);
    EXPECT_EQ(timecode_bitstoms(2400, 0), 1250);
    EXPECT_EQ(timecode_bitstoms(2400, 4), 0);
    EXPECT_EQ(console_texts(), std::vector<std::string>{});
}

}  // namespace
