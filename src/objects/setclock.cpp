// setclock.cpp - the "setclock" object: a named clock with a time base of its
// own, and the named-clock interface (kro/setclock.h) that schedules other
// clocks on it.
//
// Invariants: a setclock that owns its name is the name's bound object and
// has its own clock; one that came second shadows the owner (s_shadowed) and
// forwards its time messages there. Every setclock is in one list whose head
// is the bound object of "_clox". A clock whose state is a setclock is linked
// exactly once into that setclock's queue, sorted by due time (equal times in
// the order set); queue edits hold g_clock_critical with the lock-out flag
// raised. After a tick the current time is a whole number of milliseconds.
//
// Threads: ticks and queued clocks run where the scheduler runs clocks;
// messages where they arrive. Creation and freeing run on the main thread.
#include "kro/setclock.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "kernel/clockhooks.h"
#include "kernel/sched_internal.h"
#include "kernel/sched_records.h"
#include "kernel/workorigin.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/critical.h"
#include "kro/dispatch.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "objects/creators.h"
#include "kernel/classic_internal.h"
#include "kernel/clock_internal.h"
#include "objects/setclock_internal.h"

using kro_native::as_method;

namespace {

// The modes, by number.
enum : kro_int {
    k_mode_none = 0,    // set-up failed: inert
    k_mode_pass = 1,    // numbers set the time
    k_mode_add = 2,     // numbers are added to the time
    k_mode_extjump = 3, // external time, queued clocks shifted on a jump (no name)
    k_mode_ext = 4,     // the kernel's external time
    k_mode_interp = 5,  // interpolated between incoming numbers
    k_mode_mul = 6,     // the scheduler's time divided by the multiplier
    k_mode_smpte = 7,   // the kernel's external timecode time
};

constexpr double k_jump = 500;            // ms: a larger external jump moves the queue
constexpr double k_min_interval = 0.001;  // ms
constexpr double k_max_interval = 50000;  // ms
constexpr kro_word k_state_unset = -1;
constexpr kro_word k_state_scheduler = 0;

struct t_setclock {
    t_object s_ob;               // header: its one outlet
    t_clock *s_clock;            // its own clock (the tick); owned; null when shadowing or inert
    t_clock *s_head;             // clocks set through it, ascending due time; not owned
    t_symbol *s_name;            // the name it is bound to (or would be)
    kro_int s_mode;              // k_mode_*
    double s_time;               // current time, ms
    double s_lastupdate;         // scheduler time of the last interp input, ms
    double s_mul;                // multiplier of mul mode (never 0)
    double s_interval;           // update interval, ms, within 0.001..50000
    double s_incr;               // whole increment per update (mul: ms; interp: 1/1024 ms)
    double s_remainder;          // mul: remainder of the increment, in 1/1000 ms of the multiplier
    double s_accum;              // mul: remainder accumulator; interp: time in 1/1024 ms
    double s_lastinterval;       // interp: the last number received
    double s_lastinput;          // interp: current time at the last number, ms
    t_setclock *s_master;        // setclock its own clock runs on; null: the scheduler; not owned
    t_setclock *s_next;          // next in the "_clox" list
    t_setclock *s_shadowed;      // the owner of the name when this one came second; not owned
    t_symbol *s_modesym;         // mode name given at creation
    t_outlet *s_out;             // the float outlet
};

t_messlist *s_setclock_class = nullptr;       // class variable; main thread
std::atomic<double> s_external_time{0};       // the kernel's external time, ms
std::atomic<double> s_external_smpte{0};      // the kernel's external timecode time, ms

t_symbol *sym_setclock() { return gensym("setclock"); }
t_symbol *sym_clox() { return gensym("_clox"); }


// x as a live setclock, or null.
t_setclock *as_setclock(void *x)
{
    auto *o = static_cast<t_object *>(x);
    if (!o || o->o_magic != OBJ_MAGIC || object_classname(o) != sym_setclock())
        return nullptr;
    return static_cast<t_setclock *>(x);
}

// The object whose time state a message acts on: the owner when shadowing.
t_setclock *owner_of(t_setclock *x) { return x->s_shadowed ? x->s_shadowed : x; }

//==============================================================================
// Queue.

// Links c into x's queue after every clock due at or before due. Caller holds the edit.
void queue_link(t_setclock *x, t_clock *c, double due)
{
    t_clock **link = &x->s_head;
    while (*link && (*link)->c_time <= due)
        link = &(*link)->c_next;
    c->c_next = *link;
    *link = c;
    c->c_time = due;
    c->c_nominal = due;
    c->c_state = reinterpret_cast<kro_word>(x);
    c->c_origin.store(workorigin_current(), std::memory_order_relaxed);
}

// Unlinks c from x's queue when it is there. Caller holds the edit.
bool queue_unlink(t_setclock *x, t_clock *c)
{
    for (t_clock **link = &x->s_head; *link; link = &(*link)->c_next) {
        if (*link == c) {
            *link = c->c_next;
            c->c_next = nullptr;
            c->c_state = k_state_unset;
            return true;
        }
    }
    return false;
}

// Takes the head clock when its due time, in whole ms, is not after y.
t_clock *queue_take(t_setclock *x, double y)
{
    ClockQueueEdit edit;
    t_clock *c = x->s_head;
    if (!c || std::trunc(c->c_time) > y)
        return nullptr;
    x->s_time = std::trunc(c->c_time);
    x->s_head = c->c_next;
    c->c_next = nullptr;
    c->c_state = k_state_unset;
    return c;
}

// Runs every queued clock due up to y; the time ends on its whole-ms value.
void queue_run(t_setclock *x, double y)
{
    double whole = std::trunc(x->s_time);
    while (t_clock *c = queue_take(x, y))
        clock_execute(c);
    x->s_time = whole;
}

// Every queued clock: due time moved by d (add) or set to d.
void queue_retime(t_setclock *x, double d, bool add)
{
    ClockQueueEdit edit;
    for (t_clock *c = x->s_head; c; c = c->c_next)
        c->c_time = c->c_nominal = add ? c->c_time + d : d;
}

// Every queued clock is dropped (marked not set).
void queue_drop(t_setclock *x)
{
    ClockQueueEdit edit;
    while (t_clock *c = x->s_head) {
        x->s_head = c->c_next;
        c->c_next = nullptr;
        c->c_state = k_state_unset;
    }
}

// x's own clock keeps its time going; it is work a run waits for only while
// a clock that is itself work is set through x.
void mark_own(t_setclock *x)
{
    bool idle = true;
    for (const t_clock *c = x->s_head; c && idle; c = c->c_next)
        idle = c->c_background;
    clock_setbackground(x->s_clock, idle);
}

}  // namespace

