// systimer.cpp - the scheduler's timer, the take-action function of an
// audio engine, the real clock and the system time.
//
// The timer time follows a reference clock: the real clock shifted so that it
// read the timer time when the timer time was last set (systimer_settime,
// systimer_reset, systimer_start). Each firing advances the timer time by one
// increment and pulls it back to the reference when the two are more than
// one increment apart, so the timer time never drifts from the real clock and
// a time handed back by an audio engine is continued, not thrown away.
//
// The timer thread parks when it has nothing to do: with overdrive off it
// only advances the timer time, and with overdrive on it has work only when a
// clock comes due or a MIDI packet waits. A parked thread waits on a condition
// until it is woken (a clock set, a packet, overdrive switched on, a stop) or
// until shortly before the next clock is due. The firings it skips still
// count: whoever reads the timer time meanwhile (systimer_time) applies them
// as the thread would have, one increment per period on the same grid with
// the same re-synchronisation rule, and the thread applies the rest when it
// wakes and goes on firing on that grid. So the timer time a reader sees is
// the same whether the thread fired or parked.
//
// Dates count local seconds since 1 January 1904 (unsigned, 32 bits): the
// current local time comes from localtime_r, and the conversions between
// seconds and dates are plain calendar arithmetic, so that a date made from
// seconds always gives the same seconds back, daylight-saving changes
// included.
#include "kernel/systimer_internal.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "kernel/kroglobals.h"
#include "kernel/sched_internal.h"
#include "kernel/sysfile_internal.h"
#include "kro/console.h"
#include "kro/critical.h"
#include "kro/sched.h"
#include "kro/sysexception.h"
#include "platform/sysprims.h"
#include "platform/timerthread.h"
#ifdef _WIN32
#include "platform/wintimer.h"
#endif

std::atomic<double> g_timer_current_time{0.0};
std::atomic<double> g_timer_increment{0.0};

// The timer task: installed flag (any thread reads) and the running thread
// (guarded by s_systimer_lock; null while stopped).
static std::atomic<int8_t> s_systimer_started{0};
static timerthread *s_systimer_thread = nullptr;
static std::mutex s_systimer_lock;
// Another take-action request arrived while a take-action poll was running.
static std::atomic<int8_t> s_systimer_todo{0};
// Reference clock = real clock + this offset (ms); set with the timer time.
static std::atomic<double> s_systimer_offset{0.0};
// The real clock's base in ns of CLOCK_MONOTONIC (taken once, on first use).
static std::once_flag s_ostime_once;
static int64_t s_ostime_startnanos = 0;
// The clock that tests install in place of the real one, or null.
static std::atomic<double (*)(void)> s_systimer_clocksource{nullptr};

// Parking. s_park_lock guards the fields below and, while the thread is
// parked, the timer time; it is never held while a poll runs, and it is taken
// before g_clock_critical, never inside it.
// Both are made once and never destroyed: a process that exits while the
// thread is parked must not destroy the condition it waits on (destroying a
// condition with a waiter blocks the exit for ever).
static std::mutex &s_park_lock = *new std::mutex;
static std::condition_variable &s_park_wait = *new std::condition_variable;  // the parked thread waits on it
// The thread is parked: firings from s_park_next on are skipped. Read without
// the lock by systimer_time and systimer_wake; changed under it.
static std::atomic<bool> s_parked{false};
static double s_park_next = 0.0;      // real clock (ms) of the next skipped firing
static bool s_park_woken = false;     // systimer_wake was called since the thread parked
static uint64_t s_park_run = 0;       // the running thread's number: a stopped one never parks again

// Seconds from 1 January 1904 to 1 January 1970.
static constexpr int64_t s_systime_epoch1904 = 2082844800;

//==============================================================================
// The real clock

static int64_t monotonic_nanos()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double systimer_gettime(void)
{
    if (double (*source)(void) = s_systimer_clocksource.load())
        return source();
#ifdef _WIN32
    return wintimer_elapsed();
#endif
    std::call_once(s_ostime_once, [] { s_ostime_startnanos = monotonic_nanos(); });
    return double(monotonic_nanos() - s_ostime_startnanos) * 0.000001;
}

