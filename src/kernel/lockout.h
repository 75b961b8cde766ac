// lockout.h - raising the lock-out flag for the length of a scope.
#pragma once

#include "kro/sysmem.h"

// Raises the lock-out flag for its life and then restores the value it
// found, also when a stack-overflow recovery unwinds through the scope.
class LockoutGuard {
public:
    LockoutGuard() : old_(lockout_set(1)) {}
    ~LockoutGuard() { lockout_set(old_); }
    LockoutGuard(const LockoutGuard &) = delete;
    LockoutGuard &operator=(const LockoutGuard &) = delete;

private:
    kro_int old_;  // the flag found on entry
};