//==============================================================================
// The interface.

void setclock_setexternaltime(double ms) { s_external_time.store(ms); }
void setclock_setexternalsmpte(double ms) { s_external_smpte.store(ms); }

void setclock_fdelay(void *sc, t_clock *x, double ms)
{
    t_setclock *s = as_setclock(sc);
    if (!x)
        return;
    if (!s) {
        clock_fdelay(x, ms);
        return;
    }
    ClockQueueEdit edit;
    clock_unset(x);
    queue_link(s, x, s->s_time + ms);
    mark_own(s);
}

void setclock_delay(void *sc, t_clock *x, kro_int ms) { setclock_fdelay(sc, x, double(ms)); }

void setclock_unset(void *sc, t_clock *x)
{
    if (!x)
        return;
    ClockQueueEdit edit;
    t_setclock *s = as_setclock(sc);
    if (s && x->c_state == reinterpret_cast<kro_word>(s)) {
        queue_unlink(s, x);
        mark_own(s);
        return;
    }
    if (x->c_state == k_state_scheduler)
        clock_unset(x);
}

double setclock_fgettime(void *sc)
{
    t_setclock *s = as_setclock(sc);
    switch (s ? s->s_mode : k_mode_none) {
    case k_mode_pass:
    case k_mode_add:
    case k_mode_mul: return s->s_time;
    case k_mode_extjump:
    case k_mode_ext: return s_external_time.load();
    case k_mode_smpte: return s_external_smpte.load();
    default: return kro_clock_gettime();
    }
}

void setclock_getftime(void *sc, double *time)
{
    if (time)
        *time = setclock_fgettime(sc);
}

kro_int setclock_gettime(void *sc) { return kro_int(setclock_fgettime(sc)); }

