// sched.cpp - the scheduler: the takeover record and its symbols, the poll
// of the global clock queue and the MIDI input ring, the hand-off of MIDI
// packets, stop and resume, the cancel keys, takeover and overdrive changes,
// the context queries and the settings.
//
// Invariant: a poll makes at most s_sched_throttle passes; each pass hands
// on at most one MIDI packet and runs at most one clock, which it unlinks
// and marks unset (state -1) under g_clock_critical before calling it, so a
// clock's function may set that clock again at once. The logical time is the
// poll's time between passes and again when the poll ends.
//
// Recovery: each pass runs under the thread's poll recovery point (on the
// main thread, the tick's point); a stack overflow abandons the pass under
// way and the poll goes on with the next one. Flags that a poll raises are
// lowered by guards, so an abandoned poll leaves none raised.
#include "kernel/sched_internal.h"

#include <cmath>

#include "kernel/kroglobals.h"
#include "kernel/midihooks.h"
#include "kernel/qelem_internal.h"
#include "kernel/shellhooks.h"
#include "kernel/sysexception_internal.h"
#include "kernel/systimer_internal.h"
#include "kernel/tick_internal.h"
#include "kro/clock.h"
#include "kro/console.h"
#include "kro/critical.h"
#include "kro/kutils.h"
#include "kro/linklist.h"
#include "kro/outlet.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/sysqelem.h"
#include "kro/systhread.h"
#include "kro/systimer.h"
#include "obex/classregistry.h"
#include "kernel/lockout.h"
#include "platform/systhread_internal.h"
#include "kernel/clock_internal.h"
#include "kernel/symbol_internal.h"
#include "obex/sysqelem_internal.h"

//==============================================================================
// State

t_takeover g_sched_over;
std::atomic<kro_int> g_kro_ouchstop{0};

std::atomic<int8_t> s_sched_inpoll{0};
std::atomic<int8_t> s_sched_inqueue{0};
std::atomic<int8_t> s_sched_ignorecmdperiod{0};
std::atomic<int8_t> g_sched_takeover{0};
std::atomic<int8_t> g_sched_suspended{0};
std::atomic<int8_t> g_kro_disable_schedstop{0};
std::atomic<int16_t> g_kro_inadvise{0};
std::atomic<kro_int> s_sched_throttle{20};
std::atomic<double> s_sched_slop{25.0};

// A MIDI packet older than this (ms before the poll's time) gets the poll's time.
static constexpr double s_sched_midimaxage = 1000.0;
// How long the cancel keys stay ignored after sched_ignorecancel(0), in ms.
static constexpr kro_int s_sched_cancelgrace = 1000;
// The outlet an engine may store through "##suspend##" (not owned), or null.
static t_outlet *s_sched_suspendresume_out = nullptr;
// A byte for the engine (takeover record); the system neither reads nor writes it.
static volatile char s_sched_timedummy = 0;
// Clears the ignoring of the cancel keys after the grace period; made by
// sched_init, never freed. Main thread.
static t_clock *s_sched_resetclock = nullptr;
// sched_init has run.
static bool s_sched_inited = false;

namespace {

// Raises a flag for the guard's life and lowers it on every path out.
class FlagRaised {
public:
    explicit FlagRaised(std::atomic<int8_t> &flag) : flag_(flag) { flag_.store(1); }
    ~FlagRaised() { flag_.store(0); }
    FlagRaised(const FlagRaised &) = delete;
    FlagRaised &operator=(const FlagRaised &) = delete;

private:
    std::atomic<int8_t> &flag_;  // not owned
};

// What one poll works with.
struct PollFrame {
    double now;        // the poll's time (ms)
    double slop;       // read once per poll (ms)
    bool usingdriver;  // a MIDI driver is in use (read once per poll)
};

}  // namespace

//==============================================================================
// Start-up and shutdown

