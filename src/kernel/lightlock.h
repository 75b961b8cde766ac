// lightlock.h - a mutex for short sections that are mostly uncontended: the
// lock of every linked list, the dictionaries' conversion lock and the symbol
// table's. Taking and releasing it costs one atomic operation each, inline,
// where the system mutex costs a call and its type checks each way (a box
// made from its record takes some hundred list locks). A waiter sleeps on the
// lock word (the platform's futex or its equivalent) and the releasing
// thread wakes one waiter, so a waiter never spins and is woken at once.
//
// Invariant: the word is 0 when free, 1 when held with no thread waiting,
// 2 when held and a thread may be waiting; unlock wakes a waiter only from 2.
// Not recursive, as std::mutex is not. Usable with std::lock_guard.
#ifndef KRO_KERNEL_LIGHTLOCK_H
#define KRO_KERNEL_LIGHTLOCK_H

#include <atomic>
#include <cstdint>

class t_lightlock {
public:
    constexpr t_lightlock() = default;
    t_lightlock(const t_lightlock &) = delete;
    t_lightlock &operator=(const t_lightlock &) = delete;

    void lock()
    {
        uint32_t seen = 0;
        if (!m_word.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed))
            [[unlikely]] lock_contended(seen);
    }
    bool try_lock()
    {
        uint32_t seen = 0;
        return m_word.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void unlock()
    {
        if (m_word.exchange(0, std::memory_order_release) == 2) [[unlikely]]
            m_word.notify_one();
    }

private:
    // Marks the lock as waited for and sleeps until it is released, then
    // takes it (still marked: another thread may have gone to sleep too).
    [[gnu::noinline]] void lock_contended(uint32_t seen)
    {
        if (seen != 2)
            seen = m_word.exchange(2, std::memory_order_acquire);
        while (seen != 0) {
            m_word.wait(2, std::memory_order_relaxed);
            seen = m_word.exchange(2, std::memory_order_acquire);
        }
    }

    std::atomic<uint32_t> m_word{0};
};

#endif