namespace {

//==============================================================================
// Time keeping.

// mul: the whole increment and remainder per update for the multiplier.
void mul_increments(t_setclock *x)
{
    auto i = static_cast<int64_t>(x->s_interval * 1000);
    auto j = static_cast<int64_t>(x->s_mul * 1000);
    if (j <= 0)
        j = 1;
    x->s_incr = double(i / j);
    x->s_remainder = double(i % j);
    x->s_accum = 0;
}

// The new current time from t, by mode.
double update(t_setclock *x, double t)
{
    switch (x->s_mode) {
    case k_mode_pass: return t;
    case k_mode_extjump:
    case k_mode_ext:
    case k_mode_smpte: {
        double d = t - x->s_time;
        if (d < -k_jump || d > k_jump)
            queue_retime(x, d, x->s_mode == k_mode_extjump);
        return t;
    }
    case k_mode_interp:
        x->s_accum += x->s_incr;
        return std::fmin(x->s_lastinput + x->s_lastinterval - 1, x->s_accum / 1024);
    case k_mode_mul: {
        // The remainders are thousandths of the multiplier's millisecond: a
        // whole one (j of them) carries 1 ms.
        double carry = 0;
        x->s_accum += x->s_remainder;
        double j = std::fmax(1, std::trunc(x->s_mul * 1000));
        if (x->s_accum >= j) {
            x->s_accum -= j;
            carry = 1;
        }
        return x->s_time + x->s_incr + carry;
    }
    default: return x->s_time;
    }
}

// Sets x's own clock to run after ms on its master (or the scheduler).
void schedule_own(t_setclock *x, double ms)
{
    if (x->s_clock)
        setclock_fdelay(x->s_master, x->s_clock, ms);
}

// One tick: the time moves on and the queue runs up to it; the own clock is
// set again when resched and the mode ticks by itself.
void tick(t_setclock *x, bool resched)
{
    x->s_time = update(x, setclock_fgettime(x));
    queue_run(x, x->s_time);
    mark_own(x);
    if (resched && x->s_mode > k_mode_add)
        schedule_own(x, std::trunc(x->s_interval));
}

void tick_clock(void *arg) { tick(static_cast<t_setclock *>(arg), true); }

kro_int mode_number(t_symbol *s)
{
    static const struct {
        const char *name;
        kro_int mode;
    } modes[] = {{"pass", k_mode_pass}, {"add", k_mode_add},     {"ext", k_mode_ext},
                 {"interp", k_mode_interp}, {"mul", k_mode_mul}, {"smpte", k_mode_smpte}};
    if (!s || s == ps_)
        return k_mode_pass;
    for (const auto &m : modes)
        if (!std::strcmp(s->s_name, m.name))
            return m.mode;
    error("setclock: no mode %s", s->s_name);
    return k_mode_none;
}

// Owner set-up: the clock, the name and the mode; ext, smpte and mul start
// ticking on the scheduler.
void setup_owner(t_setclock *x)
{
    kro_int old = lockout_set(1);
    x->s_clock = clock_new(x, kro_native::fn_cast<method>(&tick_clock));
    clock_setbackground(x->s_clock, true);  // nothing is set through it yet
    x->s_name->s_thing = &x->s_ob;
    x->s_mode = mode_number(x->s_modesym);
    lockout_set(old);
    x->s_shadowed = nullptr;
    x->s_master = nullptr;
    if (x->s_mode == k_mode_mul) {
        // Each update stands for one interval gone by: the first comes after
        // one, so that the named time runs at exactly 1/multiplier.
        x->s_time = sched_time_now();
        mul_increments(x);
        schedule_own(x, std::trunc(x->s_interval));
    }
    if (x->s_mode == k_mode_ext || x->s_mode == k_mode_smpte)
        schedule_own(x, 0);
}

//==============================================================================
// Messages.

void *setclock_float(t_setclock *x, double f)
{
    t_setclock *o = owner_of(x);
    switch (o->s_mode) {
    case k_mode_pass: o->s_time = f; tick(o, false); break;
    case k_mode_add: o->s_time += f; tick(o, false); break;
    case k_mode_mul:
        if (f != 0) {
            o->s_mul = f;
            mul_increments(o);
        }
        schedule_own(o, 0);
        break;
    case k_mode_interp: {
        o->s_time = o->s_lastinput + o->s_lastinterval - 1;
        queue_run(o, o->s_time);
        o->s_time += 1;
        o->s_lastinterval = f;
        double now = sched_time_now();
        double span = now - o->s_lastupdate;
        o->s_accum = 1024 * o->s_time;
        o->s_incr = f * o->s_interval * 1024 / (span > 0 ? span : 1);
        o->s_lastupdate = now;
        o->s_lastinput = o->s_time;
        schedule_own(o, 0);
        break;
    }
    default: break;  // ext, smpte and inert objects ignore numbers
    }
    return nullptr;
}

void *setclock_int(t_setclock *x, kro_int n) { return setclock_float(x, double(n)); }

void *setclock_set(t_setclock *x, double f)
{
    t_setclock *o = owner_of(x);
    if (o->s_mode == k_mode_pass || o->s_mode == k_mode_add)
        o->s_time = f;
    else
        o->s_time += f;
    tick(o, false);
    return nullptr;
}

void *setclock_bang(t_setclock *x)
{
    t_setclock *o = owner_of(x);
    if (o->s_mode != k_mode_none)
        outlet_float(x->s_out, setclock_fgettime(o));
    return nullptr;
}

void *setclock_reset(t_setclock *x, double f)
{
    t_setclock *o = owner_of(x);
    if (o->s_mode == k_mode_interp)
        o->s_accum = o->s_lastinput = o->s_time = o->s_lastupdate = f;
    return nullptr;
}

void *setclock_clock(t_setclock *x, t_symbol *name)
{
    t_setclock *o = owner_of(x);
    t_setclock *master = nullptr;
    if (name && name != ps_) {
        master = as_setclock(name->s_thing);
        if (!master) {
            object_error(&x->s_ob, "%s not a setclock", name->s_name);
            return nullptr;
        }
    }
    if (master == o)
        master = o->s_master;  // a setclock cannot drive itself
    if (o->s_clock && o->s_mode > k_mode_add)
        setclock_unset(o->s_master, o->s_clock);
    o->s_master = master;
    if (o->s_mode > k_mode_add)
        schedule_own(o, 0);
    return nullptr;
}

void *setclock_ft1(t_setclock *x, double f)
{
    t_setclock *o = owner_of(x);
    o->s_interval = std::fmin(k_max_interval, std::fmax(k_min_interval, f));
    if (o->s_mode == k_mode_mul)
        mul_increments(o);
    return nullptr;
}

// "fdelay" and "delay" from other objects: the time as a double, or as an
// integer word (what object_method passes).
void *setclock_mfdelay(t_setclock *x, t_clock *c, double ms)
{
    setclock_fdelay(owner_of(x), c, ms);
    return nullptr;
}

void *setclock_mdelay(t_setclock *x, t_clock *c, kro_int ms)
{
    setclock_delay(owner_of(x), c, ms);
    return nullptr;
}

void *setclock_munset(t_setclock *x, t_clock *c)
{
    setclock_unset(owner_of(x), c);
    return nullptr;
}

void *setclock_dblclick(t_setclock *x)
{
    t_setclock *o = owner_of(x);
    post("setclock %s at %.4f:", o->s_name->s_name, o->s_time);
    ClockQueueEdit edit;
    kro_int i = 0;
    for (t_clock *c = o->s_head; c; c = c->c_next, i++) {
        t_symbol *owner = c->c_owner ? object_classname(c->c_owner) : nullptr;
        post(" %ld time %.4f fun %p owner %s", long(i), c->c_time, reinterpret_cast<void *>(c->c_fn),
             owner ? owner->s_name : "none");
    }
    return nullptr;
}

void *setclock_assist(t_setclock *x, void *box, kro_int kind, kro_int index, char *text)
{
    (void)x, (void)box;
    const char *help = kind == 1 ? (index == 0 ? " Time Values or Adjustments" : " Time Update Interval")
                                 : " Current Time of Clock (bang Message)";
    std::strncpy(text, help, 255);
    return nullptr;
}

//==============================================================================
// Freeing.

void list_remove(t_setclock *x)
{
    auto **link = reinterpret_cast<t_setclock **>(&sym_clox()->s_thing);
    for (; *link; link = &(*link)->s_next) {
        if (*link == x) {
            *link = x->s_next;
            return;
        }
    }
}

// The name passes to the first setclock that shadowed x; the others shadow it.
void hand_name_on(t_setclock *x)
{
    t_setclock *heir = nullptr;
    for (auto *s = static_cast<t_setclock *>(static_cast<void *>(sym_clox()->s_thing)); s; s = s->s_next) {
        if (s->s_shadowed != x)
            continue;
        if (!heir) {
            heir = s;
            setup_owner(s);
        } else {
            s->s_shadowed = heir;
        }
    }
    if (!heir && x->s_name->s_thing == &x->s_ob)
        x->s_name->s_thing = nullptr;
}

void *setclock_free(t_setclock *x)
{
    queue_drop(x);
    bool owns_name = x->s_clock != nullptr;
    if (x->s_clock) {
        setclock_unset(x->s_master, x->s_clock);
        clock_free(x->s_clock);
        x->s_clock = nullptr;
    }
    // Setclocks driven by this one go back to the scheduler.
    for (auto *s = static_cast<t_setclock *>(static_cast<void *>(sym_clox()->s_thing)); s; s = s->s_next) {
        if (s->s_master == x)
            setclock_clock(s, ps_);
    }
    if (owns_name)
        hand_name_on(x);
    list_remove(x);
    return nullptr;
}

struct SetclockMessage {
    const char *name;  // selector
    method fn;         // the method
    char args[3];      // argument codes
};

const SetclockMessage s_setclock_messages[] = {
    {"set", as_method(setclock_set), {A_FLOAT}},
    {"reset", as_method(setclock_reset), {A_DEFFLOAT}},
    {"clock", as_method(setclock_clock), {A_DEFSYM}},
    {"ft1", as_method(setclock_ft1), {A_FLOAT}},
    {"fdelay", as_method(setclock_mfdelay), {A_CANT}},
    {"delay", as_method(setclock_mdelay), {A_CANT}},
    {"unset", as_method(setclock_munset), {A_CANT}},
    {"dblclick", as_method(setclock_dblclick), {0}},   // a message too: no arguments
    {"assist", as_method(setclock_assist), {A_CANT}},  // code only: fills the caller's text
    {nullptr, nullptr, {0}},
};

void c_setclock(void)
{
    // From now on named clocks exist: the kernel's clocks and "time" objects
    // reach them here.
    const t_clockhooks named = {setclock_fdelay, setclock_unset};
    kro_hooks_install(kro_clockhooks, &named);
    c_new(sym_setclock(), as_method(setclock_free), sizeof(t_setclock), 0, 0);
    addint(as_method(setclock_int));
    addfloat(as_method(setclock_float));
    addbang(as_method(setclock_bang));
    for (const SetclockMessage *m = s_setclock_messages; m->name; m++)
        addmess(m->fn, m->name, m->args[0], m->args[1], 0);
}

// The creation atoms: a symbol name, an optional mode symbol, an optional
// float multiplier (an integer there is ignored; 0 becomes 1).
bool setclock_read_arguments(kro_int ac, const t_atom *av, t_symbol **name, t_symbol **mode, double *mul)
{
    if (ac < 1 || av[0].a_type != A_SYM)
        return false;
    *name = av[0].a_w.w_sym;
    *mode = ac > 1 && av[1].a_type == A_SYM ? av[1].a_w.w_sym : ps_;
    *mul = ac > 2 && av[2].a_type == A_FLOAT ? av[2].a_w.w_float : 1;
    if (*mul == 0)
        *mul = 1;
    return true;
}

}  // namespace

