// eventpump.cpp - the Windows event pump (see eventpump.h). The window is
// message-only (parent HWND_MESSAGE): it needs no desktop, is never shown
// and still receives posted messages on the thread that made it.
#include "platform/eventpump.h"

#include <windows.h>
#include <mmsystem.h>

#include "platform/wintimer.h"

static const wchar_t k_eventwindow_class[] = L"KroEventWindow";

static LRESULT CALLBACK kroapplication_eventwndproc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    auto *pump = reinterpret_cast<t_eventpump *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == k_eventpump_tick) {
        if (pump) {
            if (pump->tick)
                pump->tick();
            pump->lasttick.store(wintimer_elapsed());
            pump->pending.fetch_sub(1);
        }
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

void kroapplication_eventtimerproc(unsigned int id, unsigned int, uintptr_t user, uintptr_t, uintptr_t)
{
    auto *pump = reinterpret_cast<t_eventpump *>(user);
    if (!pump || id != pump->timer.load() || pump->pending.load() > 0)
        return;
    if (wintimer_elapsed() - pump->lasttick.load() > 1.0) {
        pump->pending.fetch_add(1);
        if (!PostMessageW(static_cast<HWND>(pump->window), k_eventpump_tick, 0, 0))
            pump->pending.fetch_sub(1);  // no message: the next firing tries again
    }
}

bool eventpump_arm(t_eventpump *pump, kro_int interval)
{
    if (!kroapplication_createeventwindow(pump))
        return false;
    if (unsigned int old = pump->timer.exchange(0))
        timeKillEvent(old);
    pump->period = interval < 1 ? 1 : UINT(interval);
    // A firing before the id is stored finds another id and posts nothing.
    // Killing waits for a running firing, so the pump may go right after.
    MMRESULT id = timeSetEvent(pump->period, 0, timer_routine, DWORD_PTR(pump), TIME_PERIODIC | TIME_CALLBACK_FUNCTION |
                                                                                 TIME_KILL_SYNCHRONOUS);
    pump->timer.store(id);
    if (!id)
        pump->period = 0;
    return id != 0;
}

void eventpump_close(t_eventpump *pump)
{
    if (unsigned int old = pump->timer.exchange(0))
        timeKillEvent(old);
    pump->period = 0;
    if (pump->window) {
        DestroyWindow(static_cast<HWND>(pump->window));
        pump->window = nullptr;
    }
}
