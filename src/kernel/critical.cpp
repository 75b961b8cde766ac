// critical.cpp - critical regions: recursive mutexes, with the null region
// (the timer region while overdrive is on) and the -1 region (the timer
// region always), and a per-thread log of the regions each thread holds.
//
// Invariant: every region that a thread entered and has not yet left is in
// that thread's log, newest last (up to CRITICAL_HELD_MAX entries; deeper
// nesting is only counted). critical_exit of the null region leaves exactly
// what the matching critical_enter took, whatever overdrive says by then, and
// critical_releaseabove can give back the regions of abandoned work.
#include "kro/critical.h"

#include <pthread.h>

#include <atomic>

#include "kernel/kroglobals.h"
#include "kro/console.h"
#include "kro/systhread.h"
#include "platform/systhread_internal.h"
#include "kernel/critical_internal.h"

// A critical region; made by critical_new, freed by critical_free.
struct kro_critical {
    pthread_mutex_t mutex;  // recursive
};

namespace {

// Region entries that a thread's log records one by one.
constexpr kro_int CRITICAL_HELD_MAX = 64;

// One entry of a thread's log.
struct critical_entry {
    t_critical region;  // the region locked, or null when the null region locked nothing
    bool via_null;      // entered as the null region
};

// The regions one thread holds (per thread, so no lock).
struct critical_held {
    critical_entry entries[CRITICAL_HELD_MAX];  // oldest first
    kro_int count;                              // entries in use
    kro_int untracked;                          // entries deeper than the table, only counted
};

}  // namespace

t_critical g_timer_critical = nullptr;
t_critical g_clock_critical = nullptr;

// The calling thread's log.
static thread_local critical_held t_critical_held{};

// Diagnostic counters (critical_debug_*): interrupt and event level.
static std::atomic<kro_int> s_critical_isr_enter{0};
static std::atomic<kro_int> s_critical_isr_exit{0};
static std::atomic<kro_int> s_critical_event_enter{0};
static std::atomic<kro_int> s_critical_event_exit{0};

// ---------------------------------------------------------------------------
// The calling thread's log

static void held_push(t_critical region, bool via_null)
{
    critical_held &h = t_critical_held;
    if (h.count < CRITICAL_HELD_MAX && h.untracked == 0)
        h.entries[h.count++] = {region, via_null};
    else
        h.untracked++;
}

// Removes the newest entry entered as null (via_null) or as this region;
// false when there is none. *region receives the entry's region.
static bool held_pop(bool via_null, t_critical *region)
{
    critical_held &h = t_critical_held;
    for (kro_int i = h.count - 1; i >= 0; i--) {
        const critical_entry &e = h.entries[i];
        if (e.via_null != via_null || (!via_null && e.region != *region))
            continue;
        *region = e.region;
        for (kro_int j = i; j + 1 < h.count; j++)
            h.entries[j] = h.entries[j + 1];
        h.count--;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Regions

// The region that x stands for now: null when there is nothing to lock.
static t_critical resolve(t_critical x)
{
    if (x == CRITICAL_TIMER)
        return g_timer_critical;
    if (!x)
        return kro_preempt.load() ? g_timer_critical : nullptr;
    return x;
}

kro_int critical_new(t_critical *px)
{
    if (!px)
        return 0;
    auto *x = static_cast<t_critical>(systhread_alloc(sizeof(kro_critical)));
    if (!x)
        return -1;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int err = pthread_mutex_init(&x->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (err != 0) {
        systhread_free(x);
        return err;
    }
    *px = x;
    return 0;
}

void critical_enter(t_critical x)
{
    t_critical region = resolve(x);
    if (region)
        pthread_mutex_lock(&region->mutex);
    held_push(region, x == nullptr);
}

void critical_exit(t_critical x)
{
    bool via_null = x == nullptr;
    t_critical region = via_null ? nullptr : resolve(x);
    critical_held &h = t_critical_held;
    if (h.untracked > 0) {
        h.untracked--;  // its entry is deeper than the log: follow the rules as they stand
        if (via_null)
            region = resolve(nullptr);
    } else if (!held_pop(via_null, &region) && via_null) {
        region = resolve(nullptr);  // not entered on this thread: follow overdrive
    }
    if (region)
        pthread_mutex_unlock(&region->mutex);
}

int16_t critical_tryenter(t_critical x)
{
    t_critical region = resolve(x);
    if (region) {
        int err = pthread_mutex_trylock(&region->mutex);
        if (err != 0)
            return static_cast<int16_t>(err);
    }
    held_push(region, x == nullptr);
    return 0;
}

void critical_free(t_critical x)
{
    if (!x || x == CRITICAL_TIMER)
        return;
    pthread_mutex_destroy(&x->mutex);
    systhread_free(x);
}

kro_int critical_helddepth(void)
{
    return t_critical_held.count + t_critical_held.untracked;
}

void critical_releaseabove(kro_int depth)
{
    critical_held &h = t_critical_held;
    while (h.count + h.untracked > depth) {
        if (h.untracked > 0) {
            h.untracked--;  // deeper than the log: not known, cannot be given back
            continue;
        }
        t_critical region = h.entries[--h.count].region;
        if (region)
            pthread_mutex_unlock(&region->mutex);
    }
}

// ---------------------------------------------------------------------------
// Diagnostics

// Interrupt level: the timer thread while it polls with overdrive on.
static bool at_interrupt_level()
{
    return kro_preempt.load() && g_timer_in_isr.load() && systhread_istimerthread();
}

void critical_debug_enter(void)
{
    (at_interrupt_level() ? s_critical_isr_enter : s_critical_event_enter)++;
}

void critical_debug_exit(void)
{
    (at_interrupt_level() ? s_critical_isr_exit : s_critical_event_exit)++;
}

void critical_print(void)
{
    post("i-ent %ld i-ex %ld", long(s_critical_isr_enter.load()), long(s_critical_isr_exit.load()));
    post("e-ent %ld e-ex %ld", long(s_critical_event_enter.load()),
         long(s_critical_event_exit.load()));
}
