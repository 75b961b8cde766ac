// wintimer.cpp - the Windows scheduler timer and clock (see wintimer.h).
//
// The timer service may still call a killed timer's routine once; every
// timer is armed with the generation of its start as its user value, and a
// routine that finds another generation returns without touching anything.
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

// Arms the timer for the current increment unless it is armed with it.
// Holds the lock.
static void rearm()
{
    double increment = g_timer_increment.load();
    if (s_wintimer_armed.load() == increment)
        return;
    if (unsigned int old = s_wintimer_id.exchange(0))
        timeKillEvent(old);
    s_wintimer_armed.store(increment);
    // Whole milliseconds: 1.9 arms a 1 ms timer; the armed interval keeps 1.9.
    auto period = UINT(std::max(1.0, std::trunc(increment)));
    s_wintimer_period.store(period);
    s_wintimer_id.store(timeSetEvent(period, 0, timer_routine, DWORD_PTR(s_wintimer_generation.load()),
                                     TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS));
}

void wintimer_setinterval(void)
{
    std::lock_guard<std::mutex> hold(s_wintimer_lock);
    rearm();
}

void wintimer_start(void)
{
    if (s_wintimer_id.load())
        return;
    if (g_timer_increment.load() == 0.0)
        g_timer_increment.store(std::max(1.0, g_timer_minincrement));
    timeBeginPeriod(1);
    take_base();
    s_wintimer_started.store(true);
    std::lock_guard<std::mutex> hold(s_wintimer_lock);
    rearm();
}

void wintimer_callback(unsigned int, unsigned int, uintptr_t user, uintptr_t, uintptr_t)
{
    if (user != s_wintimer_generation.load())
        return;  // a timer of an earlier start, fired after its stop
    try {
        g_timer_current_time.store(wintimer_elapsed());
        if (kro_preempt.load() && !g_timer_in_isr.load())
            systimer_pollaction();
        // A stop kills the timer under the lock and waits for this firing:
        // never wait for the lock here (the next firing tries again).
        std::unique_lock<std::mutex> hold(s_wintimer_lock, std::try_to_lock);
        if (hold.owns_lock() && user == s_wintimer_generation.load() && s_wintimer_id.load())
            rearm();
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
    s_wintimer_generation.fetch_add(1);
    s_wintimer_armed.store(0.0);
    s_wintimer_period.store(0);
}

unsigned int wintimer_timerid(void) { return s_wintimer_id.load(); }
double wintimer_armedinterval(void) { return s_wintimer_armed.load(); }
unsigned int wintimer_period(void) { return s_wintimer_period.load(); }
unsigned int wintimer_generation(void) { return s_wintimer_generation.load(); }
