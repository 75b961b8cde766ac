// timerthread.cpp - the periodic task on Linux: a pthread that sleeps to
// absolute CLOCK_MONOTONIC deadlines with clock_nanosleep(TIMER_ABSTIME).
//
// Invariant: the next deadline is always the previous deadline plus the
// period the routine returned (or now plus that period after a restart), so
// the firing times never drift from the monotonic clock. Long sleeps are cut
// into slices of s_timerthread_slice_ns so that a stop is seen soon.
#include "platform/timerthread.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <new>

#include "platform/threadlocale.h"

namespace {

constexpr int64_t NS_PER_S = 1000000000;
constexpr int64_t NS_PER_MS = 1000000;

}  // namespace

// Longest single sleep: a stop waits at most this long for a sleeping thread.
static constexpr int64_t s_timerthread_slice_ns = 10 * NS_PER_MS;

// One running task; owned by timerthread_start's caller until timerthread_stop,
// then by the thread itself when it was stopped from inside its routine.
struct timerthread {
    pthread_t thread;                // the timer thread (for join and detach)
    std::atomic<pthread_t> self{};   // the same, stored by the timer thread itself when it starts
    t_timerthread_routine routine;   // called at each firing (timer thread)
    void *arg;                       // handed to routine; not owned
    std::atomic<bool> stop{false};   // set by timerthread_stop, read by the timer thread
    std::atomic<bool> selfowned{false};  // the thread frees this record when it ends
};

static int64_t ns_of(const timespec &ts) { return int64_t(ts.tv_sec) * NS_PER_S + ts.tv_nsec; }

static timespec timespec_of(int64_t ns)
{
    timespec ts;
    ts.tv_sec = time_t(ns / NS_PER_S);
    ts.tv_nsec = long(ns % NS_PER_S);
    return ts;
}

static int64_t monotonic_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ns_of(ts);
}

// Sleeps until the deadline (ns on CLOCK_MONOTONIC) or until a stop is asked.
static void sleep_until(timerthread *t, int64_t deadline)
{
    while (!t->stop.load(std::memory_order_relaxed)) {
        int64_t target = deadline;
        int64_t now = monotonic_ns();
        if (now >= deadline)
            return;
        if (deadline - now > s_timerthread_slice_ns)
            target = now + s_timerthread_slice_ns;
        timespec ts = timespec_of(target);
        int err = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        if (err == 0 && target == deadline)
            return;
    }
}

static void *timerthread_main(void *p)
{
    auto *t = static_cast<timerthread *>(p);
    t->self.store(pthread_self());
    threadlocale_use_c();
    int64_t deadline = monotonic_ns();
    while (!t->stop.load()) {
        bool restart = false;
        int64_t period = t->routine(t->arg, &restart);
        if (period < NS_PER_MS)
            period = NS_PER_MS;
        deadline = (restart ? monotonic_ns() : deadline) + period;
        sleep_until(t, deadline);
    }
    if (t->selfowned.load())
        delete t;
    return nullptr;
}

timerthread *timerthread_start(t_timerthread_routine routine, void *arg)
{
    auto *t = new (std::nothrow) timerthread;
    if (!t)
        return nullptr;
    t->routine = routine;
    t->arg = arg;
    if (const int err = pthread_create(&t->thread, nullptr, timerthread_main, t)) {
        delete t;
        errno = err;
        return nullptr;
    }
    pthread_setname_np(t->thread, "kroplay-timer");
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
        pthread_detach(t->thread);
        return;
    }
    t->stop.store(true);
    pthread_join(t->thread, nullptr);
    delete t;
}

bool timerthread_iscurrent(const timerthread *t)
{
    return t && pthread_equal(t->self.load(), pthread_self());
}
