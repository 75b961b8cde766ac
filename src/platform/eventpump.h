// eventpump.h - the Windows event pump: a periodic multimedia timer posts a
// tick message to a hidden message-only window, whose procedure runs the
// idle tick on the main thread.
//
// At most one tick message is outstanding: the timer posts only while none is
// pending and more than 1 ms has passed since the last tick ended, so a slow
// tick never queues a backlog and the main loop always gets a millisecond of
// its own between ticks. A late firing of a killed or replaced timer (its id
// is not the pump's current one) posts nothing. The application object owns
// one pump; everything but the timer's firing runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "kro/kro_types.h"

// The message that runs the tick, and the one that opens the font dialog
// from the main loop.
inline constexpr unsigned int k_eventpump_tick = 0x0400 + 10;       // WM_USER+10, 1034
inline constexpr unsigned int k_eventpump_choosefont = 0x0400 + 11; // WM_USER+11, 1035

struct t_eventpump {
    void *window = nullptr;                 // the message-only window (HWND), or null; owned
    std::atomic<unsigned int> timer{0};     // the armed timer's id, 0 when none
    unsigned int period = 0;                // its period in ms (0 when none)
    std::atomic<long> pending{0};           // tick messages posted and not yet handled: 0 or 1
    std::atomic<double> lasttick{0.0};      // scheduler clock (ms) when the last tick ended
    void (*tick)(void) = nullptr;           // the idle tick (kro_tick); not owned
    void (*choosefont)(void) = nullptr;     // the modal font dialog, or null; not owned
};

// Makes the message-only window "EventWindow" of class "KroEventWindow" with
// the pump in its user data. True when the window exists afterwards.
bool kroapplication_createeventwindow(t_eventpump *pump);
// Makes the window when there is none, kills the armed timer and arms a
// periodic one of `interval` ms (1 when below 1). False when no timer could
// be armed (the pump's timer id is then 0).
bool eventpump_arm(t_eventpump *pump, kro_int interval);
// Kills the timer and destroys the window, clearing both.
void eventpump_close(t_eventpump *pump);
// The timer's firing (timer service's thread; tests call it directly). user
// is the pump.
void kroapplication_eventtimerproc(unsigned int id, unsigned int message, uintptr_t user, uintptr_t, uintptr_t);
