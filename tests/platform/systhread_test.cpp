// systhread_test.cpp - threads, mutexes, conditions, keys, stack checks and
// thread stacks.
#include "kro/systhread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/consolequeue.h"
#include "platform/systhread_internal.h"

namespace systhread_test {
namespace {

namespace {

// A thread that stays alive and runs the tasks it is given, one at a time,
// so that its identity stays its own for the whole test.
class Runner {
public:
    Runner() : thread_([this] { loop(); }) {}
    ~Runner()
    {
        run(nullptr);
        thread_.join();
    }
    // Runs task on the runner's thread and waits for it (null ends the loop).
    void run(std::function<void()> task)
    {
        std::unique_lock<std::mutex> hold(lock_);
        task_ = std::move(task);
        pending_ = true;
        changed_.notify_all();
        changed_.wait(hold, [this] { return !pending_; });
    }

private:
    void loop()
    {
        for (;;) {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [this] { return pending_; });
            std::function<void()> task = std::move(task_);
            if (task)
                task();
            pending_ = false;
            changed_.notify_all();
            if (!task)
                return;
        }
    }
    std::mutex lock_;                 // guards task_ and pending_
    std::condition_variable changed_;  // task given or done
    std::function<void()> task_;      // the task to run; null ends the loop
    bool pending_ = false;            // a task waits or runs
    std::thread thread_;              // the runner's thread (last: starts after the rest)
};

kro_word my_identity()
{
    return reinterpret_cast<kro_word>(systhread_self());
}

std::vector<std::string> take_console_texts()
{
    std::vector<std::string> texts;
    for (const t_console_line &line : consolequeue_takelines())
        texts.push_back(line.text);
    return texts;
}

int64_t elapsed_us(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now() - since)
        .count();
}

}  // namespace

// ---------------------------------------------------------------------------
// Threads

TEST(Systhread, SleepTakesMillisecondsWhenPositiveAndMicrosecondsOtherwise)
{
    struct Case {
        kro_int n;
        int64_t at_least_us;
        int64_t below_us;  // generous: only tells microseconds from milliseconds
    };
    const Case cases[] = {
        {0, 0, 250000},
        {-500, 500, 250000},
        {3, 3000, 3000000},
    };
    for (const Case &c : cases) {
        auto start = std::chrono::steady_clock::now();
        systhread_sleep(c.n);
        int64_t took = elapsed_us(start);
        EXPECT_GE(took, c.at_least_us) << "n = " << c.n;
        EXPECT_LT(took, c.below_us) << "n = " << c.n;
    }
}

TEST(Systhread, AJoinedThreadHandsBackItsExitValue)
{
    t_systhread thread = nullptr;
    auto body = [](void *arg) -> void * { return static_cast<char *>(arg) + 1; };
    char base[2];
    ASSERT_EQ(systhread_create(body, base, 0, 0, 0, &thread), 0);
    kro_word result = 0;
    EXPECT_EQ(systhread_join(thread, &result), 0);
    EXPECT_EQ(result, reinterpret_cast<kro_word>(base + 1));
    EXPECT_EQ(systhread_join(nullptr, &result), -1);
}

TEST(Systhread, OnlyTheRecordedThreadsAreTheMainAndTimerThreads)
{
    EXPECT_EQ(systhread_ismainthread(), 1);
    kro_int worker_main = -1, worker_timer = -1;
    std::thread([&] {
        worker_main = systhread_ismainthread();
        systhread_timerstacksetup();
        worker_timer = systhread_istimerthread();
    }).join();
    EXPECT_EQ(worker_main, 0);
    EXPECT_EQ(worker_timer, 1);
    EXPECT_EQ(systhread_istimerthread(), 0);
}

// ---------------------------------------------------------------------------
// Mutexes, conditions, keys

TEST(Systhread, MutexFlagsChooseThePlainErrorCheckingOrRecursiveKind)
{
    struct Case {
        kro_int flags;
        int trylock_again;  // a second trylock by the holder
        int lock_again;     // a second lock by the holder (-1: not tried, it would hang)
    };
    const Case cases[] = {
        {0, EBUSY, -1},
        {1, EBUSY, EDEADLK},
        {2, 0, 0},
        {3, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags));
        t_systhread_mutex m = nullptr;
        ASSERT_EQ(systhread_mutex_new(&m, c.flags), 0);
        ASSERT_EQ(systhread_mutex_lock(m), 0);
        int held = 1;
        EXPECT_EQ(systhread_mutex_trylock(m), c.trylock_again);
        held += c.trylock_again == 0;
        if (c.lock_again != -1) {
            EXPECT_EQ(systhread_mutex_lock(m), c.lock_again);
            held += c.lock_again == 0;
        }
        while (held-- > 0)
            EXPECT_EQ(systhread_mutex_unlock(m), 0);
        EXPECT_EQ(systhread_mutex_free(m), 0);
    }
}

