// sysexception.cpp - per-thread exception records and the jump back to a
// recovery point after a stack overflow.
//
// Invariant: a registered thread has exactly one record, in its own
// thread_local storage, living as long as the thread; se_points counts the
// guards (sysexception_internal.h) that are catching on that thread now, and
// sysexception_restore throws only while it is above 0. The thread_local
// storage is the thread's identity: unlike a platform thread id it is never
// handed on to a later thread, so a new thread never inherits the record of
// one that has ended, and nothing is left behind when a thread ends.
#include "kernel/kroglobals.h"
#include "kernel/sysexception_internal.h"
#include "kro/console.h"
#include "kro/critical.h"
#include "kernel/console_internal.h"
#include "kernel/critical_internal.h"

// One registered thread; made by sysexception_set.
struct sysexception_record {
    int16_t se_kind;      // 1 for the main thread, 0 for any other; set once
    int16_t se_lastsave;  // argument of the last accepted save, 0 at creation
    kro_int se_points;    // recovery points set on the thread now
};

// The calling thread's record and whether it registered (per thread, so no lock).
static thread_local sysexception_record t_sysexception_record{};
static thread_local bool t_sysexception_registered = false;

// The calling thread's record, or null when it is not registered.
static sysexception_record *current_record()
{
    return t_sysexception_registered ? &t_sysexception_record : nullptr;
}

sysexception_record *sysexception_currentrecord(void) { return current_record(); }

// Applies a save to the record; false when the save is ignored.
static bool accept_save(sysexception_record *r, kro_int kind)
{
    if (r->se_kind == SYSEXCEPTION_KIND_MAIN && kind == 1)
        return false;  // the main thread's poll keeps the tick's point
    r->se_lastsave = static_cast<int16_t>(kind);
    return true;
}

// ---------------------------------------------------------------------------
// The C interface

kro_int sysexception_set(kro_int kind)
{
    if (t_sysexception_registered)
        return 1;
    t_sysexception_record = {static_cast<int16_t>(kind), 0, 0};
    t_sysexception_registered = true;
    return 0;
}

kro_int sysexception_save(kro_int kind)
{
    sysexception_record *r = current_record();
    if (!r) {
        if (g_kro_debug.load())
            bug("attempt to save an unset exception");
        return 0;
    }
    accept_save(r, kind);
    return 0;
}

void *sysexception_currentthreadbuf(void)
{
    sysexception_record *r = current_record();
    if (!r)
        bug("no matching exception");
    return r;
}

void sysexception_restore(t_sysexception_handler handler)
{
    sysexception_record *r = current_record();
    if (!r || r->se_points <= 0) {
        bug("no matching exception");
        return;
    }
    throw sysexception_jump{handler};
}

// ---------------------------------------------------------------------------
// The guards' side

static sysexception_point point_on(sysexception_record *r)
{
    r->se_points++;
    return {r, critical_helddepth()};
}

sysexception_point sysexception_open(kro_int kind)
{
    sysexception_record *r = current_record();
    if (!r) {
        if (g_kro_debug.load())
            bug("attempt to save an unset exception");
        return {nullptr, 0};
    }
    if (!accept_save(r, kind))
        return {nullptr, 0};
    return point_on(r);
}

sysexception_point sysexception_openbuf(void *token)
{
    if (!token)
        return {nullptr, 0};
    return point_on(static_cast<sysexception_record *>(token));
}

void sysexception_close(const sysexception_point &point)
{
    if (point.record)
        point.record->se_points--;
}

// Set while a jump's handler runs on this thread (per thread, so no lock).
static thread_local bool t_sysexception_inhandler = false;

// The handler (the stack-overflow report) may run patcher code itself: the
// error objects hear its lines. It runs under a point of its own, and an
// overflow while it runs gets no handler of its own, so a loop behind an
// error object gives one report, not an endless chain of them.
void sysexception_recover(const sysexception_point &point, const sysexception_jump &jump)
{
    critical_releaseabove(point.held_depth);
    auto value = reinterpret_cast<intptr_t>(jump.handler);
    if (value == 0 || value == 1 || value == -1 || t_sysexception_inhandler)
        return;
    t_sysexception_inhandler = true;
    struct Leave {
        ~Leave() { t_sysexception_inhandler = false; }
    } leave;
    sysexception_run(sysexception_openbuf(point.record), [&] { jump.handler(point.record); });
}
