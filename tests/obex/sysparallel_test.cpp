// sysparallel_test.cpp - parallel tasks: worker counts, every worker run once
// per execution, the caller's own worker, reuse of pool threads, benchmark
// times and the serialising of runs on one pool.
#include "kro/sysparallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "obex/sysparallel_internal.h"

namespace sysparallel_test {
namespace {

namespace {

// Runs tasks whose workers add to one shared counter per worker id, then compares the counters
// with the number of runs expected. A task is made with a worker method and a worker count, may
// have its priority or benchmark flag set, is executed, and is freed by the test. The tests count
// on execution returning only when the workers are done, since they read counters and times right
// after it.
std::atomic<int> g_runs[SYSPARALLEL_MAX_WORKERS];  // runs per worker id

// Workers may run on different threads, so the counters are atomic.
void count_run(t_sysparallel_worker *w) { g_runs[w->id]++; }

method counter() { return kro_native::as_method(count_run); }

class SysparallelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        // The counters outlive a test, so each test starts them from zero again.
        for (auto &r : g_runs)
            r = 0;
    }
};

TEST_F(SysparallelTest, CountsAreLimitedTo64AndZeroMeansTheProcessorCount)
{
    struct Case {
        kro_int asked, made;
    };
    for (Case c : {Case{100, 64}, Case{0, sysparallel_processorcount()}, Case{-3, sysparallel_processorcount()},
                   Case{5, 5}}) {
        t_sysparallel_task *t = sysparallel_task_new(nullptr, counter(), c.asked);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->workercount, c.made) << c.asked;
        object_free(t);
    }
    EXPECT_EQ(sysparallel_task_new(nullptr, nullptr, 4), nullptr);
}

TEST_F(SysparallelTest, EveryWorkerRunsOnceAndASecondRunReusesThePoolThreads)
{
    // The 100 asked for become 64 workers, one for each counter.
    t_sysparallel_task *t = sysparallel_task_new(nullptr, counter(), 100);
    ASSERT_EQ(sysparallel_task_execute(t), 0);
    for (int id = 0; id < SYSPARALLEL_MAX_WORKERS; id++)
        EXPECT_EQ(g_runs[id], 1) << id;
    kro_int threads = sysparallel_threadcount();
    // One of the 64 workers runs on the calling thread, which leaves 63 for the pool. There may be
    // more threads when other tests have run first.
    EXPECT_GE(threads, 63);
    sysparallel_task_execute(t);
    EXPECT_EQ(sysparallel_threadcount(), threads);
    EXPECT_EQ(g_runs[63], 2);
    object_free(t);
}

// A plain variable is enough: a single worker writes it, and it is read after the run has
// returned.
std::thread::id g_ran_on;
void note_thread(t_sysparallel_worker *) { g_ran_on = std::this_thread::get_id(); }

TEST_F(SysparallelTest, OneWorkerRunsOnTheCallerAndStartsNoThread)
{
    t_sysparallel_task *t = sysparallel_task_new(nullptr, kro_native::as_method(note_thread), 1);
    t->priority = SYSPARALLEL_PRIORITY_MEDIUM;  // a pool no other test has used
    kro_int threads = sysparallel_threadcount();
    sysparallel_task_execute(t);
    EXPECT_EQ(g_ran_on, std::this_thread::get_id());
    EXPECT_EQ(sysparallel_threadcount(), threads);
    object_free(t);
}

TEST_F(SysparallelTest, TimesAreTakenOnlyWithBenchmarkOn)
{
    t_sysparallel_task *t = sysparallel_task_new(nullptr, counter(), 3);
    sysparallel_task_execute(t);
    EXPECT_EQ(t->begintime, 0);
    EXPECT_EQ(t->endtime, 0);
    for (kro_int i = 0; i < 3; i++)
        EXPECT_EQ(t->workers[i]->begintime + t->workers[i]->endtime, 0);
    t->benchmark = 1;
    sysparallel_task_execute(t);
    EXPECT_GT(t->endtime, 0);
    EXPECT_GE(t->endtime, t->begintime);
    // The times read through their attributes as the doubles they are.
    for (const char *name : {"begintime", "endtime"}) {
        t_object *attr = object_attr_get(t, gensym(name));
        ASSERT_NE(attr, nullptr) << name;
        EXPECT_EQ(object_method(attr, gensym("gettype")), gensym("float64")) << name;
    }
    EXPECT_FLOAT_EQ(object_attr_getfloat(t, gensym("endtime")), float(t->endtime));
    object_free(t);
}

TEST_F(SysparallelTest, RunsFromTwoThreadsOnOnePoolTakeTurns)
{
    // Both tasks use the same counters, and 50 runs of each must add up to 100 for every id. A
    // lost or doubled worker would show in the sum.
    t_sysparallel_task *a = sysparallel_task_new(nullptr, counter(), 8);
    t_sysparallel_task *b = sysparallel_task_new(nullptr, counter(), 8);
    std::thread other([b] {
        for (int i = 0; i < 50; i++)
            sysparallel_task_execute(b);
    });
    for (int i = 0; i < 50; i++)
        sysparallel_task_execute(a);
    // The counters are final only when the second thread has finished, and both tasks must outlive
    // their runs.
    other.join();
    for (int id = 0; id < 8; id++)
        EXPECT_EQ(g_runs[id], 100) << id;
    object_free(a);
    object_free(b);
}

TEST_F(SysparallelTest, AHighPriorityRunGivesItsThreadsTheCallersPolicy)
{
    // The result is dropped, so that texts posted earlier do not count in the comparison below.
    kro_test::console_texts();
    t_sysparallel_task *t = sysparallel_task_new(nullptr, counter(), 3);
    t->priority = SYSPARALLEL_PRIORITY_HIGH;
    sysparallel_task_execute(t);
    EXPECT_EQ(g_runs[0] + g_runs[1] + g_runs[2], 3);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});  // an ordinary policy is always granted
    object_free(t);
}

}  // namespace

}  // namespace
}  // namespace sysparallel_test
