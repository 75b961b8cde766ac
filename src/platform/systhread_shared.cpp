// systhread_shared.cpp - what the thread layer does alike on every system:
// the allocations of its records (with the tests' failure switch), the
// identity of the main and timer threads, and the per-thread stack limits
// behind the outlets' stack check. The system bodies are in posix/ and win/.
//
// Each thread's stack limit is computed on that thread from its own stack
// bounds and cached in a thread_local, so the check is right on any thread.
#include "kro/systhread.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "kro/console.h"
#include "platform/sysprims.h"
#include "platform/systhread_internal.h"

namespace {

// Space kept free at the far end of every stack, in bytes.
constexpr uintptr_t kStackMargin = 64 * 1024;
// Stack assumed below the current frame when the bounds cannot be queried.
constexpr uintptr_t kStackFallback = 256 * 1024;

}  // namespace

// Main thread and its stack limit; written at start-up by the main thread.
static std::atomic<uintptr_t> s_systhread_mainthread{0};
static std::atomic<uintptr_t> s_systhread_mainstackend{0};
// The last thread that polled the scheduler with overdrive on, and its limit;
// written by that thread.
static std::atomic<uintptr_t> s_systhread_timerthread{0};
static std::atomic<uintptr_t> s_systhread_timerstackend{0};
// Allocations of systhread_alloc still to fail (tests only).
static std::atomic<kro_int> s_systhread_failallocs{0};

// The calling thread's stack limit, 0 until first computed (per thread).
static thread_local uintptr_t t_systhread_stacklimit = 0;

// ---------------------------------------------------------------------------
// Allocation

void *systhread_alloc(size_t bytes)
{
    kro_int left = s_systhread_failallocs.load();
    while (left > 0) {
        if (s_systhread_failallocs.compare_exchange_weak(left, left - 1))
            return nullptr;
    }
    return std::malloc(bytes);
}

void systhread_free(void *block)
{
    std::free(block);
}

void systhread_failallocs(kro_int count)
{
    s_systhread_failallocs.store(count > 0 ? count : 0);
}

// ---------------------------------------------------------------------------
// The main and timer threads

kro_int systhread_ismainthread(void)
{
    return s_systhread_mainthread.load() == sysprim_threadid() ? 1 : 0;
}

kro_int systhread_istimerthread(void)
{
    return s_systhread_timerthread.load() == sysprim_threadid() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Stack limits

// The calling thread's limit, from its stack bounds.
static uintptr_t compute_stack_limit()
{
    uintptr_t low = 0, size = 0;
    if (!sysprim_stackbounds(&low, &size)) {
#ifdef _WIN32
        error("Error querying stack base.");
#endif
        auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        return here - kStackFallback + kStackMargin;
    }
    // A stack smaller than two margins keeps a quarter of itself free instead.
    uintptr_t margin = size > 2 * kStackMargin ? kStackMargin : size / 4;
    return low + margin;
}

// The calling thread's limit, computed on first use (asking for the bounds
// can cost much: the main thread's are read from the process's memory map).
static uintptr_t stack_limit()
{
    if (t_systhread_stacklimit == 0)
        t_systhread_stacklimit = compute_stack_limit();
    return t_systhread_stacklimit;
}

void *systhread_getstackbase(void) { return reinterpret_cast<void *>(stack_limit()); }

kro_int systhread_stackcheck(void)
{
    // The frame address is always on the real stack (a local's address may
    // not be, under a sanitizer's fake stacks).
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return here < stack_limit() ? 1 : 0;
}

void systhread_mainstacksetup(void)
{
    s_systhread_mainstackend.store(stack_limit());
    s_systhread_mainthread.store(sysprim_threadid());
}

void systhread_timerstacksetup(void)
{
    if (s_systhread_timerthread.load() == sysprim_threadid())
        return;
    s_systhread_timerstackend.store(stack_limit());
    s_systhread_timerthread.store(sysprim_threadid());
}

void systhread_init(void)
{
    systhread_mainstacksetup();
}