static void takeover_init()
{
    g_sched_over.tk_takeaction = systimer_takeaction;
    g_sched_over.tk_settakeover = sched_set_takeover;
    g_sched_over.tk_time = 0.0;
    g_sched_over.tk_srms = 44.1;
    g_sched_over.tk_mssr = 1.0 / 44.1;
    g_sched_over.tk_srms2 = 44.1;
    g_sched_over.tk_mssr2 = 1.0 / 44.1;
    g_sched_over.tk_dummy = &s_sched_timedummy;
    g_sched_over.tk_inisr = &g_timer_in_isr;
    g_sched_over.tk_preempt = &kro_preempt;
    symbol_bindvalue(gensym("__takeover"), &g_sched_over);
}

static void *sched_resetcancel_clockfn(void *, ...)
{
    sched_resetcancel();
    return nullptr;
}

void sched_init(void)
{
    if (s_sched_inited)
        return;
    s_sched_inited = true;
    symbol_bindvalue(gensym("##suspend##"), &s_sched_suspendresume_out);
    symbol_bindvalue(gensym("##_initialenable_##"), reinterpret_cast<void *>(intptr_t(1)));
    symbol_bindvalue(gensym("sched_start"), reinterpret_cast<void *>(fn_cast<void (*)(void)>(&systimer_start)));
    takeover_init();
    sysqelem_initclass();
    s_sched_resetclock = clock_new(nullptr, sched_resetcancel_clockfn);
}

void sched_start(void) { systimer_start(); }

void sched_midiinit(kro_int flag)
{
    if (flag)
        kro_upcall(kro_midihooks.sysmidi_init);
}

void sched_close(void)
{
    systimer_stop();
    kro_upcall(kro_midihooks.sysmidi_stop);
}

//==============================================================================
// MIDI packets

// Data bytes that each running message type needs (note off, note on,
// polyphonic pressure, control change, program change, channel pressure,
// pitch bend, system).
static const kro_int s_midi_databytes[8] = {2, 2, 2, 2, 1, 1, 2, 0};

// Takes a status byte into the port's running status -> where the data
// begins (0 or 1).
static kro_int take_status(t_midiport *port, unsigned char status)
{
    port->p_runtype = (status >> 4) & 7;
    port->p_runchan = (status & 15) + port->p_chanoffset;
    if ((status == 240 || status == 247) && g_midi_sysexin && linklist_getsize(g_midi_sysexin) > 0) {
        port->p_sysexmode = 1;
        return 0;  // the status byte stays in the system-exclusive data
    }
    port->p_sysexmode = 0;  // any other status byte ends system-exclusive data
    return 1;
}

// Hands a channel message of the port's running type to its input list; a
// message with fewer data bytes than its type needs hands on nothing.
static void hand_channel_message(t_midiport *port, const unsigned char *data, kro_int n)
{
    kro_int type = port->p_runtype & 7;
    if (type == 7 || n < s_midi_databytes[type])
        return;
    kro_int channel = port->p_runchan + 1;
    switch (type) {
    case 0:  // note off: pitch, velocity 0
        stdin_iterate2(g_midi_notein, port, data[0], 0, channel);
        break;
    case 1:  // note on: pitch, velocity
        stdin_iterate2(g_midi_notein, port, data[0], data[1], channel);
        break;
    case 2:  // polyphonic pressure: pitch, pressure
        stdin_iterate2(g_midi_polyin, port, data[0], data[1], channel);
        break;
    case 3:  // control change: number, value
        stdin_iterate2(g_midi_ctlin, port, data[0], data[1], channel);
        break;
    case 4:  // program change
        stdin_iterate1(g_midi_pgmin, port, data[0], channel);
        break;
    case 5:  // channel pressure
        stdin_iterate1(g_midi_touchin, port, data[0], channel);
        break;
    case 6:  // pitch bend: the high (second) data byte
        stdin_iterate1(g_midi_bendin, port, data[1], channel);
        break;
    }
}

// Hands system-exclusive bytes on; a 247 among them ends the mode.
static void hand_sysex(t_midiport *port, unsigned char *data, kro_int n)
{
    if (n < 1)
        return;
    if (g_midi_sysexin)
        midiin_iterate(g_midi_sysexin, port, data, n);
    for (kro_int i = 0; i < n; i++) {
        if (data[i] == 247)
            port->p_sysexmode = 0;
    }
}

