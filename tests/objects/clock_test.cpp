// clock_test.cpp - clocks: queue order, setters, moving, unsetting, owners and
// purging, logical time, and the scheduled calls that ride on clocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kernel/qelem_internal.h"
#include "kernel/sched_internal.h"
#include "kernel/sched_records.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/clock.h"
#include "kro/kutils.h"
#include "kro/objnew.h"
#include "kro/qelem.h"
#include "kro/setclock.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/classregistry.h"
#include "support/kernel_env.h"
#include "kernel/clock_internal.h"

namespace clock_test {
namespace {

namespace {

// Checks clocks through three views: the global queue walked from g_sched_clkset, the fields of
// the clock itself, and g_calls, which record_call fills when a scheduled call fires. A clock
// belongs to the scheduler g_sched_current named when the clock was made, so tests set that
// pointer around make_clock and clear it again. Clocks from make_clock are freed in TearDown, and
// scheduled calls are fired by hand with clock_unset followed by clock_execute.
constexpr double kNow = 1000.0;  // the logical time every test starts at

void nothing(void *) {}
method nothing_fn() { return fn_cast<method>(&nothing); }

// What scheduled calls made.
struct Call {
    t_object *target;
    t_symbol *s;
    long ac;
    std::vector<kro_int> values;
};
std::vector<Call> g_calls;

// A scheduled function as a plug-in declares it.
void record_call(t_object *target, t_symbol *s, short ac, t_atom *av)
{
    Call call{target, s, ac, {}};
    // The atoms are copied out as integers during the call, because the record that holds them is
    // freed once the call has been made and the test compares the values afterwards.
    for (short i = 0; i < ac; i++)
        call.values.push_back(atom_getlong(av + i));
    g_calls.push_back(call);
}
method record_fn() { return fn_cast<method>(&record_call); }

// A class whose objects own clocks in the tests.
t_class *owner_class()
{
    // The static local makes the class once for the whole process, however many tests ask for it.
    static t_class *c = class_new("clocktest_owner", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    return c;
}

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        defer_init();
        // Relative setters count from this time, so it has to be fixed before a test sets a clock;
        // expected values are then written as kNow plus an offset.
        sched_time_set(kNow);
        // Drops console lines left by earlier work, so that a test which counts lines sees its
        // own.
        consolequeue_takelines();
        g_calls.clear();
    }

    void TearDown() override
    {
        // Some of these clocks may still be queued at the end of a test, so clock_free is relied
        // on to take them out of the queue as well.
        for (t_clock *c : clocks_)
            clock_free(c);
        sched_time_set(0);
        // A test that stops early could leave this pointing at a scheduler on its own stack, and
        // the next make_clock would then use it.
        g_sched_current = nullptr;
    }

    t_clock *make_clock()
    {
        // The clock has no argument and a function that does nothing, so these clocks are only
        // good for checking order and times.
        t_clock *c = clock_new(nullptr, nothing_fn());
        clocks_.push_back(c);
        return c;
    }

    // The global queue, head first, less clocks of other tests.
    std::vector<t_clock *> queued(const std::vector<t_clock *> &mine) const
    {
        // Clocks that are not in mine are skipped but the relative order of the rest is kept, so a
        // clock queued twice would also show up twice here.
        std::vector<t_clock *> order;
        for (t_clock *c = g_sched_clkset; c; c = c->c_next)
            if (std::find(mine.begin(), mine.end(), c) != mine.end())
                order.push_back(c);
        return order;
    }

    // The clock of the global queue whose argument is the record, or null.
    static t_clock *clock_of(void *record)
    {
        // A scheduled call's clock carries the record returned by the schedule function as its
        // argument, which is how a test gets from the record to the clock.
        for (t_clock *c = g_sched_clkset; c; c = c->c_next)
            if (c->c_arg == record)
                return c;
        return nullptr;
    }

