// sched_internal.h - the scheduler's flags and settings that other kernel
// modules read or write, and atomic access to the global logical time.
//
// The flags are written by the thread that polls or runs the queue and read
// from any thread, so each is an atomic. The logical time lives in the
// takeover record (sched_records.h), whose layout an audio engine in another
// file shares; sched_time_get/sched_time_set reach it atomically.
#pragma once

#include <atomic>

#include "kernel/sched_records.h"
#include "kro/critical.h"
#include "kro/sched.h"
#include "kro/sysmem.h"

// A poll is under way (written by the polling thread).
extern std::atomic<int8_t> s_sched_inpoll;
// The low-priority queue is running (written by sched_dequeue, main thread;
// saved, cleared and restored by sched_poll).
extern std::atomic<int8_t> s_sched_inqueue;
// The cancel keys are ignored (sched_ignorecancel, sched_resetcancel).
extern std::atomic<int8_t> s_sched_ignorecmdperiod;
// An audio engine drives the scheduler (sched_set_takeover).
extern std::atomic<int8_t> g_sched_takeover;
// The application is in the background (sched_suspend, sched_resume).
extern std::atomic<int8_t> g_sched_suspended;
// Setting "disableschedstop": the cancel keys never stop the scheduler.
extern std::atomic<int8_t> g_kro_disable_schedstop;
// An alert or file dialog is open (the flag given to sched_ignorecancel).
extern std::atomic<int16_t> g_kro_inadvise;
// Passes per poll (20) and the slop (25.0 ms); see sched_setpollthrottle, sched_setslop.
extern std::atomic<kro_int> s_sched_throttle;
extern std::atomic<double> s_sched_slop;

// The global logical time (ms).
inline double sched_time_get()
{
    return std::atomic_ref<double>(g_sched_over.tk_time).load(std::memory_order_relaxed);
}
inline void sched_time_set(double t)
{
    std::atomic_ref<double>(g_sched_over.tk_time).store(t, std::memory_order_relaxed);
}

// The logical time as code outside a poll should see it (ms): the stored
// time while someone polls at every tick or firing; while the poller sleeps
// (the idle tick with overdrive off, the parked timer thread with overdrive
// on), the time it would have set by now. On the main thread a sleeping tick
// is caught up first (tick_catchup), so the time then stays put until the
// next tick, as between ticks. Any thread.
double sched_time_now(void);
// Ms of timer time from now until a poll of the global scheduler has work: 0
// when a MIDI packet waits or a clock is due, -1 when no clock is queued and no
// packet waits. Any thread; not under g_clock_critical.
double sched_pollwait(double now);
// Whether the global scheduler holds work a run waits for: a MIDI packet, or
// a clock in its queue that is not marked background, due at any time. Any
// thread; not under g_clock_critical.
bool sched_workwaits(void);
// Marks a clock as one that keeps time or polls for its owner (a named
// clock's tick, a file watcher's poll): set, it is no work a run without a
// display waits for. Main thread.
void clock_setbackground(t_clock *x, bool background);
// The same for the timer thread: -1 whenever overdrive is off (the idle tick
// polls then).
double sched_timerwait(double now);
// Work for the scheduler came (a clock in the global queue, a MIDI packet,
// overdrive switched): a sleeping tick and a parked timer thread wake and
// look again. Any thread; not under g_clock_critical.
void sched_wake(void);

// One edit of a clock queue (a scheduler's or a named clock's): the lock-out
// flag raised and g_clock_critical held for the guard's life, both undone on
// every path out, so a clock is never seen half-moved.
class ClockQueueEdit {
public:
    ClockQueueEdit() : old_(lockout_set(1)) { critical_enter(g_clock_critical); }
    ~ClockQueueEdit()
    {
        critical_exit(g_clock_critical);
        lockout_set(old_);
    }
    ClockQueueEdit(const ClockQueueEdit &) = delete;
    ClockQueueEdit &operator=(const ClockQueueEdit &) = delete;

private:
    kro_int old_;  // the lock-out flag found on entry
};
