// lightlock.h - a mutex for short sections that are mostly uncontended: the
// lock of every linked list, the dictionaries' conversion lock and the symbol
// table's. Taking and releasing it costs one atomic operation each, inline,
// where the system mutex costs a call and its type checks each way (a box
// made from its record takes some hundred list locks). A waiter sleeps on the
// lock word (the futex on Linux, the system's wait on an address on Windows)
// and the releasing thread wakes one waiter, so a waiter never spins and is
// woken at once.
//
// Invariant: the word is 0 when free, 1 when held with no thread waiting,
// 2 when held and a thread may be waiting; unlock wakes a waiter only from 2.
// Not recursive, as std::mutex is not. Usable with std::lock_guard.
#ifndef KRO_KERNEL_LIGHTLOCK_H
#define KRO_KERNEL_LIGHTLOCK_H

#include <atomic>
#include <cstdint>

#ifdef _WIN32
// Windows has no futex for the standard library's atomic wait, whose stand-in
// (one condition variable for many words, told without its mutex) loses a
// wake that comes between its look at the word and its sleep: the waiter
// then sleeps until some other lock is released. These sleep on the word
// with the system's own wait on an address, which has no such gap
// (lightlock.cpp). lightlock_wait returns when the word may differ from
// seen; lightlock_wake wakes one thread sleeping on the word.
void lightlock_wait(std::atomic<uint32_t> *word, uint32_t seen);
void lightlock_wake(std::atomic<uint32_t> *word);
#endif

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
        if (m_word.exchange(0, std::memory_order_release) == 2) [[unlikely]] {
#ifdef _WIN32
            lightlock_wake(&m_word);
#else
            m_word.notify_one();
#endif
        }
    }

private:
    // Marks the lock as waited for and sleeps until it is released, then
    // takes it (still marked: another thread may have gone to sleep too).
    [[gnu::noinline]] void lock_contended(uint32_t seen)
    {
        if (seen != 2)
            seen = m_word.exchange(2, std::memory_order_acquire);
        while (seen != 0) {
#ifdef _WIN32
            lightlock_wait(&m_word, 2);
#else
            m_word.wait(2, std::memory_order_relaxed);
#endif
            seen = m_word.exchange(2, std::memory_order_acquire);
        }
    }

    std::atomic<uint32_t> m_word{0};
};

#endif