TEST(Systhread, FailedAllocationsReturnMinusOneAndLeaveTheOutPointerNull)
{
    t_systhread_mutex m = nullptr;
    systhread_failallocs(1);
    EXPECT_EQ(systhread_mutex_new(&m, 0), -1);
    EXPECT_EQ(m, nullptr);

    t_systhread_cond c = nullptr;
    systhread_failallocs(1);
    EXPECT_EQ(systhread_cond_new(&c, 0), -1);
    EXPECT_EQ(c, nullptr);

    t_systhread thread = nullptr;
    systhread_failallocs(1);
    EXPECT_EQ(systhread_create([](void *) -> void * { return nullptr; }, nullptr, 0, 0, 0, &thread), -1);
    EXPECT_EQ(thread, nullptr);

    systhread_failallocs(1);
    EXPECT_EQ(systhread_mutex_newlock(&m, 0), -1);
    EXPECT_EQ(m, nullptr);
    systhread_failallocs(0);
}

TEST(Systhread, ThreadsArrivingTogetherAtNewlockShareOneMutex)
{
    t_systhread_mutex shared = nullptr;
    std::atomic<bool> go{false};
    std::vector<t_systhread_mutex> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); i++) {
        threads.emplace_back([&, i] {
            while (!go.load()) {
            }
            EXPECT_EQ(systhread_mutex_newlock(&shared, 0), 0);
            seen[i] = shared;
            systhread_mutex_unlock(shared);
        });
    }
    go.store(true);
    for (std::thread &t : threads)
        t.join();
    ASSERT_NE(shared, nullptr);
    for (t_systhread_mutex m : seen)
        EXPECT_EQ(m, shared);
    systhread_mutex_free(shared);
}

TEST(Systhread, ASignalledConditionWakesItsWaiter)
{
    t_systhread_mutex m = nullptr;
    t_systhread_cond c = nullptr;
    ASSERT_EQ(systhread_mutex_new(&m, 0), 0);
    ASSERT_EQ(systhread_cond_new(&c, 0), 0);
    bool ready = false;
    std::thread waiter([&] {
        systhread_mutex_lock(m);
        while (!ready)
            systhread_cond_wait(c, m);
        systhread_mutex_unlock(m);
    });
    systhread_mutex_lock(m);
    ready = true;
    EXPECT_EQ(systhread_cond_signal(c), 0);
    systhread_mutex_unlock(m);
    waiter.join();
    systhread_cond_free(c);
    systhread_mutex_free(m);
}

TEST(Systhread, KeyCreateRefusesADestructorWithAnError)
{
    take_console_texts();
    t_systhread_key key = 12345;
    EXPECT_EQ(systhread_key_create(&key, [](void *) {}), -1);
    EXPECT_EQ(key, 12345);
    EXPECT_EQ(take_console_texts(),
              std::vector<std::string>{"systhread_key_create: destructor must be NULL!"});
    EXPECT_EQ(systhread_key_create(nullptr, nullptr), -1);
}

TEST(Systhread, AKeyHoldsOneValuePerThread)
{
    t_systhread_key key = 0;
    ASSERT_EQ(systhread_key_create(&key, nullptr), 0);
    int mine = 0;
    EXPECT_EQ(systhread_setspecific(key, &mine), 0);
    void *other = &mine;
    std::thread([&] { other = systhread_getspecific(key); }).join();
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(systhread_getspecific(key), &mine);
    EXPECT_EQ(systhread_key_delete(key), 0);
}

// ---------------------------------------------------------------------------
// Stack check

