// itmclock.cpp - the events of transports: installing and removing them,
// the regular and permanent clocks that fire them, and named event lists.
//
// Invariants: every list is ordered by time, equal times in the order of
// installation; an installed event is in exactly one list of the transport
// its itm field names, and an idle event in none. Event functions may unset,
// move or free events and seek the transport: after each call the run
// re-finds its place, and a raised break flag ends it.
#include <mutex>
#include <unordered_map>

#include "kernel/itm_internal.h"
#include "kernel/workorigin.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/timeobject.h"
#include "kernel/timeobject_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

static t_class *s_itmclock_class = nullptr;  // made once; never freed
static std::once_flag s_itmclock_once;

// The origin of the work that set each event (kernel/workorigin.h), under
// which it runs; an event set by no document's work has no entry.
static std::mutex s_itmclock_originlock;
static std::unordered_map<const t_itmclock *, const t_workorigin *> s_itmclock_origins;

static void set_origin(const t_itmclock *e)
{
    const t_workorigin *origin = workorigin_current();
    std::lock_guard<std::mutex> hold(s_itmclock_originlock);
    if (origin)
        s_itmclock_origins[e] = origin;
    else
        s_itmclock_origins.erase(e);
}

static const t_workorigin *origin_of(const t_itmclock *e)
{
    std::lock_guard<std::mutex> hold(s_itmclock_originlock);
    auto found = s_itmclock_origins.find(e);
    return found == s_itmclock_origins.end() ? nullptr : found->second;
}

// Permanent events run within this many ticks of the position, whatever the resolution.
static constexpr double k_window = 480.0;
// Regular events run this many ticks early at most.
static constexpr double k_early = 3.0;

void itmclock_initclass(void)
{
    std::call_once(s_itmclock_once, [] {
        t_class *c = class_new("itmclock", as_method(itmclock_new), as_method(itmclock_free),
                               kro_int(sizeof(t_itmclock)), nullptr, A_CANT, 0);
        if (c && class_register(_common_symbols->s_nobox, c) == 0)
            s_itmclock_class = c;
    });
}

//==============================================================================
// Lists

t_linklist *itm_eventlist_new(void)
{
    t_linklist *list = linklist_new();
    if (list)
        linklist_flags(list, 1);  // the events belong to their owners
    return list;
}

kro_int itmclock_before(void *a, void *b)
{
    return static_cast<t_itmclock *>(a)->time < static_cast<t_itmclock *>(b)->time ? 1 : 0;
}

std::vector<t_itmclock *> itm_events_of(t_linklist *list)
{
    std::vector<t_itmclock *> events;
    kro_int n = list ? linklist_getsize(list) : 0;
    for (kro_int i = 0; i < n; i++)
        events.push_back(static_cast<t_itmclock *>(linklist_getindex(list, i)));
    return events;
}

static t_itmclock *head_of(t_linklist *list)
{
    return list ? static_cast<t_itmclock *>(linklist_getindex(list, 0)) : nullptr;
}

// The index of the first event at or after ticks (the size when none).
static kro_int first_from(t_linklist *list, double ticks, bool inclusive = true)
{
    kro_int n = linklist_getsize(list);
    for (kro_int i = 0; i < n; i++) {
        double t = static_cast<t_itmclock *>(linklist_getindex(list, i))->time;
        if (inclusive ? t >= ticks : t > ticks)
            return i;
    }
    return n;
}

// The first event at or after ticks (itm_checkperm), or null.
static t_itmclock *itm_checkperm(t_linklist *list, double ticks)
{
    return list ? static_cast<t_itmclock *>(linklist_getindex(list, first_from(list, ticks))) : nullptr;
}

static t_linklist *named_list(t_itm *x, t_symbol *name, bool create)
{
    t_object *list = nullptr;
    if (hashtab_lookup(x->eventlists, name, &list) == 0)
        return reinterpret_cast<t_linklist *>(list);
    if (!create)
        return nullptr;
    t_linklist *made = itm_eventlist_new();
    if (made)
        hashtab_store(x->eventlists, name, reinterpret_cast<t_object *>(made));
    return made;
}

// The list an installed event is in, or null.
static t_linklist *list_of(t_itmclock *e)
{
    t_itm *x = e->itm;
    if (!x)
        return nullptr;
    if (e->eventlist)
        return named_list(x, e->eventlist, false);
    return e->permanent ? x->permanent : x->regular;
}

void itm_updateeventlists(t_itm *x)
{
    x->permseek = 1;
    x->listseek = 1;
    x->permcursor = nullptr;
    x->listcursor = nullptr;
}

