// qelem_test.cpp - the low-priority queue: set, front, unset, the bounded run,
// the purge of an owner's elements, and the deferred calls built on it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/kroglobals.h"
#include "kernel/qelem_internal.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/objnew.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/classregistry.h"
#include "support/kernel_env.h"

namespace qelem_test {
namespace {

namespace {

// Elements that ran, in order (main thread).
std::vector<t_qelem *> g_ran;

// The argument is the element itself, because make_element stores it in q_arg.
void note_run(void *arg) { g_ran.push_back(static_cast<t_qelem *>(arg)); }

// What deferred calls made.
struct Call {
    t_object *target;
    t_symbol *s;
    // The values are copied out of the atoms, which belong to the caller or to the deferred record
    // and may be gone when a test looks.
    std::vector<kro_int> values;
    // Tells a call made at once on another thread from one that the queue made on the main thread.
    std::thread::id thread;
};
std::vector<Call> g_calls;

// A deferred function as a plug-in declares it.
void record_call(t_object *target, t_symbol *s, short ac, t_atom *av)
{
    Call call{target, s, {}, std::this_thread::get_id()};
    for (short i = 0; i < ac; i++)
        call.values.push_back(atom_getlong(av + i));
    g_calls.push_back(call);
}
// The queue functions take the untyped method type, so the real signature is cast away here and
// must match what the deferred call passes.
method record_fn() { return fn_cast<method>(&record_call); }

// A class whose objects are the targets of deferred calls.
t_class *target_class()
{
    static t_class *c = class_new("qelemtest_target", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    return c;
}

class QelemTest : public ::testing::Test {
protected:
    // Each test starts from an empty queue and normal level, since the queue and the interrupt
    // flag are globals shared with the other tests. The drain is limited to 100 runs so that an
    // element that keeps setting itself again cannot hang it.
    void SetUp() override
    {
        kro_test_kernel_init();
        defer_init();
        for (int i = 0; i < 100 && g_sched_qstub.q_next; i++)
            sched_dequeue();  // whatever earlier tests left
        g_ran.clear();
        g_calls.clear();
        g_timer_in_isr = 0;
    }

    void TearDown() override
    {
        // A test may end with elements still queued, as the throttle test does with its third one,
        // so they are freed here whatever their state.
        for (t_qelem *q : elements_)
            qelem_free(q);
        // The throttle test lowers this to 2, while the test with fifteen elements counts on 10.
        g_sched_qthrottle = 10;
        g_timer_in_isr = 0;
    }

    // An element whose function notes that it ran; freed after the test.
    t_qelem *make_element()
    {
        t_qelem *q = qelem_new(nullptr, fn_cast<method>(&note_run));
        // The argument can be set only now, because the element does not exist until qelem_new has
        // returned.
        q->q_arg = q;
        elements_.push_back(q);
        return q;
    }

    // The queue, head first; also checks that the tail is its last element.
    static std::vector<t_qelem *> queue()
    {
        std::vector<t_qelem *> order;
        // g_sched_qstub is a fixed entry in front of the queue, not an element, so the walk starts
        // at its q_next.
        for (t_qelem *q = g_sched_qstub.q_next; q; q = q->q_next)
            order.push_back(q);
        // With an empty queue the tail pointer must lead back to the stub. Checking it on each
        // call catches a set, front or unset that relinks the chain but forgets the tail.
        EXPECT_EQ(g_sched_lastq, order.empty() ? &g_sched_qstub : order.back());
        return order;
    }

    // Valid only while the record is pending: once the call has run, the record is freed and
    // d_qelem must not be read.
    static t_qelem *element_of(void *record) { return static_cast<t_qelem *>(static_cast<t_defer *>(record)->d_qelem); }

    std::vector<t_qelem *> elements_;
};

using Order = std::vector<t_qelem *>;

TEST_F(QelemTest, SettingTwiceQueuesOnceAndFrontMovesAnElementToTheHead)
{
    t_qelem *a = make_element(), *b = make_element(), *c = make_element();
    qelem_set(a);
    qelem_set(b);
    // Setting an element that is already queued changes nothing, not even its place, so a stays in
    // front of b.
    qelem_set(a);
    EXPECT_EQ(queue(), (Order{a, b}));
    // Unlike a second set, front does move a queued element: a, b becomes b, a. The next call
    // shows that it also queues one that was not in the list.
    qelem_front(b);
    EXPECT_EQ(queue(), (Order{b, a}));
    qelem_front(c);
    EXPECT_EQ(queue(), (Order{c, b, a}));
    qelem_unset(a);  // the tail goes back to its predecessor
    EXPECT_EQ(queue(), (Order{c, b}));
    qelem_idleset(a);
    EXPECT_EQ(queue(), (Order{c, b, a}));
    EXPECT_EQ(a->q_queued, 1);
    qelem_unset(b);
    // The second unset finds the element out of the queue and must leave the links of c and a
    // alone.
    qelem_unset(b);
    EXPECT_EQ(b->q_queued, 0);
    EXPECT_EQ(queue(), (Order{c, a}));
}

TEST_F(QelemTest, FrontOnAnEmptyQueueMakesTheElementTheTailToo)
{
    t_qelem *a = make_element(), *b = make_element();
    // If front did not update the tail here, the following set would append b after the stub
    // instead of after a.
    qelem_front(a);
    qelem_set(b);
    EXPECT_EQ(queue(), (Order{a, b}));
}

TEST_F(QelemTest, FifteenElementsNeedTwoRunsOfTenAndFive)
{
    Order all;
    for (int i = 0; i < 15; i++) {
        all.push_back(make_element());
        qelem_set(all.back());
    }
    sched_dequeue();
    // With the throttle at 10, the first run takes elements 0 to 9 in the order they were set, and
    // 15 - 10 = 5 wait for the second.
    EXPECT_EQ(g_ran, Order(all.begin(), all.begin() + 10));
    EXPECT_EQ(queue().size(), 5u);
    sched_dequeue();
    EXPECT_EQ(g_ran, all);
    EXPECT_TRUE(queue().empty());
}

// Sets the element given as its argument's partner and itself again.
struct Rearm {
    t_qelem *self;
    t_qelem *partner;
    int runs;
};
// The partner is set before the element itself, which fixes the order the test expects in the
// queue afterwards.
void rearm(void *arg)
{
    auto *r = static_cast<Rearm *>(arg);
    r->runs++;
    qelem_set(r->partner);
    qelem_set(r->self);
}

// A run stops at what was the tail when it began. The first run therefore calls rearm once and
// leaves partner and self queued; the second runs partner, then rearm again, and the two set by
// that call wait in turn. Without this limit the element would feed its own run until the throttle
// stopped it.
TEST_F(QelemTest, ElementsSetAtTheTailDuringARunWaitForTheNextRun)
{
    t_qelem *partner = make_element();
    // The element needs the address of r as its argument, so self stays null until the next line
    // has made it.
    Rearm r{nullptr, partner, 0};
    r.self = qelem_new(&r, fn_cast<method>(&rearm));
    elements_.push_back(r.self);
    qelem_set(r.self);
    sched_dequeue();
    EXPECT_EQ(r.runs, 1);
    EXPECT_TRUE(g_ran.empty());
    EXPECT_EQ(queue(), (Order{partner, r.self}));
    sched_dequeue();
    EXPECT_EQ(r.runs, 2);
    EXPECT_EQ(g_ran, (Order{partner}));
}

TEST_F(QelemTest, TheQueueThrottleBoundsARun)
{
    // Three are queued and two may run, so one is left over for TearDown to free.
    g_sched_qthrottle = 2;
    for (int i = 0; i < 3; i++)
        qelem_set(make_element());
    sched_dequeue();
    EXPECT_EQ(g_ran.size(), 2u);
}

// The owned elements sit at both ends with a foreign one between them, so the purge has to mend
// the head as well as the tail. It takes elements out without freeing them: q_queued is still read
// below, and TearDown frees them.
TEST_F(QelemTest, FreeingAnOwnerTakesItsElementsOutOfTheQueue)
{
    auto *owner = static_cast<t_object *>(object_alloc(target_class()));
    t_qelem *a = make_element(), *b = make_element(), *c = make_element();
    qelem_setowner(a, owner);
    qelem_setowner(c, owner);
    // The symbol carries the address of the function, so the two are compared as raw pointers.
    EXPECT_EQ(reinterpret_cast<void *>(gensym("qelem_setowner")->s_thing),
              reinterpret_cast<void *>(fn_cast<void (*)(void)>(&qelem_setowner)));
    qelem_set(a);
    qelem_set(b);
    qelem_set(c);
    freeobject(owner);
    EXPECT_EQ(queue(), (Order{b}));
    EXPECT_EQ(a->q_queued, 0);
    EXPECT_EQ(c->q_queued, 0);
}

//==============================================================================
// Deferred calls.

enum class Where { AtOnce, Head, Tail };

struct DeferCase {
    const char *name;
    void *(*variant)(void *, method, t_symbol *, int16_t, t_atom *);
    bool other_thread;
    // Whether g_timer_in_isr is set during the call, which is how the test imitates interrupt
    // level.
    bool interrupt;
    Where where;
};

TEST_F(QelemTest, EachDeferVariantCallsAtOnceOrQueuesAtTheHeadOrTheTail)
{
    // The table shows three rules. defer queues at the head when it is called off the main thread
    // and at interrupt level, and otherwise calls at once; defer_medium looks at the interrupt
    // level alone and queues at the tail; defer_low and defer_front queue even on the main thread
    // at normal level.
    const DeferCase cases[] = {
        {"defer, main thread", defer, false, false, Where::AtOnce},
        {"defer, main thread at interrupt level", defer, false, true, Where::AtOnce},
        {"defer, other thread", defer, true, false, Where::AtOnce},
        {"defer, other thread at interrupt level", defer, true, true, Where::Head},
        {"defer_low", defer_low, false, false, Where::Tail},
        {"defer_front", defer_front, false, false, Where::Head},
        {"defer_medium", defer_medium, false, false, Where::AtOnce},
        {"defer_medium at interrupt level", defer_medium, false, true, Where::Tail},
        {"defer_medium, other thread at interrupt level", defer_medium, true, true, Where::Tail},
    };
    auto *target = static_cast<t_object *>(object_alloc(target_class()));
    for (const DeferCase &k : cases) {
        SCOPED_TRACE(k.name);
        g_calls.clear();
        // An element already waiting makes head and tail distinguishable; in an empty queue both
        // would look the same.
        t_qelem *older = make_element();
        qelem_set(older);
        t_atom av[2];
        atom_setlong(av, 5);
        atom_setlong(av + 1, 6);
        void *record = nullptr;
        // Set before the thread starts and cleared after it has been joined, so the flag does not
        // change while the variant runs.
        g_timer_in_isr = k.interrupt ? 1 : 0;
        auto call = [&] { record = k.variant(target, record_fn(), gensym("hi"), 2, av); };
        if (k.other_thread)
            std::thread(call).join();
        else
            call();
        g_timer_in_isr = 0;
        atom_setlong(av, 99);  // a queued call has its own copy

        if (k.where == Where::AtOnce) {
            EXPECT_EQ(record, nullptr);
            EXPECT_EQ(queue(), (Order{older}));
            ASSERT_EQ(g_calls.size(), 1u);
            // A call made at once runs on the thread that asked for it, so the ids match exactly
            // when no other thread was used.
            EXPECT_EQ(g_calls[0].thread == std::this_thread::get_id(), !k.other_thread);
        } else {
            ASSERT_NE(record, nullptr);
            EXPECT_TRUE(g_calls.empty());
            Order expected = k.where == Where::Head ? Order{element_of(record), older} : Order{older, element_of(record)};
            EXPECT_EQ(queue(), expected);
            sched_dequeue();
            ASSERT_EQ(g_calls.size(), 1u);
            // The queue is run here on the main thread, so the call arrives there even when
            // another thread deferred it.
            EXPECT_EQ(g_calls[0].thread, std::this_thread::get_id());
            // A size of 0 shows that the record's block was released after the call.
            EXPECT_EQ(sysmem_ptrsize(record), 0);
        }
        EXPECT_EQ(g_calls[0].target, target);
        EXPECT_EQ(g_calls[0].s, gensym("hi"));
        EXPECT_EQ(g_calls[0].values, (std::vector<kro_int>{5, 6}));
        // After a call made at once, older is still queued and would upset the exact queue
        // expected by the next case. After a queue run it is already out and this does nothing.
        qelem_unset(older);
    }
    freeobject(target);
}

TEST_F(QelemTest, DeferWithNoFunctionQueuesARecordThatDoesNothingWhenItRuns)
{
    // With a function, defer on the main thread would call at once; with null it takes the queued
    // path and returns a record.
    void *record = defer(nullptr, nullptr, nullptr, 0, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(queue(), (Order{element_of(record)}));
    sched_dequeue();
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(sysmem_ptrsize(record), 0);
}

TEST_F(QelemTest, FreeingATargetFreesItsPendingDeferredCalls)
{
    auto *target = static_cast<t_object *>(object_alloc(target_class()));
    t_qelem *other = make_element();
    void *records[3];
    for (void *&r : records)
        r = defer_low(target, record_fn(), gensym("x"), 0, nullptr);
    qelem_set(other);
    // All three records go with their target, while the element without that owner keeps its
    // place.
    freeobject(target);
    EXPECT_EQ(queue(), (Order{other}));
    for (void *r : records)
        EXPECT_EQ(sysmem_ptrsize(r), 0);
    sched_dequeue();
    EXPECT_TRUE(g_calls.empty());
}

// The symbol "idlepriority" exempts a record from the purge, so both stay queued after one target
// is freed. When the queue runs, the record of the freed target is released without a call, and
// the other one reaches its object.
TEST_F(QelemTest, AnIdlePriorityCallOutlivesItsTargetButNeverReachesIt)
{
    auto *kept = static_cast<t_object *>(object_alloc(target_class()));
    auto *freed = static_cast<t_object *>(object_alloc(target_class()));
    void *to_kept = defer_low(kept, record_fn(), gensym("idlepriority"), 0, nullptr);
    void *to_freed = defer_low(freed, record_fn(), gensym("idlepriority"), 0, nullptr);
    freeobject(freed);
    EXPECT_EQ(queue(), (Order{element_of(to_kept), element_of(to_freed)}));
    sched_dequeue();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].target, kept);
    EXPECT_EQ(sysmem_ptrsize(to_freed), 0);
    freeobject(kept);
}

}  // namespace

}  // namespace
}  // namespace qelem_test