namespace {

// Recurses until the stack check reports the limit; returns the depth reached.
// The frame's pad is read back only after the inner call has returned, so
// every level keeps its own frame: an optimiser cannot turn the recursion
// into a loop that never goes deeper into the stack.
int recurse_to_limit(int depth)
{
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    pad[sizeof pad - 1] = static_cast<char>(depth);
    if (systhread_stackcheck())
        return depth;
    const int reached = recurse_to_limit(depth + 1);
    const bool intact = pad[0] == static_cast<char>(depth) && pad[sizeof pad - 1] == static_cast<char>(depth);
    return intact ? reached : -1;
}

struct StackProbe {
    kro_int at_top = -1;  // stackcheck on entry to the thread
    int depth = 0;        // depth at which the check first reported the limit
};

void *probe_stack(void *arg)
{
    auto *probe = static_cast<StackProbe *>(arg);
    probe->at_top = systhread_stackcheck();
    probe->depth = recurse_to_limit(1);
    return nullptr;
}

}  // namespace

TEST(Systhread, StackCheckUsesTheCallingThreadsOwnSmallStack)
{
    // The thread runs on a stack of exactly 256 KB that the test owns, so the
    // C library cannot hand it a larger cached stack.
    const size_t size = 256 * 1024;
    void *stack = std::aligned_alloc(4096, size);
    ASSERT_NE(stack, nullptr);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, size);
    StackProbe probe;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, probe_stack, &probe), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    std::free(stack);
    EXPECT_EQ(probe.at_top, 0);
    EXPECT_GT(probe.depth, 10);    // well into the stack before the limit
    EXPECT_LT(probe.depth, 256);   // yet the limit came before the stack's end
    EXPECT_EQ(systhread_stackcheck(), 0);
}

// ---------------------------------------------------------------------------
// Thread stacks

namespace {

std::vector<kro_word> entries_of(t_threadstack *x)
{
    kro_word *first = nullptr;
    kro_int count = threadstack_stack(x, &first);
    return count ? std::vector<kro_word>(first, first + count) : std::vector<kro_word>{};
}

}  // namespace

TEST(Threadstack, PopRemovesTheCallersNewestEntryOnly)
{
    Runner b, c;
    kro_word id_a = my_identity(), id_b = 0;
    b.run([&] { id_b = my_identity(); });
    struct Case {
        const char *pushes;  // pushing threads, oldest first
        char popper;
        std::vector<char> left;
    };
    const Case cases[] = {
        {"ABA", 'A', {'A', 'B'}},
        {"AB", 'C', {'A', 'B'}},
        {"BAB", 'B', {'B', 'A'}},
        {"", 'A', {}},
    };
    auto on = [&](char who, const std::function<void()> &fn) {
        if (who == 'A')
            fn();
        else
            (who == 'B' ? b : c).run(fn);
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string("pushes ") + k.pushes + ", pop by " + k.popper);
        t_threadstack *x = threadstack_new(8);
        for (const char *p = k.pushes; *p; p++)
            on(*p, [&] { EXPECT_EQ(threadstack_push(x), 0); });
        on(k.popper, [&] { threadstack_pop(x); });
        std::vector<kro_word> want;
        for (char who : k.left)
            want.push_back(who == 'A' ? id_a : id_b);
        EXPECT_EQ(entries_of(x), want);
        threadstack_free(x);
    }
}

TEST(Threadstack, PushOntoAFullStackGrowsIt)
{
    t_threadstack *x = threadstack_new(2);
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(threadstack_push(x), 0);
    EXPECT_EQ(entries_of(x), std::vector<kro_word>(5, my_identity()));

    systhread_failallocs(1);
    t_threadstack *full = threadstack_new(1);
    EXPECT_EQ(full, nullptr);
    full = threadstack_new(1);
    ASSERT_EQ(threadstack_push(full), 0);
    systhread_failallocs(1);
    EXPECT_EQ(threadstack_push(full), -1);
    EXPECT_EQ(entries_of(full).size(), 1u);
    systhread_failallocs(0);
    threadstack_free(full);
    threadstack_free(x);
}

TEST(Threadstack, TopAndStackReportTheCountAndStoreNothingWhenEmpty)
{
    t_threadstack *x = threadstack_new(8);
    kro_word top = 77;
    kro_word *first = nullptr;
    EXPECT_EQ(threadstack_top(x, &top), 0);
    EXPECT_EQ(threadstack_stack(x, &first), 0);
    EXPECT_EQ(top, 77);
    EXPECT_EQ(first, nullptr);
    threadstack_push(x);
    EXPECT_EQ(threadstack_top(x, &top), 1);
    EXPECT_EQ(top, my_identity());
    threadstack_free(x);
}

}  // namespace
}  // namespace systhread_test
