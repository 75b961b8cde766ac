// lockout.h - raising the lock-out flag for the length of a scope.
#pragma once

#include <atomic>

#include "kro/sysmem.h"

// The lock-out flag (sysmem.cpp); any thread.
extern std::atomic<kro_int> lockout;

// lockout_set inline: sets the flag -> the value it had.
inline kro_int lockout_swap(kro_int value) { return lockout.exchange(value); }

// Raises the lock-out flag for its life and then restores the value it
// found, also when a stack-overflow recovery unwinds through the scope.
class LockoutGuard {
public:
    LockoutGuard() : old_(lockout_swap(1)) {}
    ~LockoutGuard() { lockout_swap(old_); }
    LockoutGuard(const LockoutGuard &) = delete;
    LockoutGuard &operator=(const LockoutGuard &) = delete;

private:
    kro_int old_;  // the flag found on entry
};