void systimer_setclocksource(double (*now_ms)(void)) { s_systimer_clocksource.store(now_ms); }

static void apply_skipped(double now);

//==============================================================================
// Timer time and increment

void systimer_settime(double t)
{
    std::lock_guard<std::mutex> lock(s_park_lock);
    const double now = systimer_gettime();
    if (s_parked.load())
        apply_skipped(now);  // the firings before the change count from the old time
    s_systimer_offset.store(t - now);
    g_timer_current_time.store(t);
}

void systimer_reset(void) { systimer_settime(0.0); }

void systimer_setinterval(double ms)
{
    if (!(ms >= g_timer_minincrement))  // also refuses NaN
        ms = g_timer_minincrement;
    g_timer_increment.store(ms);
}

static double current_increment()
{
    return std::max(g_timer_increment.load(), g_timer_minincrement);
}

// The time between firings (ms): the increment in whole milliseconds, at least 1.
static double current_period(double increment) { return double(std::max<kro_int>(1, kro_int(increment))); }

//==============================================================================
// Skipped firings

// Applies the firings skipped up to the real time now (ms): each at its time
// on the grid, as systimer_isr would have made it (without the poll).
// s_park_lock held, thread parked.
static void apply_skipped(double now)
{
    const double increment = current_increment();
    const double period = current_period(increment);
    // Beyond this many firings the pattern of re-synchronisations repeats:
    // the earlier ones change nothing the later ones do not redo.
    constexpr double kMostFirings = 100000;
    if ((now - s_park_next) / period > kMostFirings) {
        double late = std::floor((now - s_park_next) / period) - kMostFirings;
        s_park_next += late * period;
        g_timer_current_time.store(s_park_next + s_systimer_offset.load());  // re-synchronised there
    }
    double current = g_timer_current_time.load();
    while (s_park_next <= now) {
        const double reference = s_park_next + s_systimer_offset.load();
        if (std::fabs(reference - current) > increment)
            current = reference;  // the next firing is counted from this one: the same grid
        double firings = 1;
        if (increment == period)  // the two clocks keep step: no re-synchronisation comes
            firings = std::floor((now - s_park_next) / period) + 1;
        current += firings * increment;
        s_park_next += firings * period;
    }
    g_timer_current_time.store(current);
}

double systimer_time(void)
{
#ifdef _WIN32
    // A parked Windows timer does not fire: its firings would have set the
    // timer time to the clock.
    if (wintimer_parked()) {
        const double now = wintimer_elapsed();
        g_timer_current_time.store(now);
        return now;
    }
#endif
    if (!s_parked.load())
        return g_timer_current_time.load();
    std::lock_guard<std::mutex> lock(s_park_lock);
    if (s_parked.load())
        apply_skipped(systimer_gettime());
    return g_timer_current_time.load();
}

bool systimer_parked(void)
{
#ifdef _WIN32
    return wintimer_parked();
#endif
    return s_parked.load();
}

void systimer_wake(void)
{
#ifdef _WIN32
    wintimer_wake();
    return;
#endif
    if (!s_parked.load())
        return;
    {
        std::lock_guard<std::mutex> lock(s_park_lock);
        s_park_woken = true;
    }
    s_park_wait.notify_all();
}

// Parks after a firing at the real time now: firings from now + period on
// are skipped. s_park_lock held.
static void park_locked(double now, double period)
{
    s_park_woken = false;
    s_park_next = now + period;
    s_parked.store(true);
}

// Applies the skipped firings up to now and ends the parking -> ms to the
// next firing on the grid. s_park_lock held.
static double unpark_locked(double now)
{
    apply_skipped(now);
    s_parked.store(false);
    return s_park_next - now;
}

void systimer_park(double period)
{
    std::lock_guard<std::mutex> lock(s_park_lock);
    park_locked(systimer_gettime(), period);
}

double systimer_unpark(void)
{
    std::lock_guard<std::mutex> lock(s_park_lock);
    return s_parked.load() ? unpark_locked(systimer_gettime()) : 0.0;
}

