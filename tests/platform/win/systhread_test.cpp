// systhread_test.cpp - the Windows bodies of threads, mutexes, conditions
// and keys: recursive mutexes, the null region, keys without destructors,
// alertable sleeps and broadcasts that wake every waiter once.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "kernel/kroglobals.h"
#include "kro/critical.h"
#include "kro/systhread.h"
#include "console_double.h"
#include "platform/systhread_internal.h"
#include "kernel/critical_internal.h"

namespace {

// A recursive mutex counts its acquisitions: two locks and one trylock need three unlocks before
// it is free again.
TEST(WinSysthread, AMutexMadeWithFlagsZeroLocksTwiceInOneThread)
{
    t_systhread_mutex m = nullptr;
    ASSERT_EQ(systhread_mutex_new(&m, SYSTHREAD_MUTEX_NORMAL), 0);
    EXPECT_EQ(systhread_mutex_lock(m), 0);
    EXPECT_EQ(systhread_mutex_lock(m), 0);  // would block if it were not recursive
    EXPECT_EQ(systhread_mutex_trylock(m), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(systhread_mutex_unlock(m), 0);
    systhread_mutex_free(m);
}

// The mutex is recursive, so a trylock by its owner would succeed. Only a second thread can see it
// as busy, and that thread's answer comes back through its return value and the join.
TEST(WinSysthread, TrylockOfAMutexHeldByAnotherThreadAnswersOne)
{
    t_systhread_mutex m = nullptr;
    ASSERT_EQ(systhread_mutex_new(&m, 0), 0);
    systhread_mutex_lock(m);
    t_systhread t = nullptr;
    ASSERT_EQ(systhread_create([](void *p) -> void * { return reinterpret_cast<void *>(
                                   kro_word(systhread_mutex_trylock(static_cast<t_systhread_mutex>(p)))); },
                               m, 0, 0, 0, &t), 0);
    // A start value that is neither 0 nor 1 shows that the join really stored the thread's result.
    kro_word answer = -5;
    ASSERT_EQ(systhread_join(t, &answer), 0);
    EXPECT_EQ(answer, 1);
    systhread_mutex_unlock(m);
    systhread_mutex_free(m);
}

TEST(WinSysthread, TryenterOfNullWithOverdriveOffHoldsNothing)
{
    // kro_preempt is shared by the whole process, so its value is put back at the end for the
    // tests that follow.
    kro_int was = kro_preempt.load();
    kro_preempt.store(0);
    kro_int depth = critical_helddepth();
    // The answer 0 reads as entered, so callers will call critical_exit after it. That exit has to
    // undo nothing, and the depth is compared after the pair to show this.
    EXPECT_EQ(critical_tryenter(nullptr), 0);
    critical_exit(nullptr);
    EXPECT_EQ(critical_helddepth(), depth);
    kro_preempt.store(was);
}

TEST(WinSysthread, AKeyWithADestructorIsRefusedWithItsLine)
{
    // Called to empty the lines collected so far, so that the single line counted below can only
    // be the refusal's.
    kro_wintest::console_lines();
    t_systhread_key key = 0;
    EXPECT_EQ(systhread_key_create(&key, [](void *) {}), -1);
    std::vector<std::string> lines = kro_wintest::console_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("systhread_key_create: destructor must be NULL!"), std::string::npos);
    EXPECT_EQ(systhread_key_create(nullptr, nullptr), -1);
}

// The key itself travels as the thread's argument, cast to a pointer. The new thread has set
// nothing, so it reads null, which the join hands over as 0 in place of the -1 stored beforehand.
// Key 0 stands for no key: delete and set refuse it, and get answers null.
TEST(WinSysthread, AKeyHoldsOneValuePerThread)
{
    t_systhread_key key = 0;
    ASSERT_EQ(systhread_key_create(&key, nullptr), 0);
    ASSERT_NE(key, 0);
    int here = 0;
    EXPECT_EQ(systhread_setspecific(key, &here), 0);
    t_systhread t = nullptr;
    systhread_create([](void *k) -> void * {
        return systhread_getspecific(reinterpret_cast<t_systhread_key>(k));
    }, reinterpret_cast<void *>(key), 0, 0, 0, &t);
    kro_word other = -1;
    systhread_join(t, &other);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(systhread_getspecific(key), &here);
    EXPECT_EQ(systhread_key_delete(key), 0);
    EXPECT_EQ(systhread_key_delete(0), -1);
    EXPECT_EQ(systhread_getspecific(0), nullptr);
    EXPECT_EQ(systhread_setspecific(0, &here), -1);
}

TEST(WinSysthread, AnAsynchronousCallEndsASleepEarly)
{
    // This lives on the test's stack while the other thread writes to it, so the test must see
    // that thread end before it returns. The id starts at 0, which no Windows thread has, and the
    // loop below waits for it to change.
    struct Shared {
        std::atomic<DWORD> id{0};
        std::atomic<kro_int> result{-1};
    } shared;
    t_systhread t = nullptr;
    ASSERT_EQ(systhread_create([](void *p) -> void * {
        auto *s = static_cast<Shared *>(p);
        // Published before the sleep, so the test can open the thread while it is certainly still
        // running.
        s->id.store(GetCurrentThreadId());
        s->result.store(systhread_sleep(100000));
        return nullptr;
    }, &shared, 0, 0, 0, &t), 0);
    while (!shared.id.load())
        Sleep(1);
    // Opened before the call is queued: the thread may end before a join
    // by id could open it again.
    HANDLE h = OpenThread(THREAD_SET_CONTEXT | SYNCHRONIZE, FALSE, shared.id.load());
    ASSERT_NE(h, nullptr);
    // Queued until the thread is in its alertable wait; runs there and ends it.
    ASSERT_NE(QueueUserAPC([](ULONG_PTR) {}, h, 0), 0u);
    // The wait allows 10 seconds and the sleep was asked for 100, so a thread that ends in time
    // must have been woken early.
    EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    CloseHandle(h);
    // 192 is WAIT_IO_COMPLETION, which Windows returns from an alertable wait ended by a queued
    // call. Reading it here is in order because the thread has already ended.
    EXPECT_EQ(shared.result.load(), 192);
}

TEST(WinSysthread, ABroadcastWakesEveryWaiterAndALaterWaitBlocks)
{
    // The test polls the counters without the mutex, so they are atomic. The flag go is a plain
    // bool because waiting threads read it, and the test sets it, under the mutex.
    struct Shared {
        t_systhread_mutex m = nullptr;
        t_systhread_cond c = nullptr;
        std::atomic<int> waiting{0};
        std::atomic<int> woken{0};
        bool go = false;
    } s;
    ASSERT_EQ(systhread_mutex_new(&s.m, 0), 0);
    ASSERT_EQ(systhread_cond_new(&s.c, 0), 0);
    auto waiter = [](void *p) -> void * {
        auto *s = static_cast<Shared *>(p);
        systhread_mutex_lock(s->m);
        // Counted while the mutex is held, and the mutex is let go only inside the wait. Once the
        // test sees the full count and then gets the mutex, each counted thread is already waiting
        // and cannot miss the wake-up.
        s->waiting++;
        // The condition is tested again after each return from the wait, so a wake-up without go
        // set sends the thread back to waiting.
        while (!s->go)
            systhread_cond_wait(s->c, s->m);
        s->woken++;
        systhread_mutex_unlock(s->m);
        return nullptr;
    };
    t_systhread threads[3] = {};
    for (t_systhread &t : threads)
        ASSERT_EQ(systhread_create(waiter, &s, 0, 0, 0, &t), 0);
    while (s.waiting.load() < 3)
        Sleep(1);
    systhread_mutex_lock(s.m);
    s.go = true;
    systhread_cond_broadcast(s.c);
    systhread_mutex_unlock(s.m);
    for (t_systhread t : threads)
        systhread_join(t, nullptr);
    EXPECT_EQ(s.woken.load(), 3);

    // The last waiter cleared the broadcast: a new wait blocks until signalled.
    struct Late {
        Shared *s;
        std::atomic<bool> done{false};
    } late{&s};
    // No lock is needed here: the three waiters have been joined and the next thread does not
    // exist yet.
    s.go = false;
    t_systhread t = nullptr;
    ASSERT_EQ(systhread_create([](void *p) -> void * {
        auto *l = static_cast<Late *>(p);
        systhread_mutex_lock(l->s->m);
        // The count goes on from the first three waiters, which is why the test waits for 4 below.
        l->s->waiting++;
        while (!l->s->go)
            systhread_cond_wait(l->s->c, l->s->m);
        systhread_mutex_unlock(l->s->m);
        l->done.store(true);
        return nullptr;
    }, &late, 0, 0, 0, &t), 0);
    while (s.waiting.load() < 4)
        Sleep(1);
    // Gives the thread time to get past the wait if it wrongly could. It sets done only after it
    // has seen go, which is still false.
    Sleep(50);
    EXPECT_FALSE(late.done.load());
    systhread_mutex_lock(s.m);
    s.go = true;
    systhread_cond_signal(s.c);
    systhread_mutex_unlock(s.m);
    // The join comes before the two frees, because the thread still uses the condition and the
    // mutex until it ends.
    systhread_join(t, nullptr);
    EXPECT_TRUE(late.done.load());
    systhread_cond_free(s.c);
    systhread_mutex_free(s.m);
}

// The thread's result is a pointer-sized word, so the 7 cast to a pointer comes back from the join
// as the number 7. A null result pointer is accepted too; the -1 answers are about the thread, not
// about that pointer.
TEST(WinSysthread, JoinAnswersMinusOneForNoThreadAndAnEndedOne)
{
    EXPECT_EQ(systhread_join(nullptr, nullptr), -1);
    t_systhread t = nullptr;
    ASSERT_EQ(systhread_create([](void *) -> void * { return reinterpret_cast<void *>(7); }, nullptr, 0, 0, 0, &t), 0);
    kro_word result = 0;
    ASSERT_EQ(systhread_join(t, &result), 0);
    EXPECT_EQ(result, 7);
    // The thread and its object are gone: it cannot be opened by id again.
    EXPECT_EQ(systhread_join(t, nullptr), -1);
}

// A Windows stack grows downwards, so the limit is the low end and a local variable of the running
// function lies above it. The last check relies on the test runner calling tests on the process's
// main thread.
TEST(WinSysthread, TheStackLimitLiesInsideTheCallingThreadsStack)
{
    int local = 0;
    auto limit = reinterpret_cast<uintptr_t>(systhread_getstackbase());
    EXPECT_LT(limit, reinterpret_cast<uintptr_t>(&local));
    EXPECT_EQ(systhread_stackcheck(), 0);
    EXPECT_EQ(systhread_ismainthread(), 1);
}

}  // namespace
