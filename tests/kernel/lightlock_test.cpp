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