void sched_midipacket(t_midiport *port, unsigned char *bytes, double time, kro_int count)
{
    if (!port)
        return;
    port->p_packet = bytes;
    port->p_packetlen = count;
    evnum_incr();
    sched_time_set(time);
    if (!bytes || count < 1)
        return;
    if (bytes[0] > 247) {  // real time: the byte alone, nothing else of the packet
        midiin_iterate(g_midi_rtin, port, bytes, 1);
        return;
    }
    if (g_midi_midiin)
        midiin_iterate(g_midi_midiin, port, bytes, count);
    kro_int pos = (bytes[0] & 0x80) ? take_status(port, bytes[0]) : 0;
    hand_channel_message(port, bytes + pos, count - pos);
    if (port->p_sysexmode)
        hand_sysex(port, bytes + pos, count - pos);
}

// Takes one packet from the ring and hands it on -> whether one came.
static bool take_packet(const PollFrame &frame)
{
    t_midiport *port = nullptr;
    unsigned char *bytes = nullptr;
    double time = 0.0;
    kro_int count = 0;
    if (kro_upcall_or(-1, kro_midihooks.sysmidi_rcvpacket, &port, &bytes, &time, &count) != 0)
        return false;
    if (time < frame.now - s_sched_midimaxage)
        time = frame.now;
    sched_midipacket(port, bytes, time, count);
    sched_time_set(frame.now);
    return true;
}

//==============================================================================
// The poll

// Unlinks the head clock of the global queue when it is due -> it, or null.
// The logical time becomes its nominal time when it is late by less than the slop.
static t_clock *take_due_clock(const PollFrame &frame)
{
    critical_enter(g_clock_critical);
    t_clock *c = g_sched_clkset;
    if (c && c->c_time <= frame.now) {
        if (frame.now - c->c_time < frame.slop)
            sched_time_set(c->c_nominal);
        g_sched_clkset = c->c_next;
        c->c_next = nullptr;
        c->c_state = -1;
    } else {
        c = nullptr;
    }
    critical_exit(g_clock_critical);
    return c;
}

// One pass -> false when it found neither a packet nor a due clock.
static bool poll_pass(const PollFrame &frame)
{
    sched_time_set(frame.now);
    bool packet = frame.usingdriver && take_packet(frame);
    t_clock *c = take_due_clock(frame);
    if (c)
        clock_execute(c);
    return packet || c;
}

// The passes, each under the poll's recovery point: a pass abandoned by a
// stack overflow counts, and the poll goes on with the next one.
static void poll_passes(const PollFrame &frame, kro_int throttle)
{
    kro_int pass = 0;
    bool finished = false;
    while (!finished && pass < throttle) {
        sysexception_guard(1, [&] {
            while (pass < throttle) {
                pass++;
                if (!poll_pass(frame))
                    break;
            }
            finished = true;
        });
    }
}

// The cancel-key test of the poll -> true when the keys stopped the scheduler.
static bool cancel_keys_stop()
{
    if (g_sched_suspended.load() || s_sched_ignorecmdperiod.load() || g_kro_disable_schedstop.load())
        return false;
    if (!CmdPeriodDown())
        return false;
    ouchstring("Choose Resume to restart the scheduler.");
    sched_stop();
    return true;
}

void sched_takepoll(void)
{
    kro_int throttle = s_sched_throttle.load();
    if (g_kro_ouchstop.load() || cancel_keys_stop())
        return;
    if (kro_preempt.load())
        systhread_timerstacksetup();
    FlagRaised inpoll(s_sched_inpoll);
    LockoutGuard lockout;
    PollFrame frame{sched_time_get(), s_sched_slop.load(), kro_upcall(kro_midihooks.sysmidi_usingdriver) != 0};
    poll_passes(frame, throttle);
    sched_time_set(frame.now);
}

