// lightlock.cpp - where a light lock's waiter sleeps on Windows (see
// lightlock.h); elsewhere the standard library's atomic wait sleeps on the
// futex, inline.
#include "kernel/lightlock.h"

#ifdef _WIN32
#include <windows.h>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the lock word is a plain 32-bit word the system waits on");

void lightlock_wait(std::atomic<uint32_t> *word, uint32_t seen)
{
    // Returns at once when the word no longer holds seen, and now and then
    // for no reason: the caller looks again.
    WaitOnAddress(reinterpret_cast<volatile void *>(word), &seen, sizeof seen, INFINITE);
}

void lightlock_wake(std::atomic<uint32_t> *word) { WakeByAddressSingle(reinterpret_cast<void *>(word)); }
#endif
