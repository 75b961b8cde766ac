// sysexception_internal.h - the kernel's side of recovery points: the
// dedicated recovery type and the guards that the idle tick, the scheduler
// poll and event dispatch run their steps in.
//
// A recovery point is a try/catch of sysexception_jump around one step. The
// thread's record counts the points set on it, and sysexception_restore
// throws only while that count is above 0, so a jump always has a catcher.
// Back at the point the guard gives back the critical regions that the
// abandoned step entered, then runs the handler that the jump carried.
//
// Code on message paths must let sysexception_jump pass: a catch (...) there
// has to rethrow it.
#pragma once

#include <utility>

#include "kro/sysexception.h"
#include "kernel/workorigin.h"

// Calls of kro/sysexception.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* The calling thread's record, an opaque token (not owned) for setting an
 * event's recovery point; null, with the bug "no matching exception", when
 * the thread is not registered. Kernel only. */
void *sysexception_currentthreadbuf(void);

KRO_EXTERN_C_END

// One thread's record; defined in sysexception.cpp.
struct sysexception_record;

// The jump back to the innermost recovery point of the thread; thrown only by
// sysexception_restore and caught only by the guards below.
struct sysexception_jump {
    t_sysexception_handler handler;  // runs at the point (not owned); null, 1 and -1 run nothing
};

// A recovery point set by a guard on the calling thread.
struct sysexception_point {
    sysexception_record *record;  // the thread's record, or null when no point was set; not owned
    kro_int held_depth;           // critical regions the thread held when the point was set
};

// Sets a point by the rules of sysexception_save (kind 0 for the tick, 1 for
// the scheduler poll): no point without a record, nor for a save of 1 on the
// main thread's record (its poll keeps the tick's point).
sysexception_point sysexception_open(kro_int kind);
// Sets a point on the token of sysexception_currentthreadbuf (an event); a
// null token sets none.
sysexception_point sysexception_openbuf(void *token);
// The step that the point guarded has ended: the point is no longer set.
void sysexception_close(const sysexception_point &point);
// Back at the point after a jump: gives back the regions entered since the
// point was set, then runs the jump's handler with the thread's record.
void sysexception_recover(const sysexception_point &point, const sysexception_jump &jump);

// Runs step() under the point (without one when no point was set). Returns
// true when the step completed, false when a jump back abandoned it.
template <class Fn>
bool sysexception_run(const sysexception_point &point, Fn &&step)
{
    if (!point.record) {
        std::forward<Fn>(step)();
        return true;
    }
    try {
        std::forward<Fn>(step)();
    } catch (const sysexception_jump &jump) {
        sysexception_close(point);
        sysexception_recover(point, jump);
        return false;
    } catch (...) {
        sysexception_close(point);
        throw;
    }
    sysexception_close(point);
    return true;
}

// The tick (kind 0) and the scheduler poll (kind 1): one step under a point
// set by the rules of sysexception_save; it is no user's event.
template <class Fn>
bool sysexception_guard(kro_int kind, Fn &&step)
{
    workorigin_userevent none(false);
    return sysexception_run(sysexception_open(kind), std::forward<Fn>(step));
}

// The calling thread's record, or null when it is not registered (no line).
sysexception_record *sysexception_currentrecord(void);

// A part of a step that runs patcher code of its own and must not take the
// rest of the step with it when it overflows (the error objects hearing an
// error line): under a point on the calling thread's record, or without one
// on a thread that has none.
template <class Fn>
bool sysexception_guardpart(Fn &&part)
{
    return sysexception_run(sysexception_openbuf(sysexception_currentrecord()), std::forward<Fn>(part));
}

// Event dispatch: one user's event's handling under a point on the thread's
// token (an unregistered thread gets the bug line "no matching exception" and
// no point).
template <class Fn>
bool sysexception_guardevent(Fn &&step)
{
    workorigin_userevent event;
    return sysexception_run(sysexception_openbuf(sysexception_currentthreadbuf()),
                            std::forward<Fn>(step));
}
