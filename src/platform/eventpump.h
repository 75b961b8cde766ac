// eventpump.h - the Windows event pump: a periodic multimedia timer posts a
// tick message to a hidden message-only window, whose procedure runs the
// idle tick on the main thread.
//
// At most one tick message is outstanding: the timer posts only while none is
// pending and more than 1 ms has passed since the last tick ended, so a slow
// tick never queues a backlog and the main loop always gets a millisecond of
// its own between ticks. A late firing of a killed or replaced timer (its id
// is not the pump's current one) posts nothing. The application object owns
// one pump; everything but the timer's firing and the wake-up runs on the
// main thread.
//
// An idle pump sleeps: after each tick it asks `sleep` how long it may wait.
// The period keeps the periodic timer; a longer wait swaps it for a one-shot
// timer due then (at most a minute; the tick then finds nothing yet and
// sleeps again), and no wait at all (-1) leaves no timer armed. While it
// sleeps the main loop only waits for the system's messages, and
// eventpump_wake (any thread) brings the periodic timer back.
#pragma once

#include <atomic>
#include <cstdint>

#include "kro/kro_types.h"

// The message that runs the tick, and the one that opens the font dialog
// from the main loop.
inline constexpr unsigned int k_eventpump_tick = 0x0400 + 10;       // WM_USER+10, 1034
inline constexpr unsigned int k_eventpump_choosefont = 0x0400 + 11; // WM_USER+11, 1035
inline constexpr unsigned int k_eventpump_wake = 0x0400 + 12;       // WM_USER+12, 1036

// The longest one-shot wait (ms).
inline constexpr double k_eventpump_longestwait = 60000.0;

struct t_eventpump {
    void *window = nullptr;                 // the message-only window (HWND), or null; owned
    std::atomic<unsigned int> timer{0};     // the armed timer's id, 0 when none
    unsigned int period = 0;                // the periodic timer's period in ms (0 when none)
    std::atomic<bool> oneshot{false};       // the armed timer is a sleep's one-shot timer
    bool asleep = false;                    // the periodic timer is off until a wake-up (main thread)
    std::atomic<long> pending{0};           // tick messages posted and not yet handled: 0 or 1
    std::atomic<double> lasttick{0.0};      // scheduler clock (ms) when the last tick ended
    void (*tick)(void) = nullptr;           // the idle tick (kro_tick); not owned
    void (*resume)(void) = nullptr;         // called before each tick (tick_resume), or null
    double (*sleep)(double) = nullptr;      // after each tick: ms to wait (tick_sleep), or null: the period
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
// After a tick, with the ms the pump may wait: the period (or less) keeps or
// brings back the periodic timer; more arms a one-shot timer due then; -1
// arms none. Main thread.
void eventpump_settle(t_eventpump *pump, double wait);
// Work came for a sleeping pump: posts the wake-up, whose handling brings the
// periodic timer back. Any thread.
void eventpump_wake(t_eventpump *pump);
// The timer's firing (timer service's thread; tests call it directly). user
// is the pump.
void kroapplication_eventtimerproc(unsigned int id, unsigned int message, uintptr_t user, uintptr_t, uintptr_t);