// After a firing of the thread numbered run (period: to the next firing, ms):
// parks while the thread has nothing to do -> the time to its next firing in
// ns; *restart is set when that time counts from now.
static int64_t park_while_idle(uint64_t run, double period, bool *restart)
{
    std::unique_lock<std::mutex> lock(s_park_lock);
    if (run != s_park_run)
        return int64_t(period * 1000000);  // stopped: the thread ends after this firing
    // Parked first, then the test: work that comes after the test wakes the thread.
    park_locked(systimer_gettime(), period);
    const double due = sched_timerwait(g_timer_current_time.load());
    if (due >= 0 && due <= 2 * period) {
        s_parked.store(false);
        return int64_t(period * 1000000);
    }
    const auto woken = [run] { return s_park_woken || run != s_park_run; };
    if (due < 0)
        s_park_wait.wait(lock, woken);
    else  // wakes a firing or two before the clock is due
        s_park_wait.wait_for(lock, std::chrono::duration<double, std::milli>(due - 2 * period), woken);
    *restart = true;
    return int64_t(unpark_locked(systimer_gettime()) * 1000000);
}

//==============================================================================
// The task routine and its poll

kro_int systimer_isr(bool *restart)
{
    double increment = current_increment();
    double reference = systimer_gettime() + s_systimer_offset.load();
    // Both edits are exchanges: a time set meanwhile by another thread wins.
    double current = g_timer_current_time.load();
    if (std::fabs(reference - current) > increment) {
        g_timer_current_time.compare_exchange_strong(current, reference);
        *restart = true;
    }
    if (kro_preempt.load() && !g_timer_in_isr.load())
        systimer_pollaction();
    current = g_timer_current_time.load();
    g_timer_current_time.compare_exchange_strong(current, current + increment);
    return std::max<kro_int>(1, kro_int(increment));
}

// The timer thread's routine: one firing, then parking while there is
// nothing to do; nothing may escape into the thread. arg: the run number.
static int64_t systimer_firing(void *arg, bool *restart)
{
    try {
        const kro_int period = systimer_isr(restart);
        return park_while_idle(uint64_t(reinterpret_cast<uintptr_t>(arg)), double(period), restart);
    } catch (...) {
        g_timer_in_isr.store(0);
        error("systimer: a scheduler poll ended with an unexpected exception");
        return 1000000;
    }
}

void systimer_pollaction(void)
{
    if (critical_tryenter(nullptr) != 0)
        return;  // busy: skip this firing
    if (!kro_preempt.load()) {
        critical_exit(nullptr);  // overdrive went off meanwhile: the main thread polls
        return;
    }
    g_timer_in_isr.store(1);
    sysexception_set(SYSEXCEPTION_KIND_THREAD);
    sched_poll();
    critical_exit(nullptr);
    g_timer_in_isr.store(0);
}

// One pass of the take-action function: polls when both regions are free.
static void takeaction_pass()
{
    if (!kro_preempt.load())
        return;
    if (critical_tryenter(nullptr) != 0)
        return;
    if (critical_tryenter(g_clock_critical) != 0) {
        critical_exit(nullptr);
        return;
    }
    sysexception_set(SYSEXCEPTION_KIND_THREAD);
    sched_takepoll();
    critical_exit(g_clock_critical);
    critical_exit(nullptr);
}

void systimer_takeaction(void)
{
    if (g_timer_in_isr.load()) {
        s_systimer_todo.store(1);  // called from inside a poll: one more pass
        return;
    }
    g_timer_in_isr.store(1);
    try {
        do {
            s_systimer_todo.store(0);
            takeaction_pass();
        } while (s_systimer_todo.load());
    } catch (...) {
        error("systimer_takeaction: a scheduler poll ended with an unexpected exception");
    }
    g_timer_in_isr.store(0);
}

//==============================================================================
// Starting and stopping the task

void systimer_start(void) { systimer_startat(0.0); }

