// fuzz_start.h - what every libFuzzer target of fuzz/ shares: the kernel
// started once per process, and the console emptied after each input.
#pragma once

#include "app/startup.h"
#include "kernel/consolequeue.h"

namespace kro_fuzz {

// Starts the kernel on the first call; later calls do nothing.
inline void start_kernel()
{
    static const bool started = [] {
        kro_startup_kernel();
        return true;
    }();
    (void)started;
}

// The console lines are not looked at: drop them so the queue stays small.
inline void drop_console() { consolequeue_takelines(); }

}  // namespace kro_fuzz
