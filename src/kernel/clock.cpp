// clock.cpp - clocks: the class "clock", the sorted clock queues, setting,
// unsetting, freeing, owners and the purge of an owner's clocks.
//
// Invariant (under g_clock_critical): a clock with state 0 is linked exactly
// once into the queue of its own scheduler (g_sched_clkset for the global
// one), which is sorted by ascending due time with equal times in the order
// they were set; a clock with state -1 is in no queue. Every edit raises the
// lock-out flag and holds g_clock_critical for the whole search-and-link, so
// a clock is never seen half-moved. A search for a new clock's place starts at
// the clock queued last when that one is still queued in the same queue and
// not due later, so clocks set for the same moment, or each later than the
// one before, are queued without walking past the others. Running the queues is the scheduler's
// (scheduler.cpp); clocks whose argument is a scheduled call are freed with
// it on a purge (defer.cpp).
#include "kro/clock.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "kernel/clockhooks.h"
#include "kernel/qelem_internal.h"
#include "kernel/sched_internal.h"
#include "kernel/sched_records.h"
#include "kernel/workorigin.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/critical.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/classregistry.h"
#include "kernel/classic_internal.h"
#include "kernel/clock_internal.h"
#include "kernel/symbol_internal.h"

t_clock *g_sched_clkset = nullptr;

// The class "clock": its method list (head entry), made once by the first
// clock_new; never freed.
static t_messlist *s_clock_messlist = nullptr;
static std::once_flag s_clock_once;

// The clock queued last, where the next search for a place may start; null
// when there is none. A clock's free clears it here, so it never names freed
// memory; a clock taken out otherwise has left state 0, which the search
// checks. Under g_clock_critical.
static t_clock *s_last_queued = nullptr;

namespace {

constexpr kro_word kStateUnset = -1;
constexpr kro_word kStateQueued = 0;

}  // namespace

//==============================================================================
// The class.

// Makes the class (tiny header, no inlet; freeing a clock unsets it) and
// binds the owner function for plug-ins.
static void make_clock_class()
{
    t_messlist *list = nullptr;
    c_setup(nullptr, nullptr, 0, nullptr);
    c_new(_common_symbols->s_clock, fn_cast<method>(&clock_unset), sizeof(t_clock), 1, 1);
    c_install(&list);
    s_clock_messlist = list;
    symbol_bindvalue(gensym("clock_setowner"), reinterpret_cast<void *>(fn_cast<void (*)(void)>(&clock_setowner)));
}

t_clock *clock_new(void *arg, method fn)
{
    std::call_once(s_clock_once, make_clock_class);
    auto *x = static_cast<t_clock *>(c_newobject(s_clock_messlist));
    if (!x)
        return nullptr;
    x->c_next = nullptr;
    x->c_arg = arg;
    x->c_fn = fn_cast<clock_fn>(fn);
    x->c_spare = 0;
    x->c_state = kStateUnset;
    x->c_time = 0;
    x->c_nominal = 0;
    x->c_sched = g_sched_current;
    x->c_owner = nullptr;
    x->c_background = false;
    x->c_origin.store(nullptr, std::memory_order_relaxed);
    return x;
}

void clock_setbackground(t_clock *x, bool background)
{
    if (x)
        x->c_background = background;
}

//==============================================================================
// Queues.

// The head of the queue the clock belongs to when its state is 0.
static t_clock **queue_head(t_clock *x) { return x->c_sched ? &x->c_sched->s_head : &g_sched_clkset; }

// Unlinks x from its scheduler's queue when it is there.
static void queue_unlink(t_clock *x)
{
    for (t_clock **link = queue_head(x); *link; link = &(*link)->c_next) {
        if (*link == x) {
            *link = x->c_next;
            break;
        }
    }
    x->c_next = nullptr;
}

// Takes x out of whatever holds it. Caller holds the clock edit.
static void clock_unset_nolock(t_clock *x)
{
    if (x->c_state == kStateUnset)
        return;
    if (x->c_state == kStateQueued) {
        queue_unlink(x);
        x->c_state = kStateUnset;
        return;
    }
    // Queued on a named clock, which exists only once its class filled the hooks.
    kro_upcall(kro_clockhooks.setclock_unset, reinterpret_cast<void *>(x->c_state), x);
}