void *setclock_new(t_symbol *s, kro_int ac, t_atom *av)
{
    (void)s;
    t_symbol *name = nullptr, *mode = nullptr;
    double mul = 1;
    if (!setclock_read_arguments(ac, av, &name, &mode, &mul)) {
        object_error(_common_symbols->s_hash_B->s_thing, "setclock: bad arguments");
        return nullptr;
    }
    auto *x = static_cast<t_setclock *>(box_obj_new(&s_setclock_class, as_method(c_setclock)));
    if (!x)
        return nullptr;
    floatin(x, 1);
    x->s_out = outlet_new(x, nullptr);
    x->s_name = name;
    x->s_modesym = mode;
    x->s_mul = mul;
    x->s_interval = 5;
    x->s_head = nullptr;
    x->s_clock = nullptr;
    x->s_mode = k_mode_none;
    t_object *bound = name->s_thing;
    if (t_setclock *owner = as_setclock(bound)) {
        x->s_shadowed = owner;
    } else if (bound) {
        object_error(&x->s_ob, "%s in use", name->s_name);
    } else {
        setup_owner(x);
    }
    x->s_next = static_cast<t_setclock *>(static_cast<void *>(sym_clox()->s_thing));
    sym_clox()->s_thing = &x->s_ob;
    return x;
}
