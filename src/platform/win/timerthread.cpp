// timerthread.cpp - the periodic task on Windows: a thread that waits for a
// waitable timer armed at each absolute deadline on the performance counter,
// or for its stop event, whichever comes first.
//
// Invariant: the next deadline is always the previous deadline plus the
// period the routine returned (or now plus that period after a restart), so
// the firing times never drift from the performance counter. The system's
// timer resolution is raised to 1 ms while a task runs.
#include "platform/timerthread.h"

#include <windows.h>
#include <mmsystem.h>
#include <process.h>

#include <atomic>
#include <new>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

constexpr int64_t NS_PER_S = 1000000000;
constexpr int64_t NS_PER_MS = 1000000;

}  // namespace

struct timerthread {
    HANDLE thread = nullptr;             // the timer thread (for the wait at a stop)
    std::atomic<DWORD> self{0};          // its id, stored by the thread when it starts
    HANDLE timer = nullptr;              // armed at each deadline
    HANDLE stop_event = nullptr;         // set by timerthread_stop
    t_timerthread_routine routine;       // called at each firing (timer thread)
    void *arg;                           // handed to routine; not owned
    std::atomic<bool> stop{false};       // set by timerthread_stop
    std::atomic<bool> selfowned{false};  // the thread frees this record when it ends
};

static int64_t monotonic_ns()
{
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return int64_t(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    // Split so that the product cannot overflow for any counter value.
    return int64_t(c.QuadPart / frequency) * NS_PER_S + int64_t(c.QuadPart % frequency) * NS_PER_S / frequency;
}

static void record_free(timerthread *t)
{
    if (t->timer)
        CloseHandle(t->timer);
    if (t->stop_event)
        CloseHandle(t->stop_event);
    if (t->thread)
        CloseHandle(t->thread);
    delete t;
}

// Waits until the deadline (ns on the performance counter) or a stop.
static void sleep_until(timerthread *t, int64_t deadline)
{
    HANDLE both[2] = {t->stop_event, t->timer};
    while (!t->stop.load(std::memory_order_relaxed)) {
        int64_t left = deadline - monotonic_ns();
        if (left <= 0)
            return;
        LARGE_INTEGER due;
        due.QuadPart = -((left + 99) / 100);  // relative, in 100 ns steps
        if (!SetWaitableTimer(t->timer, &due, 0, nullptr, nullptr, FALSE)) {
            Sleep(DWORD((left + NS_PER_MS - 1) / NS_PER_MS));
            continue;
        }
        if (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0)
            return;  // the stop event
    }
}

static unsigned __stdcall timerthread_main(void *p)
{
    auto *t = static_cast<timerthread *>(p);
    t->self.store(GetCurrentThreadId());
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    timeBeginPeriod(1);
    int64_t deadline = monotonic_ns();
    while (!t->stop.load()) {
        bool restart = false;
        int64_t period = t->routine(t->arg, &restart);
        if (period < NS_PER_MS)
            period = NS_PER_MS;
        deadline = (restart ? monotonic_ns() : deadline) + period;
        sleep_until(t, deadline);
    }
    timeEndPeriod(1);
    if (t->selfowned.load())
        record_free(t);
    return 0;
}

timerthread *timerthread_start(t_timerthread_routine routine, void *arg)
{
    auto *t = new (std::nothrow) timerthread;
    if (!t)
        return nullptr;
    t->routine = routine;
    t->arg = arg;
    t->timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!t->timer)  // older systems: an ordinary timer
        t->timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    t->stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!t->timer || !t->stop_event) {
        record_free(t);
        return nullptr;
    }
    t->thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, timerthread_main, t, 0, nullptr));
    if (!t->thread) {
        record_free(t);
        return nullptr;
    }
    return t;
}

void timerthread_stop(timerthread *t)
{
    if (!t)
        return;
    if (timerthread_iscurrent(t)) {
        // Inside the routine: the thread sees the stop when the routine
        // returns and frees the record itself.
        t->selfowned.store(true);
        t->stop.store(true);
        return;
    }
    t->stop.store(true);
    SetEvent(t->stop_event);
    WaitForSingleObject(t->thread, INFINITE);
    record_free(t);
}

bool timerthread_iscurrent(const timerthread *t)
{
    return t && t->self.load() == GetCurrentThreadId();
}