void systimer_startat(double t)
{
    std::lock_guard<std::mutex> lock(s_systimer_lock);
#ifdef _WIN32
    // A multimedia timer whose firings set the timer time to the clock; it
    // parks while no clock or MIDI packet waits for it (overdrive off: always).
    wintimer_setidle(sched_timerwait);
    wintimer_start();
    s_systimer_started.store(1);
    return;
#endif
    if (s_systimer_thread)
        return;
    systimer_settime(t);
    if (g_timer_increment.load() == 0.0)
        systimer_setinterval(1.0);
    uint64_t run;
    {
        std::lock_guard<std::mutex> park(s_park_lock);
        run = ++s_park_run;
    }
    s_systimer_thread = timerthread_start(systimer_firing, reinterpret_cast<void *>(uintptr_t(run)));
    if (!s_systimer_thread) {
        error("systimer: cannot start the timer thread (%s)", sysfile_errortext(errno));
        return;
    }
    s_systimer_started.store(1);
}

void systimer_stop(void)
{
#ifdef _WIN32
    std::lock_guard<std::mutex> lock(s_systimer_lock);
    if (s_systimer_started.exchange(0))
        wintimer_stop();
    return;
#endif
    timerthread *thread;
    {
        std::lock_guard<std::mutex> lock(s_systimer_lock);
        thread = s_systimer_thread;
        s_systimer_thread = nullptr;
        s_systimer_started.store(0);
    }
    {
        // A parked thread wakes, applies the firings it skipped and ends.
        std::lock_guard<std::mutex> park(s_park_lock);
        ++s_park_run;
    }
    s_park_wait.notify_all();
    // Waits outside the lock: the timer thread may be inside a poll that
    // starts or stops the timer itself.
    timerthread_stop(thread);
}

kro_int systimer_started(void) { return s_systimer_started.load(); }

kro_int isr_set(kro_int v) { return g_timer_in_isr.exchange(v); }
kro_int inisr_set(kro_int v) { return inISR.exchange(v); }
kro_int substack2(void) { return 0; }

//==============================================================================
// System time

uint32_t systime_ticks(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 60 + uint64_t(ts.tv_nsec) * 60 / 1000000000);
}

kro_int systime_ms(void)
{
    auto ms = uint64_t(double(systime_ticks()) * 16.666666666666668);
    return kro_int(uint32_t(ms));
}

// Days since 1 January 1970 of a proleptic Gregorian date (month 1..12).
static int64_t days_from_civil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The date of a count of days since 1 January 1970.
static void civil_from_days(int64_t z, t_datetime *d)
{
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t m = mp + (mp < 10 ? 3 : -9);
    d->year = kro_int(yoe + era * 400 + (m <= 2));
    d->month = kro_int(m);
    d->day = kro_int(doy - (153 * mp + 2) / 5 + 1);
}

// Floor division and its remainder (the remainder is never negative).
static int64_t floordiv(int64_t a, int64_t b) { return a / b - ((a % b) < 0); }
static int64_t floormod(int64_t a, int64_t b) { return a - floordiv(a, b) * b; }

void systime_secondstodate(uint32_t secs, t_datetime *d)
{
    if (!d)
        return;
    int64_t local = int64_t(secs) - s_systime_epoch1904;
    int64_t days = floordiv(local, 86400);
    int64_t rest = floormod(local, 86400);
    civil_from_days(days, d);
    d->hour = kro_int(rest / 3600);
    d->minute = kro_int(rest / 60 % 60);
    d->second = kro_int(rest % 60);
    d->millisecond = 0;
}

uint32_t systime_datetoseconds(const t_datetime *d)
{
    if (!d)
        return 0;
    int64_t month0 = int64_t(d->month) - 1;
    int64_t year = int64_t(d->year) + floordiv(month0, 12);
    int64_t days = days_from_civil(year, floormod(month0, 12) + 1, 1) + int64_t(d->day) - 1;
    int64_t secs = days * 86400 + int64_t(d->hour) * 3600 + int64_t(d->minute) * 60 +
                   int64_t(d->second) + s_systime_epoch1904;
    return uint32_t(uint64_t(secs));
}

// The current local time in seconds since 1970 (local clock, not UTC).
static int64_t local_now()
{
    int64_t now = int64_t(time(nullptr));
    return now + sysprim_utcoffset(now);
}

uint32_t systime_seconds(void) { return uint32_t(uint64_t(local_now() + s_systime_epoch1904)); }

void systime_datetime(t_datetime *d)
{
    if (!d)
        return;
    systime_secondstodate(systime_seconds(), d);
}
