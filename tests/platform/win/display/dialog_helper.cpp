// dialog_helper.cpp - a thread timer that answers the next dialog.
#include "dialog_helper.h"

namespace kro_wintest {

namespace {

// Keeps one pending step and polls with a thread timer until this thread shows a dialog, then
// stops the timer and hands the step that window.
std::function<void(HWND)> s_step;
UINT_PTR s_timer = 0;

BOOL CALLBACK find_dialog(HWND window, LPARAM found)
{
    char name[16] = "";
    GetClassNameA(window, name, sizeof name);
    // "#32770" is the class name Windows gives its standard dialog boxes.
    if (IsWindowVisible(window) && lstrcmpA(name, "#32770") == 0) {
        *reinterpret_cast<HWND *>(found) = window;
        // FALSE ends the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_dialog, reinterpret_cast<LPARAM>(&dialog));
    // With no dialog open yet the timer goes on, and the next tick looks again.
    if (!dialog || !s_step)
        return;
    KillTimer(nullptr, s_timer);
    // The step is moved out and the timer stopped before it runs, so messages handled during the
    // step cannot start it twice, and the step may arm a new one.
    auto step = std::move(s_step);
    s_step = nullptr;
    step(dialog);
}

}  // namespace

void answer_next_dialog(std::function<void(HWND)> step)
{
    s_step = std::move(step);
    // Without a window SetTimer makes up the id itself, and KillTimer needs the returned value.
    s_timer = SetTimer(nullptr, 0, 50, tick);
}

}  // namespace kro_wintest
