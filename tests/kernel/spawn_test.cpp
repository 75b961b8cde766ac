// spawn_test.cpp - self-repeating tasks: when they run again, how they end,
// and what their free function receives.
#include "kro/spawn.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/kroglobals.h"
#include "kernel/qelem_internal.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/clock.h"
#include "kro/objnew.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "support/kernel_env.h"
#include "kernel/clock_internal.h"

namespace spawn_test {
namespace {

namespace {

// What the task and its free function saw (main thread).
struct Seen {
    std::vector<kro_int> results;  // the task's answers, one per run, in order
    int runs = 0;
    int frees = 0;
    void *freed_record = nullptr;
    void *task_object = nullptr;
    std::vector<kro_int> atoms;  // the atoms of the last run
};
Seen g_seen;

// The task: answers the next result of g_seen.results (0 once they run out).
kro_int task(void *object, void *arg, short ac, t_atom *av)
{
    (void)arg;
    g_seen.task_object = object;
    g_seen.atoms.clear();
    for (short i = 0; i < ac; i++)
        g_seen.atoms.push_back(atom_getlong(av + i));
    int run = g_seen.runs++;
    return run < int(g_seen.results.size()) ? g_seen.results[size_t(run)] : 0;
}

void task_free(t_spawn *x, void *arg, short ac, t_atom *av)
{
    (void)arg, (void)ac, (void)av;
    g_seen.frees++;
    g_seen.freed_record = x;
}

method task_fn() { return kro_native::as_method(&task); }
method free_fn() { return kro_native::as_method(&task_free); }

t_class *target_class()
{
    static t_class *c = class_new("spawntest_target", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    return c;
}

class SpawnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        defer_init();
        drain();
        g_seen = Seen{};
        target = static_cast<t_object *>(object_alloc(target_class()));
    }

    void TearDown() override { object_free(target); }

    static void drain()
    {
        for (int i = 0; i < 100 && g_sched_qstub.q_next; i++)
            sched_dequeue();
    }

    // The clock of the global queue whose function queues the task, or null.
    static t_clock *clock_of(t_spawn *x)
    {
        for (t_clock *c = g_sched_clkset; c; c = c->c_next)
            if (c->c_arg == x)
                return c;
        return nullptr;
    }

    t_object *target = nullptr;
};

}  // namespace

TEST_F(SpawnTest, AZeroResultRunsTheTaskAgainAtTheNextRunOfTheQueueAndANegativeOneEndsIt)
{
    g_seen.results = {0, 0, -1};
    t_atom av[2];
    atom_setlong(av, 5);
    atom_setlong(av + 1, 6);
    t_spawn *x = spawn_new(target, task_fn(), free_fn(), nullptr, 2, av, 0);
    ASSERT_NE(x, nullptr);
    atom_setlong(av, 99);  // the task has its own copy
    EXPECT_EQ(g_seen.runs, 0);
    for (int run = 1; run <= 3; run++) {
        sched_dequeue();
        EXPECT_EQ(g_seen.runs, run);
    }
    EXPECT_EQ(g_seen.task_object, target);
    EXPECT_EQ(g_seen.atoms, (std::vector<kro_int>{5, 6}));
    EXPECT_EQ(g_seen.frees, 1);
    EXPECT_EQ(g_seen.freed_record, x);  // the record, not the object
    drain();
    EXPECT_EQ(g_seen.runs, 3);
}

TEST_F(SpawnTest, APositiveResultSetsTheTasksClockThatManyMillisecondsAhead)
{
    g_seen.results = {50, -1};
    t_spawn *x = spawn_new(nullptr, task_fn(), nullptr, nullptr, 0, nullptr, 1);
    ASSERT_NE(x, nullptr);
    sched_dequeue();
    ASSERT_EQ(g_seen.runs, 1);
    drain();
    EXPECT_EQ(g_seen.runs, 1);  // waits for its clock
    t_clock *c = clock_of(x);
    ASSERT_NE(c, nullptr);
    double now = 0;
    clock_getftime(&now);
    EXPECT_DOUBLE_EQ(c->c_time, now + 50);
    clock_unset(c);  // as the scheduler takes a due clock
    clock_execute(c);
    sched_dequeue();
    EXPECT_EQ(g_seen.runs, 2);
}

TEST_F(SpawnTest, AKilledTaskIsFreedAtItsNextRunWithoutCallingItsFunction)
{
    t_spawn *x = spawn_new(target, task_fn(), free_fn(), nullptr, 0, nullptr, 0);
    ASSERT_NE(x, nullptr);
    sched_dequeue();
    EXPECT_EQ(g_seen.runs, 1);
    spawn_kill(x);
    spawn_kill(nullptr);  // ignored
    sched_dequeue();
    EXPECT_EQ(g_seen.runs, 1);
    EXPECT_EQ(g_seen.frees, 1);
}

TEST_F(SpawnTest, ATaskWithoutFunctionIsFreedAtItsFirstRun)
{
    ASSERT_NE(spawn_new(target, nullptr, free_fn(), nullptr, 0, nullptr, 0), nullptr);
    sched_dequeue();
    EXPECT_EQ(g_seen.frees, 1);
}

}  // namespace
}  // namespace spawn_test