namespace {

// Clears the queue flag for the guard's life, then restores what it found.
class QueueFlagCleared {
public:
    QueueFlagCleared() : old_(s_sched_inqueue.exchange(0)) {}
    ~QueueFlagCleared() { s_sched_inqueue.store(old_); }
    QueueFlagCleared(const QueueFlagCleared &) = delete;
    QueueFlagCleared &operator=(const QueueFlagCleared &) = delete;

private:
    int8_t old_;  // the flag found on entry
};

}  // namespace

void sched_poll(void)
{
    QueueFlagCleared queueflag;
    sched_time_set(systimer_time());
    evnum_incr();
    sched_takepoll();
}

void sched_settime(void)
{
    evnum_incr();
    if (!kro_preempt.load())
        sched_time_set(systimer_time());
}

//==============================================================================
// Waiting for work

double sched_pollwait(double now)
{
    if (kro_upcall(kro_midihooks.sysmidi_usingdriver) && kro_upcall(kro_midihooks.sysmidi_pending))
        return 0;
    critical_enter(g_clock_critical);
    const t_clock *head = g_sched_clkset;
    const double due = head ? head->c_time : 0.0;
    critical_exit(g_clock_critical);
    if (!head)
        return -1;
    return due > now ? due - now : 0;
}

bool sched_workwaits(void)
{
    if (kro_upcall(kro_midihooks.sysmidi_usingdriver) && kro_upcall(kro_midihooks.sysmidi_pending))
        return true;
    critical_enter(g_clock_critical);
    const t_clock *c = g_sched_clkset;
    while (c && c->c_background)
        c = c->c_next;
    critical_exit(g_clock_critical);
    return c != nullptr;
}

double sched_timerwait(double now) { return kro_preempt.load() ? sched_pollwait(now) : -1; }

void sched_wake(void)
{
    tick_wake();
    systimer_wake();
}

double sched_time_now(void)
{
    if (kro_preempt.load())  // the timer thread polls; parked, it would have polled by now
        return systimer_parked() ? systimer_time() : sched_time_get();
    if (!tick_asleep())
        return sched_time_get();
    if (systhread_ismainthread()) {
        tick_catchup();
        return sched_time_get();
    }
    return systimer_time();
}

//==============================================================================
// Stop, resume and recovery

void sched_stop(void)
{
    LockoutGuard lockout;
    critical_enter(g_clock_critical);
    g_kro_ouchstop.store(1);
    t_clock *c = g_sched_clkset;
    g_sched_clkset = nullptr;
    while (c) {
        t_clock *next = c->c_next;
        c->c_next = nullptr;
        c->c_state = -1;
        c = next;
    }
    critical_exit(g_clock_critical);
}

void sched_restart(void)
{
    g_kro_ouchstop.store(0);
    // sched_stop dropped the clock that would have ended the grace period of
    // the cancel keys: with no alert open, they are heeded again now.
    if (!g_kro_inadvise.load())
        s_sched_ignorecmdperiod.store(0);
}

static void *sched_stackouch_deferred(void *, ...)
{
    stackouch();
    return nullptr;
}

void sched_abort(void *record)
{
    lockout_set(0);
    defer(nullptr, sched_stackouch_deferred, nullptr, 0, nullptr);
}

int16_t sched_ignorecancel(int16_t flag)
{
    int16_t old = g_kro_inadvise.exchange(flag);
    if (flag) {
        s_sched_ignorecmdperiod.store(1);
        if (s_sched_resetclock)
            clock_unset(s_sched_resetclock);  // an earlier grace period must not end this one
    } else if (s_sched_resetclock) {
        clock_delay(s_sched_resetclock, s_sched_cancelgrace);
    } else {
        sched_resetcancel();  // no scheduler yet: nothing to wait with
    }
    return old;
}

void sched_resetcancel(void) { s_sched_ignorecmdperiod.store(0); }

void sched_suspend(void)
{
    g_sched_suspended.store(1);
    if (g_kro_debug.load())
        post("sched_suspend");
}

