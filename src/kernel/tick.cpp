// tick.cpp - the idle tick on the main thread.
//
// Order of one tick: re-entry guard, serial number, logical time, then under
// the main thread's recovery point: the low-priority queue, the paced system
// queue, the heaps' spare blocks, the poll (overdrive off), the debugger's
// auto-step. A stack overflow in one of these abandons the rest of that tick
// only; the next tick starts afresh. Invariant: s_tick_inside is set exactly
// while a tick runs, whatever way it ends.
#include "kro/tick.h"

#include <atomic>

#include "kernel/kroglobals.h"
#include "kernel/sysexception_internal.h"
#include "kro/console.h"
#include "kro/msgdebug.h"
#include "kro/qelem.h"
#include "kro/sched.h"
#include "kro/sysmem.h"
#include "kro/sysqelem.h"

// A tick is running (the re-entry guard). Main thread.
static std::atomic<bool> s_tick_inside{false};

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
