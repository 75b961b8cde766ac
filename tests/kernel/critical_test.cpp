// critical_test.cpp - critical regions: the null and -1 regions, the
// per-thread log, and the diagnostic counters.
#include "kro/critical.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "kernel/consolequeue.h"
#include "kernel/kroglobals.h"
#include "kro/systhread.h"
#include "platform/systhread_internal.h"
#include "kernel/critical_internal.h"

namespace critical_test {
namespace {

namespace {

// Sets overdrive for one test and puts the old value back.
class Overdrive {
public:
    // exchange sets the new value and returns the old one in a single atomic step. The destructor
    // restores it even when a failed ASSERT leaves the test early.
    explicit Overdrive(kro_int on) : old_(kro_preempt.exchange(on)) {}
    ~Overdrive() { kro_preempt.store(old_); }

private:
    kro_int old_;  // the value before the test
};

// Whether another thread finds the region free (it takes and leaves it).
bool free_for_another_thread(t_critical region)
{
    // Starts as a failure, so only a tryenter that really returned 0 reports the region free.
    int16_t result = -1;
    // The try needs a thread of its own, because regions are recursive and the holder's own try
    // would succeed. The join comes before result is read, so the reference captured by the lambda
    // stays valid and the value is final.
    std::thread([&] {
        result = critical_tryenter(region);
        if (result == 0)
            critical_exit(region);
    }).join();
    return result == 0;
}

}  // namespace

TEST(Critical, NullRegionFollowsOverdriveAndMinusOneAlwaysLocksTheTimerRegion)
{
    struct Case {
        t_critical region;
        kro_int overdrive;
        bool locks_timer_region;
    };
    const Case cases[] = {
        {nullptr, 0, false},
        {nullptr, 1, true},
        {CRITICAL_TIMER, 0, true},
        {CRITICAL_TIMER, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("region " + std::to_string(intptr_t(c.region)) + ", overdrive " +
                     std::to_string(c.overdrive));
        Overdrive od(c.overdrive);
        critical_enter(c.region);
        // The probe is the timer region itself, not c.region: the null region is no lock of its
        // own, but stands for the timer region while overdrive is on and for nothing while it is
        // off.
        EXPECT_EQ(free_for_another_thread(g_timer_critical), !c.locks_timer_region);
        critical_exit(c.region);
        EXPECT_TRUE(free_for_another_thread(g_timer_critical));

        // An ASSERT, because the exit below may only follow an enter that worked. tryenter has to
        // choose its region by the same rule as enter.
        ASSERT_EQ(critical_tryenter(c.region), 0);
        EXPECT_EQ(free_for_another_thread(g_timer_critical), !c.locks_timer_region);
        critical_exit(c.region);
    }
}

TEST(Critical, TryenterOfAHeldRegionReturnsTheBusyCode)
{
    critical_enter(g_clock_critical);
    int16_t result = 0;
    std::thread([&] { result = critical_tryenter(g_clock_critical); }).join();
    critical_exit(g_clock_critical);
    // Only a value other than 0 is required; which one is left open.
    EXPECT_NE(result, 0);
    EXPECT_TRUE(free_for_another_thread(g_clock_critical));
}

TEST(Critical, ExitOfTheNullRegionLeavesWhatItsEnterTookWhenOverdriveChanged)
{
    {
        Overdrive od(1);
        critical_enter(nullptr);
        // Overdrive goes off between enter and exit. An exit that looked at the present value
        // would find nothing to leave, and the timer region would stay locked.
        kro_preempt.store(0);
        critical_exit(nullptr);
        EXPECT_TRUE(free_for_another_thread(g_timer_critical));
    }
    {
        Overdrive od(0);
        critical_enter(g_timer_critical);
        // The reverse case: with overdrive off this enter takes nothing. When overdrive goes on,
        // the matching exit must not give up the timer region that the line above took by name.
        critical_enter(nullptr);
        kro_preempt.store(1);
        critical_exit(nullptr);
        EXPECT_FALSE(free_for_another_thread(g_timer_critical));
        critical_exit(g_timer_critical);
        EXPECT_TRUE(free_for_another_thread(g_timer_critical));
    }
}

TEST(Critical, RegionsAreRecursiveOnTheirThread)
{
    t_critical r = nullptr;
    ASSERT_EQ(critical_new(&r), 0);
    critical_enter(r);
    EXPECT_EQ(critical_tryenter(r), 0);
    // Two entries need two exits, so after this one the region is still held.
    critical_exit(r);
    EXPECT_FALSE(free_for_another_thread(r));
    critical_exit(r);
    EXPECT_TRUE(free_for_another_thread(r));
    critical_free(r);
}

TEST(Critical, NewAndFreeRefuseNullAndReportAFailedAllocation)
{
    EXPECT_EQ(critical_new(nullptr), 0);
    t_critical r = nullptr;
    // Makes the next allocation fail. critical_new must then report -1 and leave r null.
    systhread_failallocs(1);
    EXPECT_EQ(critical_new(&r), -1);
    EXPECT_EQ(r, nullptr);
    // Neither null nor -1 is a region to be freed; the test passes if both calls return.
    critical_free(nullptr);
    critical_free(CRITICAL_TIMER);
}

TEST(Critical, ReleaseAboveGivesBackOnlyTheRegionsEnteredAfterTheMark)
{
    t_critical inner = nullptr;
    ASSERT_EQ(critical_new(&inner), 0);
    critical_enter(g_clock_critical);
    // The mark is taken while the clock region is held, so that entry lies below it.
    kro_int mark = critical_helddepth();
    critical_enter(inner);
    critical_enter(inner);
    // Each entry counts, also a repeated one of the same region.
    EXPECT_EQ(critical_helddepth(), mark + 2);
    critical_releaseabove(mark);
    EXPECT_EQ(critical_helddepth(), mark);
    // Another thread can get in only if both entries of inner were given back.
    EXPECT_TRUE(free_for_another_thread(inner));
    EXPECT_FALSE(free_for_another_thread(g_clock_critical));
    critical_exit(g_clock_critical);
    critical_free(inner);
}

TEST(Critical, PrintShowsTheEventLevelCountsApartFromInterruptLevel)
{
    // Reads the four counters from the two lines that critical_print posts.
    auto printed = [] {
        // Removes older lines, so that what is taken next comes from critical_print alone.
        consolequeue_takelines();
        critical_print();
        std::vector<t_console_line> lines = consolequeue_takelines();
        // A counter that could not be read keeps -1.
        std::vector<long> counts(4, -1);
        EXPECT_EQ(lines.size(), 2u);
        if (lines.size() == 2) {
            EXPECT_EQ(sscanf(lines[0].text.c_str(), "i-ent %ld i-ex %ld", &counts[0], &counts[1]), 2);
            EXPECT_EQ(sscanf(lines[1].text.c_str(), "e-ent %ld e-ex %ld", &counts[2], &counts[3]), 2);
        }
        return counts;
    };
    // The counters may already hold values from earlier use, so the test compares differences: two
    // enters and one exit add 2 and 1 to the event counts and leave the interrupt counts alone.
    std::vector<long> before = printed();
    critical_debug_enter();
    critical_debug_enter();
    critical_debug_exit();
    std::vector<long> after = printed();
    EXPECT_EQ(after, (std::vector<long>{before[0], before[1], before[2] + 2, before[3] + 1}));
}

}  // namespace
}  // namespace critical_test