void clock_insert2(t_clock *x, double time, double offset)
{
    if (!x)
        return;
    const double key = time + offset;
    const bool global = !x->c_sched;
    const t_workorigin *origin = workorigin_current();
    {
        ClockQueueEdit edit;
        clock_unset_nolock(x);
        t_clock **link = queue_head(x);
        t_clock *from = s_last_queued;
        if (from && from->c_state == kStateQueued && from->c_sched == x->c_sched && from->c_time <= key)
            link = &from->c_next;  // every clock before it is due no later than key
        while (*link && (*link)->c_time <= key)
            link = &(*link)->c_next;
        x->c_next = *link;
        *link = x;
        x->c_state = kStateQueued;
        x->c_nominal = time;
        x->c_time = key;
        x->c_origin.store(origin, std::memory_order_relaxed);
        s_last_queued = x;
    }
    if (global)
        sched_wake();  // the poll that runs it may be asleep
}

void clock_insert(t_clock *x, double time) { clock_insert2(x, time, 0); }

// The current time of the clock's own scheduler.
static double clock_schedtime(t_clock *x) { return x->c_sched ? x->c_sched->s_time : sched_time_now(); }

void clock_set(t_clock *x, kro_int time) { clock_insert2(x, time, 0); }
void clock_fset(t_clock *x, double time) { clock_insert2(x, time, 0); }
void clock_fset2(t_clock *x, double time, double offset) { clock_insert2(x, time, offset); }

void clock_delay(t_clock *x, kro_int delay) { clock_fdelay(x, delay < 0 ? 0 : delay); }
void clock_fdelay(t_clock *x, double delay) { clock_fdelay2(x, delay, 0); }

void clock_fdelay2(t_clock *x, double delay, double offset)
{
    if (x)
        clock_insert2(x, clock_schedtime(x) + delay, offset);
}

void clock_unset(t_clock *x)
{
    if (!x)
        return;
    ClockQueueEdit edit;
    clock_unset_nolock(x);
    if (s_last_queued == x)
        s_last_queued = nullptr;  // also the class's free method: see s_last_queued
}

void clock_free(t_clock *x)
{
    if (x)
        freeobject(reinterpret_cast<t_object *>(x));
}

double kro_clock_gettime(void)
{
    t_scheduler *current = g_sched_current;
    return current ? current->s_time : sched_time_now();
}

void clock_getftime(double *time)
{
    if (time)
        *time = kro_clock_gettime();
}

void clock_execute(t_clock *x)
{
    if (x && x->c_fn) {
        WorkOriginScope origin(x->c_origin.load(std::memory_order_relaxed));  // what it sets going is work of the same origin
        x->c_fn(x->c_arg);
    }
}

//==============================================================================
// Owners and purging.

static bool is_object(t_object *x) { return x->o_magic == OBJ_MAGIC; }

void clock_setowner(t_clock *x, t_object *owner)
{
    if (!x)
        return;
    x->c_owner = owner;
    sched_purge_set(owner);
}

void sched_purge_set(t_object *x)
{
    if (!x)
        return;
    t_class *c = is_object(x) ? object_class(x) : nullptr;
    if (!c) {
        error("trying to set purgebit on non object");
        return;
    }
    // Any thread may mark a class; the flags word is shared with the main thread.
    std::atomic_ref<kro_int>(c->c_flags).fetch_or(CLASS_FLAG_PURGE);
}

kro_int sched_purge_get(t_object *x)
{
    if (!x)
        return 0;
    t_class *c = is_object(x) ? object_class(x) : nullptr;
    if (!c) {
        object_error(nullptr, "trying to get purgebit on non object");
        return 0;
    }
    return std::atomic_ref<kro_int>(c->c_flags).load() & CLASS_FLAG_PURGE;
}

// True when the clock carries a scheduled call (its function is one of the
// scheduled call's, so its argument is the call's record).
static bool carries_scheduled_call(t_clock *c)
{
    return c->c_fn == fn_cast<clock_fn>(&schedule_exec) || c->c_fn == fn_cast<clock_fn>(&schedule_execdefer);
}

// Unlinks every clock of the global queue that owner owns; returns them
// chained through c_next (now free, as they are out of the queue).
static t_clock *purge_unlink(t_object *owner)
{
    t_clock *purged = nullptr;
    ClockQueueEdit edit;
    t_clock **link = &g_sched_clkset;
    while (t_clock *c = *link) {
        if (c->c_owner != owner) {
            link = &c->c_next;
            continue;
        }
        *link = c->c_next;  // the walk stays on the predecessor's link
        c->c_state = kStateUnset;
        c->c_next = purged;
        purged = c;
    }
    return purged;
}

void sched_purgeclocks(t_object *x)
{
    if (!x || !sched_purge_get(x))
        return;
    // Scheduled calls are freed once the queue is released: freeing takes
    // the global timer region, which comes before g_clock_critical.
    t_clock *c = purge_unlink(x);
    while (c) {
        t_clock *next = c->c_next;
        c->c_next = nullptr;
        if (carries_scheduled_call(c))
            schedule_purgefree(c->c_arg);
        c = next;
    }
}
