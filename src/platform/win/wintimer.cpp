// wintimer.cpp - the Windows scheduler timer and clock (see wintimer.h).
//
// The timer service may still call a killed timer's routine once; every
// timer is armed with the generation of its start as its user value, and a
// routine that finds another generation returns without touching anything.
//
// Parking: after a firing the routine asks the idle function how long the
// timer has nothing to do. It raises the parked flag before it asks, so that
// a wake-up for work that comes after the look finds the flag raised and
// arms the periodic timer again; a firing lowers it first. Parked, the timer
// is a one-shot one due shortly before the work, or none.
#include "platform/wintimer.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "kernel/kroglobals.h"
#include "kernel/systimer_internal.h"
#include "kro/console.h"

static std::atomic<double> s_wintimer_base{0.0};
static std::atomic<double> s_wintimer_scale{0.0};
static std::atomic<unsigned int> s_wintimer_id{0};
static std::atomic<double> s_wintimer_armed{0.0};
static std::atomic<unsigned int> s_wintimer_period{0};
static std::atomic<unsigned int> s_wintimer_generation{0};
static std::atomic<bool> s_wintimer_started{false};
// The armed timer is a parking's one-shot timer (or none is armed for it).
static std::atomic<bool> s_wintimer_parked{false};
static std::atomic<bool> s_wintimer_oneshot{false};  // the armed timer fires once
// The longest one-shot wait (ms); the firing then looks again.
static constexpr double k_wintimer_longestpark = 60000.0;
// What is asked after each firing: ms until the timer has work, -1 for none.
static std::atomic<double (*)(double)> s_wintimer_idle{nullptr};
// Arming and killing: the main thread and a firing may both re-arm.
static std::mutex s_wintimer_lock;

double wintimer_gettime(void)
{
    double scale = s_wintimer_scale.load();
    if (scale == 0.0) {
        LARGE_INTEGER frequency;
        if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
            return double(uint32_t(timeGetTime()));
        scale = 1000.0 / double(frequency.QuadPart);
        s_wintimer_scale.store(scale);
    }
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return double(count.QuadPart) * scale;
}

double wintimer_basetime(void) { return s_wintimer_base.load(); }

// The base is taken by the first start, or by the first reading of the
// scheduler clock when that comes earlier, so the clock never jumps back.
static double take_base()
{
    double base = s_wintimer_base.load();
    if (base == 0.0) {
        double now = wintimer_gettime();
        s_wintimer_base.compare_exchange_strong(base, now);
        base = s_wintimer_base.load();
    }
    return base;
}

double wintimer_elapsed(void)
{
    double base = take_base();
    return wintimer_gettime() - base;
}

static void CALLBACK timer_routine(UINT id, UINT message, DWORD_PTR user, DWORD_PTR a, DWORD_PTR b)
{
    wintimer_callback(id, message, user, a, b);
}

// Kills the armed timer, then arms a periodic one for the current increment,
// or a one-shot one due in `delay` ms. Holds the lock.
static void arm(bool periodic, unsigned int delay)
{
    if (unsigned int old = s_wintimer_id.exchange(0))
        timeKillEvent(old);
    double increment = g_timer_increment.load();
    s_wintimer_armed.store(increment);
    // Whole milliseconds: 1.9 arms a 1 ms timer; the armed interval keeps 1.9.
    auto period = UINT(std::max(1.0, std::trunc(increment)));
    s_wintimer_period.store(period);
    s_wintimer_oneshot.store(!periodic);
    s_wintimer_id.store(timeSetEvent(periodic ? period : std::max(1u, delay), 0, timer_routine,
                                     DWORD_PTR(s_wintimer_generation.load()),
                                     (periodic ? TIME_PERIODIC : TIME_ONESHOT) | TIME_CALLBACK_FUNCTION |
                                         TIME_KILL_SYNCHRONOUS));
}

// Arms the periodic timer for the current increment unless it is armed with
// it. Holds the lock.
static void rearm()
{
    if (!s_wintimer_parked.load() && s_wintimer_id.load() && s_wintimer_armed.load() == g_timer_increment.load())
        return;
    s_wintimer_parked.store(false);
    arm(true, 0);
}

