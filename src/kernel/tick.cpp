// tick.cpp - the idle tick on the main thread.
//
// Order of one tick: re-entry guard, serial number, logical time, then under
// the main thread's recovery point: the low-priority queue, the paced system
// queue, the heaps' spare blocks, the poll (overdrive off), the debugger's
// auto-step. A stack overflow in one of these abandons the rest of that tick
// only; the next tick starts afresh. Invariant: s_tick_inside is set exactly
// while a tick runs, whatever way it ends.
//
// The sleep between ticks (tick_internal.h): s_tick_asleep is raised before
// the tick looks for work and lowered by whoever wakes it, so work that comes
// after the look always finds the flag raised and calls the waker.
#include "kro/tick.h"
#include "kernel/tick_internal.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "kernel/kroglobals.h"
#include "kernel/memheap.h"
#include "kernel/qelem_internal.h"
#include "kernel/sched_internal.h"
#include "kernel/sysexception_internal.h"
#include "kernel/systimer_internal.h"
#include "kro/console.h"
#include "kro/msgdebug.h"
#include "kro/qelem.h"
#include "kro/sched.h"
#include "kro/sysmem.h"
#include "kro/sysqelem.h"
#include "kro/systhread.h"
#include "obex/sysqelem_internal.h"
#include "kernel/msgdebug_internal.h"
#include "kernel/sysmem_internal.h"

// A tick is running (the re-entry guard). Main thread.
static std::atomic<bool> s_tick_inside{false};
// The tick sleeps: raised by tick_sleep, lowered by tick_wake (any thread).
static std::atomic<bool> s_tick_asleep{false};
// Real clock (ms) of the last tick, run or credited, of a sleep whose
// skipped ticks are still to be credited; -1 when there is none. Main thread.
static double s_tick_sleepfrom = -1;
// The event timer's period during that sleep (ms). Main thread.
static double s_tick_period = 1;
// The event timer's waker (not owned), and the lock held while it is called
// or changed.
static void (*s_tick_waker)(void) = nullptr;
static std::mutex s_tick_wakerlock;

namespace {

// Holds the re-entry guard for the tick's life.
class TickInside {
public:
    TickInside() = default;
    ~TickInside() { s_tick_inside.store(false); }
    TickInside(const TickInside &) = delete;
    TickInside &operator=(const TickInside &) = delete;
};

}  // namespace

static bool debugger_holds_message() { return g_msg_debug_intraceloop.load() != 0; }

// The steps of the tick that run under its recovery point.
static void tick_steps()
{
    if (!debugger_holds_message())
        sched_dequeue();
    sysqelem_dequeue();
    utils_poll();
    if (!kro_preempt.load() && !debugger_holds_message())
        sched_poll();
    if (debugger_holds_message())  // tested again: the poll may have started one
        msg_debug_pollautostep();
}

void kro_tick(void)
{
    if (s_tick_inside.exchange(true))
        return;
    TickInside inside;
    g_kro_serialno.fetch_add(1);
    try {
        if (!debugger_holds_message())
            sched_settime();
        sysexception_guard(0, tick_steps);
    } catch (...) {
        error("kro_tick: a step ended with an unexpected exception");
    }
}

void milf_idle(void) { kro_tick(); }

//==============================================================================
// The sleep between ticks.

// Credits the ticks a sleep skipped: the serial number counts them, and the
// event number and the logical time move on as one tick would move them. At
// a tick (atTick) the ticks skipped are those before it; otherwise those up
// to now, and the sleep goes on being credited from the last of them.
static void credit_skipped(bool atTick)
{
    if (s_tick_sleepfrom < 0)
        return;
    const double periods = (systimer_gettime() - s_tick_sleepfrom) / s_tick_period;
    const double skipped = atTick ? std::ceil(periods) - 1 : std::floor(periods);
    if (skipped >= 1) {
        g_kro_serialno.fetch_add(kro_int(std::fmin(skipped, 1e9)));
        if (!debugger_holds_message())
            sched_settime();
    }
    s_tick_sleepfrom = atTick ? -1 : s_tick_sleepfrom + std::fmax(skipped, 0) * s_tick_period;
}

// Ms until the tick has work: 0 for now, -1 for none that it knows of.
static double tick_wait()
{
    if (debugger_holds_message() || qelem_pending() || utils_pollwanted())
        return 0;
    double wait = sysqelem_wait();
    if (!kro_preempt.load()) {
        const double clocks = sched_pollwait(systimer_time());
        if (clocks >= 0 && (wait < 0 || clocks < wait))
            wait = clocks;
    }
    return wait;
}

bool tick_workpending(void)
{
    return qelem_pending() || utils_pollwanted() || sysqelem_wait() >= 0 || sched_workwaits();
}

double tick_sleep(double period)
{
    s_tick_asleep.store(true);  // before the look: work that comes later wakes the tick
    const double wait = tick_wait();
    if (wait >= 0 && wait <= period) {
        s_tick_asleep.store(false);
        return period;
    }
    s_tick_sleepfrom = systimer_gettime();
    s_tick_period = period > 0 ? period : 1;
    return wait;
}

void tick_resume(void)
{
    s_tick_asleep.store(false);
    credit_skipped(true);
}

void tick_setwaker(void (*waker)(void))
{
    std::lock_guard<std::mutex> lock(s_tick_wakerlock);
    s_tick_waker = waker;
}

void tick_wake(void)
{
    if (!s_tick_asleep.load() || !s_tick_asleep.exchange(false))
        return;
    std::lock_guard<std::mutex> lock(s_tick_wakerlock);
    if (s_tick_waker)
        s_tick_waker();
}

bool tick_asleep(void) { return s_tick_asleep.load(); }

void tick_catchup(void)
{
    if (!s_tick_asleep.load() || !systhread_ismainthread())
        return;
    credit_skipped(false);
    tick_wake();
}
