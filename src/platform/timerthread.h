// timerthread.h - a periodic task on a thread of its own that never drifts.
//
// The thread keeps an absolute deadline on the monotonic clock and sleeps to
// it; after each firing the deadline moves on by the period the routine
// returns, so lateness of one wake-up never accumulates. A thread that wakes
// late fires again at once until it has caught up with its deadlines, unless
// the routine asks for a restart, which counts the next deadline from now.
#pragma once

#include <cstdint>

// Runs once per firing on the timer thread. Returns the time to the next
// firing in nanoseconds (values below 1 ms count as 1 ms); sets *restart (false
// on entry) when that time is to be counted from now instead of from the
// deadline that just passed.
typedef int64_t (*t_timerthread_routine)(void *arg, bool *restart);

// A running task; made by timerthread_start, ended by timerthread_stop.
struct timerthread;

// Starts a thread that fires at once and then as the routine says. arg is
// handed to every call (not owned). Null when the thread cannot be started,
// with errno saying why.
timerthread *timerthread_start(t_timerthread_routine routine, void *arg);
// Ends the task and takes ownership of t. From another thread: waits until
// the thread has ended (at most one firing plus a few milliseconds). From the
// timer thread itself (inside the routine): the thread ends once the routine
// returns.
void timerthread_stop(timerthread *t);
// True when the calling thread is t's thread.
bool timerthread_iscurrent(const timerthread *t);