// After a firing: parks while the idle function sees no work within two
// periods. Holds the lock; the parked flag is raised.
static void park_or_go_on(double now)
{
    double (*idle)(double) = s_wintimer_idle.load();
    const double due = idle ? idle(now) : 0;
    const double period = std::max(1.0, std::trunc(g_timer_increment.load()));
    if (due >= 0 && due <= 2 * period) {
        s_wintimer_parked.store(false);
        if (s_wintimer_oneshot.load() || !s_wintimer_id.load() || s_wintimer_armed.load() != g_timer_increment.load())
            arm(true, 0);
        return;
    }
    if (due < 0) {
        if (unsigned int old = s_wintimer_id.exchange(0))
            timeKillEvent(old);
        return;
    }
    // A firing or two before the work is due: the periodic timer takes over.
    arm(false, UINT(std::min(due - 2 * period, k_wintimer_longestpark)));
}

void wintimer_setinterval(void)
{
    std::lock_guard<std::mutex> hold(s_wintimer_lock);
    rearm();
}

void wintimer_start(void)
{
    if (s_wintimer_started.load()) {
        std::lock_guard<std::mutex> hold(s_wintimer_lock);
        if (!s_wintimer_id.load() && !s_wintimer_parked.load())
            rearm();  // arming failed before: try again
        return;
    }
    if (g_timer_increment.load() == 0.0)
        g_timer_increment.store(std::max(1.0, g_timer_minincrement));
    timeBeginPeriod(1);
    take_base();
    s_wintimer_started.store(true);
    std::lock_guard<std::mutex> hold(s_wintimer_lock);
    rearm();
}

void wintimer_callback(unsigned int id, unsigned int, uintptr_t user, uintptr_t, uintptr_t)
{
    if (user != s_wintimer_generation.load())
        return;  // a timer of an earlier start, fired after its stop
    // A one-shot timer is spent by its firing: nobody may kill its id again
    // (the system may have given it to another timer).
    if (s_wintimer_oneshot.load() && id != 0)
        s_wintimer_id.compare_exchange_strong(id, 0);
    try {
        s_wintimer_parked.store(false);  // firing: a wake-up during the poll has nothing to do
        g_timer_current_time.store(wintimer_elapsed());
        if (kro_preempt.load() && !g_timer_in_isr.load())
            systimer_pollaction();
        // A stop, a start or a wake-up arms or kills under the lock and a
        // kill waits for this firing: never wait for the lock here. Whoever
        // holds it leaves a timer armed (or the timer stopped).
        std::unique_lock<std::mutex> hold(s_wintimer_lock, std::try_to_lock);
        if (hold.owns_lock() && user == s_wintimer_generation.load() && s_wintimer_started.load()) {
            s_wintimer_parked.store(true);  // before the look: work that comes later wakes the timer
            park_or_go_on(g_timer_current_time.load());
        }
    } catch (...) {
        g_timer_in_isr.store(0);
        error("systimer: a scheduler poll ended with an unexpected exception");
    }
}

void wintimer_stop(void)
{
    std::lock_guard<std::mutex> hold(s_wintimer_lock);
    if (unsigned int old = s_wintimer_id.exchange(0))
        timeKillEvent(old);
    if (s_wintimer_started.exchange(false))
        timeEndPeriod(1);
    s_wintimer_oneshot.store(false);
    s_wintimer_generation.fetch_add(1);
    s_wintimer_armed.store(0.0);
    s_wintimer_period.store(0);
    s_wintimer_parked.store(false);
}

void wintimer_setidle(double (*idle)(double now)) { s_wintimer_idle.store(idle); }

bool wintimer_parked(void) { return s_wintimer_parked.load(); }

void wintimer_wake(void)
{
    if (!s_wintimer_parked.load())
        return;
    std::lock_guard<std::mutex> hold(s_wintimer_lock);
    if (s_wintimer_started.load() && s_wintimer_parked.load())
        rearm();
}

unsigned int wintimer_timerid(void) { return s_wintimer_id.load(); }
double wintimer_armedinterval(void) { return s_wintimer_armed.load(); }
unsigned int wintimer_period(void) { return s_wintimer_period.load(); }
unsigned int wintimer_generation(void) { return s_wintimer_generation.load(); }