    std::vector<t_clock *> clocks_;  // freed after each test
};

TEST_F(ClockTest, ClocksSetForOneTimeKeepTheirOrderAndAnEarlierClockSortsFirst)
{
    t_clock *a = make_clock(), *b = make_clock(), *c = make_clock(), *d = make_clock();
    clock_set(a, 100);
    clock_set(b, 100);
    clock_set(c, 100);
    // Set last but due at 99, so it must pass the three clocks due at 100 and become the head,
    // while a, b and c keep the order they were set in.
    clock_set(d, 99);
    EXPECT_EQ(queued({a, b, c, d}), (std::vector<t_clock *>{d, a, b, c}));
}

// The queue a model keeps beside the real one: a clock set for t goes after
// every clock due no later than t (equal times in the order they were set).
TEST_F(ClockTest, ClocksKeepTheModelsOrderThroughSettingMovingUnsettingAndFreeing)
{
    std::vector<std::pair<t_clock *, double>> model;  // queue order, head first
    std::vector<t_clock *> mine;
    for (int i = 0; i < 12; i++)
        mine.push_back(make_clock());
    // A fixed seed gives the same 2000 steps on each run, so a step number in a failure message
    // can be reached again.
    unsigned seed = 75;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        // The high bits are used because the low bits of this kind of generator repeat with a
        // short period.
        return (seed >> 16) % n;
    };
    auto take = [&model](t_clock *c) {
        // Erasing a clock that is not in the model changes nothing, just as unsetting an unqueued
        // clock must change nothing in the real queue.
        model.erase(std::remove_if(model.begin(), model.end(), [c](auto &e) { return e.first == c; }), model.end());
    };
    for (int step = 0; step < 2000; step++) {
        size_t k = next(unsigned(mine.size()));
        t_clock *c = mine[k];
        // Of eight equally likely values, 0 unsets, 1 frees and the other six set the clock, so
        // the queue stays well filled.
        switch (next(8)) {
        case 0:  // unset
            clock_unset(c);
            take(c);
            break;
        case 1: {  // freed (maybe the clock set last) and made again in its place
            take(c);
            clock_free(c);
            // The freed clock must leave clocks_ too, or TearDown would free it a second time;
            // make_clock then adds its replacement.
            clocks_.erase(std::find(clocks_.begin(), clocks_.end(), c));
            mine[k] = make_clock();
            break;
        }
        default: {  // set for one of a few times, so that many times are equal
            // The due time is 100, 110, 120 or 130. With twelve clocks sharing four times, ties
            // are frequent, and ties are where the order is easiest to get wrong.
            double t = 100 + 10 * next(4);
            clock_fset(c, t);
            // The old entry goes before the new place is looked up, because erasing from the
            // vector would make the iterator at invalid, and a clock set again for its old time
            // must move behind its equals.
            take(c);
            // Finds the first entry due strictly later. With due times 100, 110, 110, 130, a clock
            // set for 110 goes in just before 130, after both equal entries.
            auto at = std::find_if(model.begin(), model.end(), [t](auto &e) { return e.second > t; });
            model.insert(at, {c, t});
            break;
        }
        }
        std::vector<t_clock *> expected;
        for (auto &e : model)
            expected.push_back(e.first);
        // Compared after each step, so a failure names the operation that first broke the order;
        // ASSERT stops there because later steps would differ as well.
        ASSERT_EQ(queued(mine), expected) << "step " << step;
    }
}

TEST_F(ClockTest, AClockOfAPrivateSchedulerNeverJoinsTheGlobalQueueAfterTheClockSetLast)
{
    t_scheduler own{};
    // Only the first clock is made while own is current; the setters later run with no current
    // scheduler, so each clock must remember its own.
    g_sched_current = &own;
    t_clock *priv = make_clock();
    g_sched_current = nullptr;
    t_clock *global = make_clock();
    clock_fset(global, 100);
    clock_fset(priv, 200);  // later than the global clock set last, in another queue
    EXPECT_EQ(own.s_head, priv);
    EXPECT_EQ(priv->c_next, nullptr);
    EXPECT_EQ(queued({global, priv}), (std::vector<t_clock *>{global}));
    clock_fset(global, 300);  // and the other way round
    EXPECT_EQ(own.s_head, priv);
    EXPECT_EQ(queued({global, priv}), (std::vector<t_clock *>{global}));
    // Taken out while own still exists, since own leaves scope before TearDown frees the clock.
    clock_unset(priv);
}

// One setter with the times it must produce: due is what the queue sorts by (c_time), and nominal
// is the time without the extra offset (c_nominal).
struct SetterCase {
    const char *name;
    std::function<void(t_clock *)> set;
    double due;
    double nominal;
};

TEST_F(ClockTest, EachSetterSortsTheClockAtItsDueTimeAndKeepsItsNominalTime)
{
    // The two times differ only for the setters with a second offset: clock_fset2 with 300 and 7
    // is due at 307 but nominal at 300, and clock_fdelay2 with 10 and 5 is due at 1015 but nominal
    // at 1010. A negative delay counts as zero, so -20 gives 1000 and not 980.
    const SetterCase cases[] = {
        {"clock_set", [](t_clock *x) { clock_set(x, 250); }, 250, 250},
        {"clock_fset", [](t_clock *x) { clock_fset(x, 250.5); }, 250.5, 250.5},
        {"clock_fset2", [](t_clock *x) { clock_fset2(x, 300, 7); }, 307, 300},
        {"clock_delay", [](t_clock *x) { clock_delay(x, 20); }, kNow + 20, kNow + 20},
        {"clock_delay negative", [](t_clock *x) { clock_delay(x, -20); }, kNow, kNow},
        {"clock_fdelay", [](t_clock *x) { clock_fdelay(x, 2.5); }, kNow + 2.5, kNow + 2.5},
        {"clock_fdelay2", [](t_clock *x) { clock_fdelay2(x, 10, 5); }, kNow + 15, kNow + 10},
        {"clock_xdelay", [](t_clock *x) { clock_xdelay(x, -20); }, kNow, kNow},
        {"clock_xset", [](t_clock *x) { clock_xset(x, 40); }, 40, 40},
        {"setclock_fdelay without named clock", [](t_clock *x) { setclock_fdelay(nullptr, x, 4); }, kNow + 4,
         kNow + 4},
    };
    for (const SetterCase &k : cases) {
        SCOPED_TRACE(k.name);
        t_clock *x = make_clock();
        k.set(x);
        // A queued clock has state 0 and an unset one -1.
        EXPECT_EQ(x->c_state, 0);
        EXPECT_DOUBLE_EQ(x->c_time, k.due);
        EXPECT_DOUBLE_EQ(x->c_nominal, k.nominal);
        EXPECT_EQ(queued({x}).size(), 1u);
        clock_unset(x);
    }
}

TEST_F(ClockTest, SettingAQueuedClockAgainMovesItAndNeverQueuesItTwice)
{
    t_clock *a = make_clock(), *b = make_clock();
    clock_set(a, 500);
    clock_set(b, 200);
    // Moves a from behind b to in front of it, from 500 to 100; the next set, for 300, moves it
    // back behind b at 200.
    clock_set(a, 100);
    EXPECT_EQ(queued({a, b}), (std::vector<t_clock *>{a, b}));
    clock_set(a, 300);
    EXPECT_EQ(queued({a, b}), (std::vector<t_clock *>{b, a}));
}

TEST_F(ClockTest, UnsettingTakesAClockOutAndUnsettingItAgainChangesNothing)
{
    t_clock *a = make_clock(), *b = make_clock();
    clock_set(a, 10);
    clock_set(b, 20);
    clock_unset(a);
    EXPECT_EQ(a->c_state, -1);
    EXPECT_EQ(queued({a, b}), (std::vector<t_clock *>{b}));
    // Both further calls meet a clock that is already out of the queue, and must leave its state
    // and b's place alone.
    clock_xunset(a);
    setclock_unset(nullptr, a);
    EXPECT_EQ(a->c_state, -1);
    EXPECT_EQ(queued({a, b}), (std::vector<t_clock *>{b}));
    setclock_unset(nullptr, b);  // a clock on the scheduler: the scheduler's unset
    EXPECT_TRUE(queued({a, b}).empty());
}

TEST_F(ClockTest, FreeingAnOwnerRemovesItsClocksAndFreesItsScheduledCalls)
{
    auto *owner = static_cast<t_object *>(object_alloc(owner_class()));
    t_clock *owned = make_clock(), *other = make_clock();
    clock_setowner(owned, owner);
    // Giving a clock an owner also marks the owner with the purge flag.
    EXPECT_EQ(sched_purge_get(owner), CLASS_FLAG_PURGE);
    clock_set(owned, 50);
    clock_set(other, 60);
    // The call and the deferred call get the owner as their target, which makes their clocks owned
    // as well, so freeing the owner must find them without being told about them.
    void *call = schedule_delay(owner, record_fn(), 70, nullptr, 0, nullptr);
    void *deferred = schedule_fdefer(owner, record_fn(), 80, nullptr, 0, nullptr);
    ASSERT_NE(clock_of(call), nullptr);
    ASSERT_NE(clock_of(deferred), nullptr);

    freeobject(owner);

    // The clock of make_clock is only unqueued, not freed, since TearDown still frees it; the
    // clocks of the scheduled calls go together with their records.
    EXPECT_EQ(queued({owned, other}), (std::vector<t_clock *>{other}));
    EXPECT_EQ(clock_of(call), nullptr);
    EXPECT_EQ(clock_of(deferred), nullptr);
    EXPECT_EQ(sysmem_ptrsize(call), 0);  // the records are freed blocks now
    EXPECT_EQ(sysmem_ptrsize(deferred), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(ClockTest, TheOwnerFunctionIsReachedThroughItsSymbol)
{
    make_clock();
    EXPECT_EQ(reinterpret_cast<void *>(gensym("clock_setowner")->s_thing),
              reinterpret_cast<void *>(fn_cast<void (*)(void)>(&clock_setowner)));
}

TEST_F(ClockTest, ThePurgeFlagIsRefusedForWhatIsNotAnObject)
{
    // Zeroed memory that never went through object_alloc, so it has no valid object header.
    t_object fake{};
    // Null is passed over in silence, while a pointer to something that is not an object posts a
    // line for the set and another for the get.
    sched_purge_set(nullptr);
    EXPECT_EQ(sched_purge_get(nullptr), 0);
    EXPECT_TRUE(consolequeue_takelines().empty());

    sched_purge_set(&fake);
    EXPECT_EQ(sched_purge_get(&fake), 0);
    std::vector<t_console_line> lines = consolequeue_takelines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "trying to set purgebit on non object");
    EXPECT_EQ(lines[1].text, "trying to get purgebit on non object");
    EXPECT_EQ(lines[1].kind, 1);
}

TEST_F(ClockTest, LogicalTimeIsTheCurrentPrivateSchedulersElseTheGlobalTime)
{
    sched_time_set(1234.75);
    EXPECT_DOUBLE_EQ(kro_clock_gettime(), 1234.75);
    double t = 0;
    clock_getftime(&t);
    EXPECT_DOUBLE_EQ(t, 1234.75);
    // The integer forms drop the fraction, so 1234.75 reads as 1234.
    EXPECT_EQ(gettime(), 1234);
    EXPECT_EQ(getschedtime(), 1234);

    t_scheduler own{};
    own.s_time = 42;
    g_sched_current = &own;
    EXPECT_DOUBLE_EQ(kro_clock_gettime(), 42);
    t_clock *x = make_clock();  // belongs to the private scheduler
    g_sched_current = nullptr;
    clock_delay(x, 5);          // counted from its own scheduler's time
    EXPECT_EQ(own.s_head, x);
    // 42 + 5 = 47, although the global time is 1234.75 and no private scheduler is current at the
    // moment of the call.
    EXPECT_DOUBLE_EQ(x->c_time, 47);
    EXPECT_TRUE(queued({x}).empty());
    clock_unset(x);
    EXPECT_EQ(own.s_head, nullptr);
}

// One schedule function and the time its clock must be due; schedule_it returns the record that
// clock_of looks up.
struct ScheduleCase {
    const char *name;
    std::function<void *(t_object *, t_atom *)> schedule_it;
    double due;
};

TEST_F(ClockTest, ScheduledCallsSortAtTheirTimeAndMakeTheCallWithTheirAtomsWhenTheirClockFires)
{
    // A time in the past is raised to the current time: 1000 - 50 = 950 is queued for 1000, and a
    // delay of -5 is treated the same way.
    const ScheduleCase cases[] = {
        {"schedule 50 ms in the past",
         [](t_object *o, t_atom *av) { return schedule(o, record_fn(), kro_int(kNow) - 50, gensym("go"), 2, av); }, kNow},
        {"schedulef",
         [](t_object *o, t_atom *av) { return schedulef(o, record_fn(), kNow + 12.5, gensym("go"), 2, av); },
         kNow + 12.5},
        {"schedule_delay -5",
         [](t_object *o, t_atom *av) { return schedule_delay(o, record_fn(), -5, gensym("go"), 2, av); }, kNow},
        {"schedule_fdelay",
         [](t_object *o, t_atom *av) { return schedule_fdelay(o, record_fn(), 3, gensym("go"), 2, av); }, kNow + 3},
        {"schedule_defer",
         [](t_object *o, t_atom *av) { return schedule_defer(o, record_fn(), 7, gensym("go"), 2, av); }, kNow + 7},
    };
    auto *target = static_cast<t_object *>(object_alloc(owner_class()));
    for (const ScheduleCase &k : cases) {
        SCOPED_TRACE(k.name);
        g_calls.clear();
        t_atom av[2];
        atom_setlong(av, 3);
        atom_setlong(av + 1, 4);
        void *record = k.schedule_it(target, av);
        atom_setlong(av, 99);  // the call has its own copy
        t_clock *c = clock_of(record);
        ASSERT_NE(c, nullptr);
        EXPECT_DOUBLE_EQ(c->c_time, k.due);
        EXPECT_EQ(c->c_owner, target);

        // The clock has to leave the queue before it is executed, because executing it frees the
        // record that c_arg points to.
        clock_unset(c);  // as the scheduler takes a due clock
        clock_execute(c);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].target, target);
        EXPECT_EQ(g_calls[0].s, gensym("go"));
        EXPECT_EQ(g_calls[0].values, (std::vector<kro_int>{3, 4}));
        // A size of 0 shows that the record was freed once its call had been made, so the caller
        // must not free it.
        EXPECT_EQ(sysmem_ptrsize(record), 0);
    }
    freeobject(target);
}

}  // namespace

}  // namespace
}  // namespace clock_test
