// sysqelem_test.cpp - the paced system queue: pacing by the flush interval,
// at most ten elements per run, set and unset, and the deferred calls that go
// through it. The real clock is injected, so no test waits.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/systimer_internal.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/sysqelem.h"
#include "obex/classregistry.h"
#include "support/kernel_env.h"
#include "kernel/qelem_internal.h"
#include "obex/sysqelem_internal.h"

namespace sysqelem_test {
namespace {

namespace {

double g_now = 0;  // the injected real clock (ms)
double injected_clock() { return g_now; }

std::vector<void *> g_ran;  // arguments of the elements that ran, in order

void note_run(void *arg, t_sysqelem *element) { g_ran.push_back(arg); }

// Frees its own element while it runs.
void free_self(void *arg, t_sysqelem *element)
{
    g_ran.push_back(arg);
    freeobject(reinterpret_cast<t_object *>(element));
}

// Sets its own element again while it runs.
void set_self(void *arg, t_sysqelem *element)
{
    g_ran.push_back(arg);
    sysqelem_set(element);
}

int g_deferred_calls = 0;
void deferred(t_object *target, t_symbol *s, short ac, t_atom *av) { g_deferred_calls++; }

t_class *target_class()
{
    static t_class *c = class_new("sysqelemtest_target", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    return c;
}

class SysqelemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        sysqelem_initclass();
        defer_init();
        systimer_setclocksource(injected_clock);
        g_now += 10000;  // well past any earlier run
        for (int i = 0; i < 100; i++, g_now += 100)
            sysqelem_dequeue();  // whatever earlier tests left
        g_now += 100;
        g_ran.clear();
        g_deferred_calls = 0;
    }

    void TearDown() override
    {
        for (t_sysqelem *x : elements_)
            freeobject(reinterpret_cast<t_object *>(x));
        systimer_setclocksource(nullptr);
    }

    // An element made by name, as the kernel makes them; freed after the test.
    t_sysqelem *make_element(void (*fn)(void *, t_sysqelem *), void *arg)
    {
        auto *x = static_cast<t_sysqelem *>(
            object_new(_common_symbols->s_nobox, _common_symbols->s_sysqelem, arg, fn, 0, 0));
        EXPECT_NE(x, nullptr);
        elements_.push_back(x);
        return x;
    }

    std::vector<t_sysqelem *> elements_;
};

TEST_F(SysqelemTest, TwentyFiveElementsNeedThreeRunsAtLeastAFlushIntervalApart)
{
    std::vector<void *> args;
    for (intptr_t i = 0; i < 25; i++) {
        args.push_back(reinterpret_cast<void *>(i + 1));
        sysqelem_set(make_element(note_run, args.back()));
    }
    const struct {
        double advance;  // ms since the previous tick
        size_t ran;      // elements run so far
    } ticks[] = {
        {0, 10},       // a run: the interval since the last one is long over
        {10, 10},      // too early
        {23.3, 10},    // 33.3 ms after the last run: still not more than the interval
        {0.1, 20},     // 33.4 ms: the second run
        {33.4, 25},    // the third run takes the last five
        {40, 25},      // nothing left
    };
    for (const auto &tick : ticks) {
        g_now += tick.advance;
        sysqelem_dequeue();
        EXPECT_EQ(g_ran.size(), tick.ran) << "at " << g_now;
    }
    EXPECT_EQ(g_ran, args);  // in the order they were set
}

TEST_F(SysqelemTest, AnElementSetTwiceBetweenRunsRunsOnce)
{
    t_sysqelem *x = make_element(note_run, nullptr);
    sysqelem_set(x);
    object_method(x, _common_symbols->s_set);
    sysqelem_dequeue();
    EXPECT_EQ(g_ran.size(), 1u);
}

TEST_F(SysqelemTest, UnsetTakesAnElementOutAndAnUnqueuedElementAnswersMinusOne)
{
    t_sysqelem *a = make_element(note_run, nullptr), *b = make_element(note_run, nullptr);
    EXPECT_EQ(sysqelem_unset(a), -1);
    sysqelem_set(a);
    sysqelem_set(b);
    EXPECT_EQ(sysqelem_unset(a), 0);
    EXPECT_EQ(sysqelem_unset(a), -1);
    sysqelem_dequeue();
    EXPECT_EQ(g_ran.size(), 1u);
    EXPECT_EQ(sysqelem_unset(b), -1);
}

TEST_F(SysqelemTest, ElementsThatFreeOrSetThemselvesLeaveTheQueueConsistent)
{
    auto *freeing = static_cast<t_sysqelem *>(
        object_new(_common_symbols->s_nobox, _common_symbols->s_sysqelem, 1, free_self, 0, 0));
    t_sysqelem *again = make_element(set_self, reinterpret_cast<void *>(2));
    t_sysqelem *last = make_element(note_run, reinterpret_cast<void *>(3));
    sysqelem_set(freeing);
    sysqelem_set(again);
    sysqelem_set(last);
    sysqelem_dequeue();
    EXPECT_EQ(g_ran, (std::vector<void *>{reinterpret_cast<void *>(1), reinterpret_cast<void *>(2),
                                          reinterpret_cast<void *>(3)}));
    g_now += 100;
    sysqelem_dequeue();  // the element that set itself runs again, alone
    EXPECT_EQ(g_ran.size(), 4u);
    EXPECT_EQ(g_ran.back(), reinterpret_cast<void *>(2));
}

TEST_F(SysqelemTest, APacedDeferredCallRunsInTheQueueAndNeverReachesAFreedTarget)
{
    auto *kept = static_cast<t_object *>(object_alloc(target_class()));
    auto *freed = static_cast<t_object *>(object_alloc(target_class()));
    void *to_kept = defer_sys_low(kept, fn_cast<method>(&deferred), nullptr, 0, nullptr);
    void *to_freed = defer_sys_low(freed, fn_cast<method>(&deferred), nullptr, 0, nullptr);
    ASSERT_NE(to_kept, nullptr);
    ASSERT_NE(to_freed, nullptr);
    EXPECT_EQ(g_deferred_calls, 0);
    freeobject(freed);
    sysqelem_dequeue();
    EXPECT_EQ(g_deferred_calls, 1);
    EXPECT_EQ(sysmem_ptrsize(to_kept), 0);
    EXPECT_EQ(sysmem_ptrsize(to_freed), 0);
    freeobject(kept);
}

}  // namespace

}  // namespace
}  // namespace sysqelem_test
