// The light lock of the lists, the dictionaries and the symbol table.
#include "kernel/lightlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// Threads that find the lock held sleep on it and are all woken in turn: a
// plain counter raised under the lock loses no step, including the steps of
// threads that arrived while one thread held the lock for a long while.
TEST(LightLock, ContendedThreadsLoseNoStepAndAllGetThrough)
{
    t_lightlock lock;
    long counter = 0;
    constexpr int k_threads = 8, k_steps = 20000;
    std::atomic<int> waiting{0};
    std::vector<std::thread> threads;
    {
        std::lock_guard<t_lightlock> held(lock);  // every thread starts against a held lock
        for (int t = 0; t < k_threads; t++)
            threads.emplace_back([&] {
                waiting++;
                for (int i = 0; i < k_steps; i++) {
                    std::lock_guard<t_lightlock> hold(lock);
                    counter++;
                }
            });
        while (waiting.load() < k_threads)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(counter, long(k_threads) * k_steps);
}

TEST(LightLock, TryLockRefusesWhileHeldAndTakesItOnceReleased)
{
    t_lightlock lock;
    lock.lock();
    bool taken = true;
    std::thread([&] { taken = lock.try_lock(); }).join();
    EXPECT_FALSE(taken);
    lock.unlock();
    std::thread([&] {
        taken = lock.try_lock();
        if (taken)
            lock.unlock();
    }).join();
    EXPECT_TRUE(taken);
}

// One thread at a time blocks on the lock while another holds it, and the
// holder lets go after a varying while (so the release falls before, during
// and after the waiter's going to sleep): each release wakes the waiter, with
// no later release to make up for a lost wake.
TEST(LightLock, EveryReleaseWakesTheOneWaiter)
{
    t_lightlock lock;
    constexpr long k_rounds = 3000;
    std::atomic<long> asked{0}, through{0};
    std::atomic<unsigned> busy{0};  // the holder's work while it holds the lock
    std::thread waiter([&] {
        for (long r = 1; r <= k_rounds; r++) {
            while (asked.load() != r)
                std::this_thread::yield();
            lock.lock();
            lock.unlock();
            through.store(r);
        }
    });
    unsigned seed = 1;
    for (long r = 1; r <= k_rounds; r++) {
        lock.lock();
        asked.store(r);
        seed = seed * 1103515245u + 12345u;
        for (unsigned k = 0, n = (seed >> 16) % 20000; k < n; k++)
            busy.fetch_add(1, std::memory_order_relaxed);
        lock.unlock();
        while (through.load() != r)
            std::this_thread::yield();
    }
    waiter.join();
    EXPECT_EQ(through.load(), k_rounds);
}