void sched_resume(void)
{
    g_sched_suspended.store(0);
    if (g_kro_debug.load())
        post("sched_resume");
}

void sched_notifysuspend(void)
{
    if (s_sched_suspendresume_out)
        outlet_int(s_sched_suspendresume_out, 0);
}

void sched_notifyresume(void)
{
    if (s_sched_suspendresume_out)
        outlet_int(s_sched_suspendresume_out, 1);
}

//==============================================================================
// Queries

kro_int sched_isinpoll(void)
{
    if (!s_sched_inpoll.load())
        return 0;
    return kro_preempt.load() ? systhread_istimerthread() : 1;
}

kro_int sched_isinqueue(void)
{
    if (!s_sched_inqueue.load())
        return 0;
    return kro_preempt.load() ? systhread_ismainthread() : 1;
}

kro_int isr(void)
{
    return (kro_preempt.load() && s_sched_inpoll.load() && systhread_istimerthread()) ? 1 : 0;
}

//==============================================================================
// Settings

// Sets a count of at least 1 (-1 keeps it) -> the value in force.
static kro_int set_throttle(std::atomic<kro_int> &value, kro_int n, kro_int *old, const char *who)
{
    kro_int previous = value.load();
    if (old)
        *old = previous;
    if (n == -1)
        return previous;
    if (n < 1) {
        error("%s: %d: must be 1 or more", who, n);
        return previous;
    }
    value.store(n);
    return n;
}

kro_int sched_setpollthrottle(kro_int n, kro_int *old)
{
    return set_throttle(s_sched_throttle, n, old, "sched_setpollthrottle");
}

kro_int sched_setqueuethrottle(kro_int n, kro_int *old)
{
    return set_throttle(g_sched_qthrottle, n, old, "sched_setqueuethrottle");
}

void sched_setslop(double slop, double *old)
{
    if (old)
        *old = s_sched_slop.load();
    if (slop == -1.0)
        return;
    if (!(slop >= 0.0) || std::isinf(slop)) {
        error("sched_setslop: %f: must be 0 or more", slop);
        return;
    }
    s_sched_slop.store(slop);
}

//==============================================================================
// Takeover and overdrive

// Starts the timer again (when start is set) at the logical time as it stands.
static void restart_timer_at_logical_time(bool start)
{
    double t = sched_time_get();
    if (start)
        systimer_startat(t);  // already running: the next line sets the time
    systimer_settime(t);
}

void sched_set_takeover(void *engine)
{
    LockoutGuard lockout;
    if (engine && !g_sched_takeover.load()) {
        if (kro_preempt.load())
            systimer_stop();
        g_sched_takeover.store(1);
    } else if (!engine && g_sched_takeover.load()) {
        restart_timer_at_logical_time(kro_preempt.load() != 0);
        g_sched_takeover.store(0);
    }
}

void sched_preempt(int16_t oldvalue, int16_t newvalue)
{
    if (!g_sched_takeover.load())
        return;  // the timer runs in both modes; overdrive only picks the polling thread
    if (!oldvalue && newvalue)
        systimer_stop();
    else if (oldvalue && !newvalue)
        restart_timer_at_logical_time(true);
}

//==============================================================================
// Dumps

void sched_takedump(void)
{
    post("time %.4f", sched_time_get());
    LockoutGuard lockout;
    critical_enter(g_clock_critical);
    kro_int position = 1;
    for (t_clock *c = g_sched_clkset; c; c = c->c_next)
        post("%3d: t %8.2f %8.2f %5d", position++, c->c_time, c->c_nominal, c->c_spare);
    critical_exit(g_clock_critical);
}

kro_int sched_printqueue(void)
{
    kro_int count = 0;
    qelem_critical_enter();
    for (t_qelem *q = g_sched_qstub.q_next; q; q = q->q_next)
        post("%d: %p", count++, static_cast<void *>(q));
    qelem_critical_exit();
    return count;
}

void sched_ouch(void) {}
void sched_printthreads(void) {}
void fsave_call(void) {}