//==============================================================================
// Setting the clocks

static double delay_to(t_itm *x, double ticks)
{
    double delay = itm_futurems(x, ticks) - kro_clock_gettime();
    return delay < 0 ? 0 : delay;
}

void itm_poke(t_itm *x, double ticks)
{
    x->regpoketime = ticks;
    clock_fdelay(x->regclock, delay_to(x, ticks));
}

void itm_permpoke(t_itm *x, double ticks)
{
    x->permpoketime = ticks;
    double delay = delay_to(x, ticks);
    if (delay == 0 && !itm_getstate(x))
        return;
    clock_fdelay(x->permclock, delay);
}

void itm_repoke(t_itm *x)
{
    if (t_itmclock *head = head_of(x->regular))
        itm_poke(x, head->time);
    if (t_itmclock *next = itm_checkperm(x->permanent, itm_getticks(x)))
        itm_permpoke(x, next->time);
}

//==============================================================================
// Events

t_itmclock *itmclock_new(t_object *owner, void *timeobj, method fn, void *unused, kro_int permanent)
{
    itmclock_initclass();
    auto *e = s_itmclock_class ? static_cast<t_itmclock *>(object_alloc(s_itmclock_class)) : nullptr;
    if (!e)
        return nullptr;
    e->time = 0;
    e->fn = fn;
    e->unused = unused;
    e->owner = owner;
    e->permanent = permanent;
    e->quantum = 0;
    e->eventlist = nullptr;
    e->itm = nullptr;
    e->timeobj = timeobj;
    return e;
}

void itmclock_unset(t_itmclock *e)
{
    if (!e || !e->itm)
        return;
    t_itm *x = e->itm;
    if (t_linklist *list = list_of(e))
        linklist_chuckobject(list, e);
    itm_updateeventlists(x);
    e->itm = nullptr;
}

void itmclock_free(t_itmclock *e)
{
    itmclock_unset(e);
    std::lock_guard<std::mutex> hold(s_itmclock_originlock);
    s_itmclock_origins.erase(e);
}

static void itmclock_install(t_itmclock *e, t_itm *x, t_symbol *eventlist)
{
    t_linklist *list = nullptr;
    if (e->permanent) {
        if (t_linklist *old = list_of(e))
            linklist_chuckobject(old, e);
        list = eventlist ? named_list(x, eventlist, true) : x->permanent;
        e->eventlist = eventlist;
        x->permseek = 1;
    } else {
        itmclock_unset(e);
        e->eventlist = nullptr;
        list = x->regular;
    }
    if (!list)
        return;
    linklist_insert_sorted(list, e, itmclock_before);
    e->itm = x;
    t_itmclock *head = head_of(list);
    if (e->permanent)
        itm_permpoke(x, head->time);
    else
        itm_poke(x, head->time);
}

void itmclock_set(t_itmclock *e, t_itm *x, t_symbol *eventlist, double ticks)
{
    if (!e || !x)
        return;
    e->time = ticks;
    set_origin(e);
    itmclock_install(e, x, eventlist);
}

void itmclock_delay(t_itmclock *e, t_itm *x, t_symbol *eventlist, double delay, kro_int quantum)
{
    if (!e || !x)
        return;
    e->quantum = quantum;
    e->time = itm_getticks(x) + delay;
    set_origin(e);
    itmclock_install(e, x, eventlist);
}

static void run_event(t_itm *x, t_itmclock *e, double time)
{
    x->eventtime = time;
    if (e->fn) {
        WorkOriginScope origin(origin_of(e));  // not the shared clock's: that of whoever set the event
        fn_cast<void (*)(t_object *)>(e->fn)(e->owner);
    }
    x->eventtime = 0;
}

//==============================================================================
// The regular clock

void itm_tick(t_itm *x)
{
    if (!itm_getstate(x))
        return;
    x->breakflag = 0;
    double pos = itm_getticks(x);
    for (kro_int n = 0; n < x->eventspertick; n++) {
        t_itmclock *e = head_of(x->regular);
        if (!e)
            return;
        if (e->time > pos + k_early) {
            itm_poke(x, e->time);
            return;
        }
        linklist_chuckobject(x->regular, e);
        e->itm = nullptr;
        run_event(x, e, e->time);
        if (x->breakflag)
            return;
    }
    if (t_itmclock *e = head_of(x->regular))  // more than a tick's worth: the rest later
        itm_poke(x, e->time);
}

//==============================================================================
// The permanent clock

