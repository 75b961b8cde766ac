// eventpump.cpp - the Windows event pump (see eventpump.h). The window is
// message-only (parent HWND_MESSAGE): it needs no desktop, is never shown
// and still receives posted messages on the thread that made it.
#include "platform/eventpump.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cmath>

#include "platform/wintimer.h"

static const wchar_t k_eventwindow_class[] = L"KroEventWindow";

static LRESULT CALLBACK kroapplication_eventwndproc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    auto *pump = reinterpret_cast<t_eventpump *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == k_eventpump_tick) {
        if (pump) {
            if (pump->resume)
                pump->resume();
            if (pump->tick)
                pump->tick();
            pump->lasttick.store(wintimer_elapsed());
            pump->pending.fetch_sub(1);
            if (pump->sleep && pump->window)  // the tick may have closed the pump
                eventpump_settle(pump, pump->sleep(double(pump->period)));
        }
        return 0;
    }
    if (message == k_eventpump_wake) {
        if (pump && pump->window)
            eventpump_settle(pump, double(pump->period));
        return 0;
    }
    if (message == k_eventpump_choosefont) {
        if (pump && pump->choosefont)
            pump->choosefont();
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

static bool register_eventwindow()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = kroapplication_eventwndproc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = k_eventwindow_class;
    return RegisterClassW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool kroapplication_createeventwindow(t_eventpump *pump)
{
    if (pump->window)
        return true;
    if (!register_eventwindow())
        return false;
    HWND window = CreateWindowExW(0, k_eventwindow_class, L"EventWindow", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return false;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pump));
    pump->window = window;
    return true;
}

static void CALLBACK timer_routine(UINT id, UINT message, DWORD_PTR user, DWORD_PTR a, DWORD_PTR b)
{
    kroapplication_eventtimerproc(id, message, user, a, b);
}

// The pump's timer id while a new timer is being armed: the old one is
// killed already (a synchronous kill waits for its firing under way), so a
// firing seen now is the new timer's, before its id could be stored.
static constexpr unsigned int k_arming = 0xffffffffu;

void kroapplication_eventtimerproc(unsigned int id, unsigned int, uintptr_t user, uintptr_t, uintptr_t)
{
    auto *pump = reinterpret_cast<t_eventpump *>(user);
    if (!pump)
        return;
    unsigned int current = pump->timer.load();
    if (current == 0 || (id != current && current != k_arming) || pump->pending.load() > 0)
        return;
    if (pump->oneshot.load()) {
        // Its only firing: the tick it posts decides what comes next. A kill
        // under way has cleared the id already and wins.
        if (!pump->timer.compare_exchange_strong(current, 0))
            return;
    } else if (wintimer_elapsed() - pump->lasttick.load() <= 1.0) {
        return;
    }
    pump->pending.fetch_add(1);
    if (!PostMessageW(static_cast<HWND>(pump->window), k_eventpump_tick, 0, 0))
        pump->pending.fetch_sub(1);  // no message: a periodic timer's next firing tries again
}

// Kills the armed timer and arms a periodic one of the pump's period or a
// one-shot one due in `delay` ms. True when a timer is armed.
static bool arm_timer(t_eventpump *pump, unsigned int delay, bool periodic)
{
    if (unsigned int old = pump->timer.exchange(0))
        timeKillEvent(old);
    pump->oneshot.store(!periodic);
    pump->timer.store(k_arming);
    MMRESULT id = timeSetEvent(delay, 0, timer_routine, DWORD_PTR(pump), (periodic ? TIME_PERIODIC : TIME_ONESHOT) |
                                                                           TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
    // A one-shot timer that fired already has cleared the id: it stays clear.
    unsigned int arming = k_arming;
    pump->timer.compare_exchange_strong(arming, id);
    return id != 0;
}

bool eventpump_arm(t_eventpump *pump, kro_int interval)
{
    if (!kroapplication_createeventwindow(pump))
        return false;
    pump->period = interval < 1 ? 1 : UINT(interval);
    pump->asleep = false;
    if (!arm_timer(pump, pump->period, true)) {
        pump->period = 0;
        return false;
    }
    return true;
}

void eventpump_settle(t_eventpump *pump, double wait)
{
    if (!pump->window || pump->period == 0)
        return;
    if (wait >= 0 && wait <= double(pump->period)) {
        if (pump->asleep || pump->oneshot.load() || pump->timer.load() == 0) {
            pump->asleep = false;
            arm_timer(pump, pump->period, true);
        }
        return;
    }
    pump->asleep = true;
    if (wait < 0) {
        if (unsigned int old = pump->timer.exchange(0))
            timeKillEvent(old);
        pump->oneshot.store(false);
        return;
    }
    arm_timer(pump, UINT(std::ceil(std::min(wait, k_eventpump_longestwait))), false);
}

void eventpump_wake(t_eventpump *pump)
{
    if (pump && pump->window)
        PostMessageW(static_cast<HWND>(pump->window), k_eventpump_wake, 0, 0);
}

void eventpump_close(t_eventpump *pump)
{
    if (unsigned int old = pump->timer.exchange(0))
        timeKillEvent(old);
    pump->period = 0;
    pump->asleep = false;
    if (pump->window) {
        DestroyWindow(static_cast<HWND>(pump->window));
        pump->window = nullptr;
    }
}
