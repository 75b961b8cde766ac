// timerwatch.h - makes sure the toolkit's timers run once the program has
// started, and ends the run with a line when they cannot.
//
// Every clock, the idle tick, "quit" and the end of a run without windows
// come from the toolkit's timers, and those are counted down by a thread of
// the toolkit, started on the first pass of the message loop. When that
// thread cannot be made (no memory left for its stack, no thread left under
// the user's limits) the toolkit says nothing and nothing would ever run.
// The watch is a one-shot timer of its own plus a deadline the message loop
// hears without any thread (a timer file descriptor on Linux): when the
// deadline passes before the timer has fired, it tries to start a thread
// itself. If that fails too, the reason is said on standard error and on
// the console ("kroplay: can't start the timer thread (<reason>): nothing
// can run, the run ends") and the run ends with the status 1; if it works,
// the toolkit is asked to start its thread again and the deadline is set
// once more. On Windows the event pump drives the tick (win/eventtimer.cpp)
// and the watch does nothing.
//
// Main thread.
#pragma once

// Starts the watch; called once the event timer is installed.
void timerwatch_start(void);
// Stops it (at shutdown, or when the toolkit's timers were heard).
void timerwatch_stop(void);

// How long the watch waits for the toolkit's first timer call, in ms.
constexpr int k_timerwatch_deadline_ms = 5000;