// Runs the events of list from cursor within the window around now (b: the
// time the clock was set for) -> the next event to consider, or null.
static t_itmclock *itm_runperm(t_itm *x, t_linklist *list, t_itmclock *cursor, double now, double b)
{
    x->breakflag = 0;
    kro_int i = cursor ? linklist_objptr2index(list, cursor) : linklist_getsize(list);
    if (i < 0)
        i = linklist_getsize(list);
    while (i < linklist_getsize(list)) {
        auto *e = static_cast<t_itmclock *>(linklist_getindex(list, i));
        double t = e->time;
        if (t > now + k_window) {
            itm_permpoke(x, t);
            return e;
        }
        if (t < now - k_window && t <= b + k_window) {
            i++;
            continue;
        }
        run_event(x, e, t);
        if (x->breakflag) {
            x->permseek = x->listseek = 1;
            return nullptr;
        }
        kro_int at = linklist_objptr2index(list, e);
        i = at >= 0 ? at + 1 : first_from(list, t, false);
    }
    return nullptr;
}

void itm_permtick(t_itm *x)
{
    double now = itm_getticks(x);
    double b = x->permpoketime;
    x->permpoketime = 0;
    if (x->permseek) {
        x->permcursor = itm_checkperm(x->permanent, b);
        if (!x->permcursor && b > now)
            x->permcursor = itm_checkperm(x->permanent, now);
        x->permseek = 0;
    } else if (!x->permcursor) {
        x->permcursor = itm_checkperm(x->permanent, b);
    }
    x->permcursor = itm_runperm(x, x->permanent, x->permcursor, now, b);
    if (x->breakflag || !x->currentlist)
        return;
    if (x->listseek) {
        x->listcursor = itm_checkperm(x->currentlist, now);
        x->listseek = 0;
    }
    x->listcursor = itm_runperm(x, x->currentlist, x->listcursor, now, b);
}

//==============================================================================
// Named event lists

void itm_switcheventlist(t_itm *x, t_symbol *name)
{
    if (!x)
        return;
    x->currentlist = name ? named_list(x, name, false) : nullptr;
    x->listcursor = nullptr;
    if (x->currentlist)
        x->listseek = 1;
}

void itm_deleteeventlist(t_itm *x, t_symbol *name)
{
    t_linklist *list = x && name ? named_list(x, name, false) : nullptr;
    if (!list)
        return;
    if (x->currentlist == list) {
        x->currentlist = nullptr;
        x->listcursor = nullptr;
    }
    for (t_itmclock *e : itm_events_of(list))
        e->itm = nullptr;
    hashtab_delete(x->eventlists, name);
}

void itm_eventlistseek(t_itm *x)
{
    if (x)
        x->listseek = 1;
}

void itm_geteventlistnames(t_itm *x, kro_int *count, t_symbol ***names)
{
    if (!count || !names)
        return;
    *count = 0;
    *names = nullptr;
    if (x)
        hashtab_getkeys(x->eventlists, count, names);
}

//==============================================================================
// All the events of a transport

// Every permanent event of x: the permanent list, then each named list.
static std::vector<t_itmclock *> permanent_events(t_itm *x)
{
    std::vector<t_itmclock *> events = itm_events_of(x->permanent);
    kro_int count = 0;
    t_symbol **names = nullptr;
    hashtab_getkeys(x->eventlists, &count, &names);
    for (kro_int i = 0; i < count; i++)
        for (t_itmclock *e : itm_events_of(named_list(x, names[i], false)))
            events.push_back(e);
    sysmem_freeptr(names);
    return events;
}

void itm_recompute_permanent(t_itm *x)
{
    for (t_itmclock *e : permanent_events(x))
        if (e->timeobj)
            time_updatetimesignature(static_cast<t_time *>(e->timeobj));
}

void itm_forget_events(t_itm *x)
{
    for (t_itmclock *e : permanent_events(x))
        e->itm = nullptr;
    for (t_itmclock *e : itm_events_of(x->regular))
        e->itm = nullptr;
}

static void dump_list(t_linklist *list)
{
    for (t_itmclock *e : itm_events_of(list)) {
        t_symbol *cls = e->owner ? object_classname(e->owner) : nullptr;
        if (cls)
            post("%s %.2f", cls->s_name, e->time);
        else
            post("<no owner> %.2f", e->time);
    }
}

void itm_dump(t_itm *x)
{
    if (!x)
        return;
    post("regular list:");
    dump_list(x->regular);
    post("permanent list:");
    dump_list(x->permanent);
    post("current eventlist:");
    if (x->currentlist)
        dump_list(x->currentlist);
}
