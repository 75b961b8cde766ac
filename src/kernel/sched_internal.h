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
// Calls of kro/sched.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Binds "##suspend##", "##_initialenable_##", "sched_start" and "__takeover",
 * fills the takeover record and sets up the paced system queue's class. Once
 * at start-up, before the scheduler runs; a second call does nothing. */
void sched_init(void);
/* Starts the scheduler's timer. */
void sched_start(void);
/* flag non-zero: starts the MIDI system; 0: nothing. */
void sched_midiinit(kro_int flag);
/* Stops the timer and the MIDI system; shutdown. */
void sched_close(void);

/* The timer thread's and the tick's poll: copies the timer time into the
 * logical time, counts an event and runs sched_takepoll, with the queue flag
 * cleared meanwhile. */
void sched_poll(void);
/* Counts an event; with overdrive off copies the timer time into the logical
 * time. The tick calls it first. Main thread. */
void sched_settime(void);
/* The poll itself, at the logical time as it stands. */
void sched_takepoll(void);
/* Hands one MIDI packet (bytes not owned; count bytes) received on port to
 * the MIDI input lists, with the logical time set to time meanwhile. A null
 * port or a packet with too few bytes for its status hands on nothing. */
void sched_midipacket(struct _midiportinfo *port, unsigned char *bytes, double time, kro_int count);

/* Stops the scheduler until sched_restart and drops every clock of the global
 * clock queue (they must be set again). Any thread. */
void sched_stop(void);
/* Lets the scheduler run again (the Resume command). */
void sched_restart(void);
/* The recovery handler of the tick and the poll (t_sysexception_handler):
 * clears the lock-out flag and hands the stack-overflow report (stackouch) to
 * the main thread. record: the thread's recovery record (not used). */
void sched_abort(void *record);
/* flag non-zero: the cancel keys are ignored from now on; 0: heeded again
 * 1000 ms (logical time) later. Returns the previous "alert open" flag, and
 * records flag as the new one. Alerts and file dialogs call it on opening and
 * closing. */
int16_t sched_ignorecancel(int16_t flag);
/* The cancel keys are heeded again. */
void sched_resetcancel(void);
/* Posts the scheduler's state: "time %.4f" and one line per queued clock. */
void sched_takedump(void);
/* Posts one line per element of the low-priority queue -> their number. */
kro_int sched_printqueue(void);
/* Do nothing. */
void sched_ouch(void);
void sched_printthreads(void);
void fsave_call(void);

/* Send 0 / 1 out of the outlet an engine stored through "##suspend##", if any. */
void sched_notifysuspend(void);
void sched_notifyresume(void);

/* Sets the slop in ms (at least 0; -1 keeps it); the previous value goes to
 * *old when old is not null. A negative value other than -1 is refused. */
void sched_setslop(double slop, double *old);

/* Called before the overdrive setting changes from old to new: during a
 * takeover stops the timer (going on) or restarts it at the logical time
 * (going off); otherwise nothing. Main thread. */
void sched_preempt(int16_t oldvalue, int16_t newvalue);

/* The class's free function: when x is current the global scheduler becomes
 * current; every clock still queued in x is unset. */
void scheduler_free(struct scheduler *x);

/* Carries out the recorded run: makes its scheduler current and runs at most
 * 20 of its clocks whose nominal time is not after the recorded time, then
 * sets its time to that and restores the previous current scheduler. */
void scheduler_dorun(void);

KRO_EXTERN_C_END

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
