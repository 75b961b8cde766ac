// scheduler.cpp - private schedulers: clock queues with a time of their own
// that code runs explicitly instead of the global poll.
//
// Invariant: g_sched_current is the private scheduler that new clocks are
// bound to and whose time kro_clock_gettime reads, or null for the global
// scheduler; a scheduler that is freed is never left current, and no clock
// stays queued in it.
#include <mutex>

#include "kernel/kroglobals.h"
#include "kernel/sched_internal.h"
#include "kro/classic.h"
#include "kro/clock.h"
#include "kro/critical.h"
#include "kro/kutils.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/classregistry.h"
#include "kernel/classic_internal.h"
#include "kernel/clock_internal.h"

t_scheduler *g_sched_current = nullptr;

// The class "scheduler": its method list (head entry), made by the first
// scheduler_new; never freed.
static t_messlist *s_scheduler_messlist = nullptr;
static std::once_flag s_scheduler_once;
// The recorded run (scheduler_run): the scheduler (not owned) and the time.
static t_scheduler *s_sched_torun = nullptr;
static double s_sched_until = 0.0;
// Clocks one run carries out at most.
static constexpr kro_int s_scheduler_runmax = 20;


static void scheduler_makeclass()
{
    t_messlist *list = nullptr;
    c_setup(nullptr, nullptr, 0, nullptr);
    c_new(gensym("scheduler"), fn_cast<method>(&scheduler_free), sizeof(t_scheduler), 1, 1);
    c_install(&list);
    s_scheduler_messlist = list;
}

t_scheduler *scheduler_new(void)
{
    std::call_once(s_scheduler_once, scheduler_makeclass);
    auto *x = static_cast<t_scheduler *>(c_newobject(s_scheduler_messlist));
    if (!x)
        return nullptr;
    x->s_head = nullptr;
    x->s_time = 0.0;
    return x;
}

t_scheduler *scheduler_set(t_scheduler *x)
{
    t_scheduler *previous = g_sched_current;
    g_sched_current = x;
    return previous;
}

void scheduler_run(t_scheduler *x, double until)
{
    s_sched_torun = x;
    s_sched_until = until;
}

void scheduler_settime(t_scheduler *x, double time)
{
    if (x)
        x->s_time = time;
    else
        sched_time_set(time);
}

void scheduler_gettime(t_scheduler *x, double *time)
{
    if (x && time)
        *time = x->s_time;
}

void scheduler_free(t_scheduler *x)
{
    if (!x)
        return;
    if (g_sched_current == x)
        g_sched_current = nullptr;
    if (s_sched_torun == x)
        s_sched_torun = nullptr;
    ClockQueueEdit edit;
    t_clock *c = x->s_head;
    x->s_head = nullptr;
    while (c) {
        t_clock *next = c->c_next;
        c->c_next = nullptr;
        c->c_state = -1;
        c = next;
    }
}

// Unlinks x's head clock when its nominal time is not after until -> it, or null.
static t_clock *take_clock(t_scheduler *x, double until)
{
    ClockQueueEdit edit;
    t_clock *c = x->s_head;
    if (!c || c->c_nominal > until)
        return nullptr;
    x->s_time = c->c_nominal;
    x->s_head = c->c_next;
    c->c_next = nullptr;
    c->c_state = -1;
    return c;
}

void scheduler_dorun(void)
{
    t_scheduler *x = s_sched_torun;
    if (!x)
        return;
    double until = s_sched_until;
    evnum_incr();
    t_scheduler *previous = scheduler_set(x);
    bool overdrive = kro_preempt.load() != 0;
    if (overdrive)
        critical_enter(g_timer_critical);
    for (kro_int n = 0; n < s_scheduler_runmax; n++) {
        t_clock *c = take_clock(x, until);
        if (!c)
            break;
        if (overdrive)
            critical_exit(g_timer_critical);
        clock_execute(c);
        if (overdrive)
            critical_enter(g_timer_critical);
    }
    if (overdrive)
        critical_exit(g_timer_critical);
    x->s_time = until;
    scheduler_set(previous);
}
