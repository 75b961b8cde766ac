// core_services_test.cpp - portable services on the Windows core: the
// 1904-based seconds of dates and the parallel workers' count and run (the
// "kro" object's report of the modifier keys is the shell's on Windows:
// tests/app/win/portenforce_test.cpp).
#include <gtest/gtest.h>

#include <atomic>

#include "kro/objnew.h"
#include "kro/sysparallel.h"
#include "kro/systimer.h"

namespace {

TEST(WinCoreServices, DatesCountSecondsFrom1904AndComeBack)
{
    struct Case {
        t_datetime date;
        uint32_t seconds;
    } cases[] = {{{1904, 1, 1, 0, 0, 0, 0}, 0u}, {{1970, 1, 1, 0, 0, 0, 0}, 2082844800u},
                 {{2024, 2, 29, 23, 59, 59, 0}, 3792095999u}};
    for (const Case &c : cases) {
        EXPECT_EQ(systime_datetoseconds(&c.date), c.seconds) << c.date.year;
        t_datetime back = {};
        systime_secondstodate(c.seconds, &back);
        EXPECT_EQ(back.year, c.date.year);
        EXPECT_EQ(back.month, c.date.month);
        EXPECT_EQ(back.day, c.date.day);
        EXPECT_EQ(back.second, c.date.second);
    }
}

std::atomic<int> s_ran{0};
void count_worker(t_sysparallel_worker *) { s_ran++; }

TEST(WinCoreServices, WorkersAreTheProcessorCountOrAtMostSixtyFourAndAllRun)
{
    kro_int processors = sysparallel_processorcount();
    EXPECT_GE(processors, 1);
    struct Case {
        kro_int asked, made;
    } cases[] = {{0, processors}, {-3, processors}, {100, 64}, {5, 5}};
    for (const Case &c : cases) {
        t_sysparallel_task *t = sysparallel_task_new(nullptr, kro_native::as_method(count_worker), c.asked);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->workercount, c.made) << c.asked;
        s_ran = 0;
        EXPECT_EQ(sysparallel_task_execute(t), 0);
        EXPECT_EQ(s_ran.load(), c.made) << c.asked;
        object_free(t);
    }
}

}  // namespace
