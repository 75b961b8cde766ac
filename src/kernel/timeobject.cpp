// timeobject.cpp - time objects: a time value kept for an owner's attribute,
// scheduling the owner's task with a scheduler clock (fixed values) or a
// transport event (tempo-relative values), and the per-owner interface that
// holds them with the owner's transport.
//
// Invariant: a time object is in its owner's interface table under its
// attribute name from time_new to time_free; TIME_FLAGS_FIXED and
// TIME_FLAGS_BBUSOURCE always describe the value last parsed.
#include "kro/timeobject.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "kernel/clockhooks.h"
#include "kernel/itm_internal.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/clock_internal.h"
#include "kernel/timeobject_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

static t_class *s_time_class = nullptr;       // made once; never freed
static t_class *s_interface_class = nullptr;  // made once; never freed
static std::once_flag s_time_once;

#define CS _common_symbols

static t_symbol *sym_time() { return gensym("time"); }

//==============================================================================
// The per-owner interface

static void interface_free(t_itm_interface *x)
{
    // The table goes first, then the transport reference that interface_make or transport_set took
    // for this interface is given back.
    if (x->times)
        hashtab_chuck(x->times);
    itm_dereference(x->itm);
}

// Looks up the interface stored with the owner under the symbol "time". Null for a null owner or
// one with no interface yet, and callers have to handle both alike.
static t_itm_interface *interface_of(t_object *owner)
{
    t_object *iface = nullptr;
    if (!owner || object_obex_lookup(owner, sym_time(), &iface) != 0)
        return nullptr;
    return reinterpret_cast<t_itm_interface *>(iface);
}

// The owner's interface, made with the transport named (null: the global one) when missing.
static t_itm_interface *interface_make(t_object *owner, t_symbol *transport)
{
    // An interface already there is returned as it is and the transport argument is then ignored;
    // changing the transport of an existing interface is the work of transport_set.
    if (t_itm_interface *iface = interface_of(owner))
        return iface;
    auto *iface = s_interface_class ? static_cast<t_itm_interface *>(object_alloc(s_interface_class)) : nullptr;
    if (!iface)
        return nullptr;
    iface->times = hashtab_new(0);
    hashtab_flags(iface->times, HASHTAB_FLAG_DATA);
    iface->itm = itm_getfromarg(owner, transport ? transport : gensym(""));
    // This reference keeps the transport for the interface's life. It is paired with the
    // dereference in interface_free, or with the one in transport_set when another transport takes
    // its place.
    itm_reference(iface->itm);
    object_obex_store(owner, sym_time(), &iface->ob);
    return iface;
}

// The transport belongs to the interface, not to the time object, so all time objects of one owner
// share it. A null x, or an owner without an interface, gets the global transport.
t_itm *time_getitm(t_time *x)
{
    t_itm_interface *iface = x ? interface_of(x->owner) : nullptr;
    return iface ? iface->itm : itm_getglobal();
}

t_time *time_getnamed(t_object *owner, t_symbol *name)
{
    t_itm_interface *iface = interface_of(owner);
    t_object *t = nullptr;
    if (!iface || !name || hashtab_lookup(iface->times, name, &t) != 0)
        return nullptr;
    return reinterpret_cast<t_time *>(t);
}

//==============================================================================
// Life

t_time *time_new(t_object *owner, t_symbol *name, method task, kro_int flags)
{
    itm_initclass();
    t_itm_interface *iface = interface_make(owner, nullptr);
    // The name is the key in the owner's table, so a null name makes no object. The interface has
    // to exist before the object does, because the later calls reach the transport and the table
    // through the owner.
    auto *x = iface && s_time_class && name ? static_cast<t_time *>(object_alloc(s_time_class)) : nullptr;
    if (!x)
        return nullptr;
    x->unit = gensym("ms");
    x->name = name;
    x->flags = flags;
    x->owner = owner;
    x->task = task;
    x->eventlist = gensym("");
    x->clockname = gensym("");
    if (flags & TIME_FLAGS_USECLOCK) {
        // With TIME_FLAGS_TASKTICK the clock and the event call time_tick on x, which runs the
        // task with the defer value and does the bookkeeping of time_schedule_limit. Without it
        // they call the owner's task directly, and time_tick is bypassed.
        bool tick = flags & TIME_FLAGS_TASKTICK;
        void *arg = tick ? static_cast<void *>(x) : owner;
        method fn = tick ? as_method(time_tick) : task;
        // Both are made at once because the value can change between fixed and tempo-relative
        // units at any time: the clock serves the first kind, the transport event the second.
        x->clock = clock_new(arg, fn);
        x->event = itmclock_new(static_cast<t_object *>(arg), x, fn, nullptr, flags & TIME_FLAGS_PERMANENT);
    }
    hashtab_store(iface->times, name, &x->ob);
    return x;
}

void time_free(t_time *x)
{
    if (t_itm_interface *iface = interface_of(x->owner)) {
        t_object *held = nullptr;
        // The entry is removed only when it still holds this very object. If a second time_new
        // stored another object under the same name, freeing the older one must leave the newer
        // one in the table.
        if (hashtab_lookup(iface->times, x->name, &held) == 0 && held == &x->ob)
            hashtab_chuckkey(iface->times, x->name);
        if (x->attached)
            object_detach_byptr(x, iface->itm);
    }
    if (x->clock)
        clock_free(x->clock);
    if (x->event)
        object_free(x->event);
}

//==============================================================================
// Values

double time_getticks(t_time *x) { return x ? x->ticks : 0; }
kro_int time_isfixedunit(t_time *x) { return x && (x->flags & TIME_FLAGS_FIXED) ? 1 : 0; }

double time_getms(t_time *x)
{
    if (!x)
        return 0;
    // A fixed value returns the milliseconds from the last parse. A tempo-relative one is
    // converted from ticks on each call, so the result follows the transport's current tempo.
    return time_isfixedunit(x) ? x->ms : itm_tickstoms(time_getitm(x), x->ticks);
}

// Parses the atoms into x with its flags (itm_object_setparse).
static void setparse(t_time *x, kro_int ac, const t_atom *av)
{
    // itm_parse works on copies of the bar, beat and unit fields and of the unit symbol. The
    // copies of the three numbers are stored only when the value was written in that form, so
    // another kind of value leaves the old ones in place, unused while TIME_FLAGS_BBUSOURCE is
    // clear.
    kro_int bbu[3] = {x->bars, x->beats, x->units};
    char bbusource = 0;
    t_symbol *unit = x->unit;
    itm_parse(time_getitm(x), ac, av, x->flags, &x->ticks, &x->ms, &unit, bbu, &bbusource);
    x->unit = unit ? unit : gensym("ms");
    // Both flags are cleared before they are set again, since they must describe this value and
    // not the one before it.
    x->flags &= ~(TIME_FLAGS_FIXED | TIME_FLAGS_BBUSOURCE);
    if (itm_isunitfixed(x->unit))
        x->flags |= TIME_FLAGS_FIXED;
    if (bbusource) {
        x->flags |= TIME_FLAGS_BBUSOURCE;
        x->bars = bbu[0];
        x->beats = bbu[1];
        x->units = bbu[2];
    }
}

static void write_listen(t_time *x)
{
    // The milliseconds go through the owner's attribute rather than straight into a field, so the
    // attribute's own setter runs. Nothing happens until time_listen has named an attribute.
    if (x->listen)
        object_attr_setfloat(x->owner, x->listen, kro_float(time_getms(x)));
}

// Reschedules a permanent value unless the owner refuses ("canschedule" 0).
static void time_mayschedule(t_time *x)
{
    if (x->flags & TIME_FLAGS_CHECKSCHEDULE) {
        // An owner without a "canschedule" method counts as agreeing; only a method that returns 0
        // stops the scheduling. Without TIME_FLAGS_CHECKSCHEDULE the owner is not asked.
        method ask = zgetfn(x->owner, gensym("canschedule"));
        if (ask && !fn_cast<kro_word (*)(t_object *, t_symbol *)>(ask)(x->owner, x->name))
            return;
    }
    time_schedule(x, nullptr);
}

void time_setvalue(t_time *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!x)
        return;
    // A leading symbol other than "list" is part of the value and becomes the first atom. The
    // array holds 64 atoms in all, that symbol included, and further ones are dropped.
    t_atom atoms[64];
    kro_int n = 0;
    if (s && s != CS->s_list)
        atom_setsym(&atoms[n++], s);
    for (kro_int i = 0; i < ac && av && n < 64; i++)
        atoms[n++] = av[i];
    setparse(x, n, atoms);
    // The parse must come first: scheduling and the listening attribute both use the new ticks,
    // milliseconds and flags.
    if (x->flags & TIME_FLAGS_PERMANENT)
        time_mayschedule(x);
    write_listen(x);
}

void time_updatetimesignature(t_time *x)
{
    if (!x)
        return;
    // The length of a bar depends on the time signature (three quarter notes in 3/4, four in 4/4),
    // so a value given in bars, beats and units is converted again from the stored numbers. Values
    // written in other units keep their ticks.
    if (x->flags & TIME_FLAGS_BBUSOURCE) {
        itm_barbeatunitstoticks(time_getitm(x), x->bars, x->beats, x->units, &x->ticks,
                                x->flags & TIME_FLAGS_LOCATION);
        x->ms = itm_tickstoms(time_getitm(x), x->ticks);
    }
    if (time_isfixedunit(x))
        write_listen(x);
    else if (x->flags & TIME_FLAGS_PERMANENT)
        time_mayschedule(x);
}

void time_update(t_time *x)
{
    if (x)
        object_method(x->owner, gensym("timeupdate"));
}

//==============================================================================
// Scheduling

// The named clock object of x (a live "setclock"), or null for the global scheduler.
static void *named_clock(t_time *x)
{
    // The name is resolved on each call, so a clock object may appear or vanish after
    // time_setclock. The symbol can be bound to anything, hence the test of the magic number and
    // of the class name before it is used.
    t_object *o = x->clockname ? x->clockname->s_thing : nullptr;
    if (!o || o->o_magic != OBJ_MAGIC || object_classname(o) != gensym("setclock"))
        return nullptr;
    return o;
}

// Sets the clock ms ahead on the named clock sc, or on the scheduler (null).
static void clock_fdelay_on(void *sc, t_clock *c, double ms)
{
    if (sc && kro_clockhooks.setclock_fdelay)
        kro_clockhooks.setclock_fdelay(sc, c, ms);
    else
        clock_fdelay(c, ms);
}

// Takes the clock off the named clock sc, or off the scheduler (null).
static void clock_unset_on(void *sc, t_clock *c)
{
    // Unlike clock_fdelay_on, this passes a null sc to the hook as well; clock_unset is called
    // only while no hook is installed.
    if (kro_clockhooks.setclock_unset)
        kro_clockhooks.setclock_unset(sc, c);
    else
        clock_unset(c);
}

static bool is_position(t_time *x)
{
    return (x->flags & TIME_FLAGS_PERMANENT) && (x->flags & TIME_FLAGS_LOCATION);
}

// The delay (ticks) that puts a value v on the grid q at pos.
static double quantize_delay(double v, double pos, double q)
{
    // A grid of 0 means no quantizing. It also keeps the divisions below from dividing by zero.
    if (q == 0)
        return v;
    // c is the unquantized target and k the number of the grid line chosen for it. With pos 100, v
    // 480 and q 480, c is 580 and k stays 1, so a is -100 and the delay 380, which ends at 480.
    double c = pos + v;
    double k = std::trunc(c / q);
    // The line above is taken when the target lies past 0.49 of a grid step, or when a nonzero
    // delay is shorter than the grid. With pos 100, v 240 and q 480, c is 340 and k goes from 0 to
    // 1, so the delay is 240 + 140 = 380, ending at 480.
    if (c / q - k > 0.49 || (v != 0 && q > v))
        k += 1;
    double a = k * q - c;
    return v + a < 0 ? v - a : v + a;
}

double time_calcquantize(t_time *x, t_itm *itm, t_time *q)
{
    if (!x)
        return 0;
    // Without q the grid is 0 and the value's own ticks come back unchanged. A null itm stands for
    // the transport of x's owner.
    double grid = q ? q->ticks : 0;
    return quantize_delay(x->ticks, itm_getticks(itm ? itm : time_getitm(x)), grid);
}

static void run_task(t_time *x)
{
    // The task gets the defer value as its second argument, so it is the task that decides what to
    // do with it.
    if (x->task)
        fn_cast<void (*)(t_object *, kro_int)>(x->task)(x->owner, x->defer);
}

void time_now(t_time *x, t_time *q)
{
    if (!x)
        return;
    // The choice between clock and event is the same as in time_schedule, with 0 in place of the
    // stored value.
    t_itm *itm = time_getitm(x);
    if (time_isfixedunit(x)) {
        if (x->clock)
            clock_fdelay_on(named_clock(x), x->clock, 0);
    } else if (!x->event) {
        return;
    } else if (is_position(x)) {
        itmclock_set(x->event, itm, nullptr, 0);
    } else if (q) {
        itmclock_delay(x->event, itm, nullptr, quantize_delay(0, itm_getticks(itm), q->ticks), kro_int(q->ticks));
    } else {
        itmclock_delay(x->event, itm, nullptr, 0, 0);
    }
}

void time_schedule(t_time *x, t_time *q)
{
    if (!x)
        return;
    t_itm *itm = time_getitm(x);
    // A fixed value runs on the named clock or the scheduler and ignores q; the other branches
    // depend on the transport.
    if (time_isfixedunit(x)) {
        if (x->clock)
            clock_fdelay_on(named_clock(x), x->clock, x->ms);
    } else if (!x->event) {
        return;
    } else if (is_position(x)) {
        // A permanent location is a place on the transport's time line, so its ticks are passed as
        // a position. The calls below pass a delay counted from the current position instead.
        itmclock_set(x->event, itm, nullptr, x->ticks);
    } else if (q) {
        itmclock_delay(x->event, itm, nullptr, time_calcquantize(x, itm, q), kro_int(q->ticks));
    } else {
        itmclock_delay(x->event, itm, nullptr, x->ticks, 0);
    }
}

void time_schedule_limit(t_time *x, t_time *q)
{
    // While a delayed run is waiting, further calls are dropped, so a burst of calls leads to one
    // waiting run. time_tick is what clears pending.
    if (!x || x->pending)
        return;
    if (time_isfixedunit(x)) {
        // next is the earliest time the task may run again. With 100 ms and a run at 1000, next is
        // 1100; a call at 1030 sets the clock 70 ms ahead, and the calls up to then do nothing.
        double now = kro_clock_gettime();
        if (now >= x->next) {
            // next is set before the task runs, so a task that calls back into this function
            // already finds the new limit.
            x->next = now + x->ms;
            run_task(x);
        } else if (x->clock) {
            clock_fdelay_on(named_clock(x), x->clock, x->next - now);
            x->pending = 1;
        }
        return;
    }
    t_itm *itm = time_getitm(x);
    double interval = q ? time_calcquantize(x, itm, q) : x->ticks;
    // Kept for time_tick, which has no q argument and needs the same grid to work out the next
    // limit.
    x->quantize = q;
    double pos = itm_getticks(itm);
    // A limit further off than one interval means the transport has jumped back. With next at
    // 4800, an interval of 480 and a position of 0, next becomes 0 and the task runs at once
    // instead of staying silent until 4800.
    if (x->next > pos + interval)
        x->next = pos;
    if (pos >= x->next) {
        run_task(x);
        x->next = pos + interval;
    } else if (x->event) {
        itmclock_delay(x->event, itm, nullptr, x->next - pos, q ? kro_int(q->ticks) : 0);
        x->pending = 1;
    }
}

void time_tick(t_time *x)
{
    if (!x)
        return;
    // pending stays set while the task runs, so a time_schedule_limit call made by the task is
    // ignored. Only a tick that ends such a wait moves next; one that comes from time_schedule
    // leaves the limit alone.
    bool waited = x->pending;
    run_task(x);
    x->pending = 0;
    if (!waited)
        return;
    if (time_isfixedunit(x)) {
        // The new limit counts from the moment of this run, not from the planned time, so a late
        // tick does not shorten the gap to the next one.
        x->next = kro_clock_gettime() + x->ms;
        return;
    }
    t_itm *itm = time_getitm(x);
    double interval = x->quantize ? time_calcquantize(x, itm, x->quantize) : x->ticks;
    x->next = itm_getticks(itm) + interval;
}

void time_stop(t_time *x)
{
    if (!x)
        return;
    // Both are taken off whatever the unit is now, since the value may have been of the other kind
    // when it was scheduled.
    if (x->clock)
        clock_unset_on(named_clock(x), x->clock);
    if (x->event)
        itmclock_unset(x->event);
}

//==============================================================================
// Other operations

void time_getphase(t_time *x, double *phase, double *slope)
{
    double p = 0, s = 0;
    // A fixed value has no place in the transport's cycle, and zero ticks would divide by zero;
    // phase and slope are both 0 then.
    if (x && !time_isfixedunit(x) && x->ticks != 0) {
        t_itm *itm = time_getitm(x);
        // The phase is the part of the interval already passed: at position 1200 with 480 ticks,
        // 240 ticks remain of the division and the phase is 0.5. The slope is the phase's growth
        // per sample, 1/22050 when the interval lasts 22050 samples, and 0 while the transport
        // stands still.
        p = std::fmod(itm_getticks(itm), x->ticks) / x->ticks;
        double samples = itm_tickstosamps(itm, x->ticks);
        if (itm_getstate(itm) && samples != 0)
            s = 1.0 / samples;
    }
    if (phase)
        *phase = p;
    if (slope)
        *slope = s;
}

void time_listen(t_time *x, t_symbol *attrname, kro_int flags)
{
    if (!x)
        return;
    x->listen = attrname;
    // Attaching to the transport is what brings its tempo and time signature changes to
    // time_notify. A fixed value with TIME_FLAGS_LISTENTICKS, given here or at creation, is not
    // attached. The attached field prevents a second attachment and tells time_free to detach.
    bool fixedonly = time_isfixedunit(x) && ((flags | x->flags) & TIME_FLAGS_LISTENTICKS);
    if (!x->attached && !fixedonly && object_attach_byptr(x, time_getitm(x)) == 0)
        x->attached = 1;
    write_listen(x);
}

void time_setclock(t_time *x, t_symbol *clockname)
{
    if (!x)
        return;
    // The clock has to leave the old named clock before the name changes, because afterwards
    // named_clock no longer finds it. Nothing is scheduled on the new clock here; that takes
    // another scheduling call.
    if (void *old = named_clock(x))
        if (x->clock)
            clock_unset_on(old, x->clock);
    x->clockname = clockname ? clockname : gensym("");
}

void time_enable_attributes(t_time *x)
{
    if (!x)
        return;
    // Fixed units do not depend on a transport, so the owner's "quantize" and "transport"
    // attributes are disabled for them and enabled again for tempo-relative ones.
    kro_int disabled = time_isfixedunit(x) ? 1 : 0;
    object_attr_setdisabled(x->owner, gensym("quantize"), disabled);
    object_attr_setdisabled(x->owner, gensym("transport"), disabled);
}

static kro_word time_notify(t_time *x, t_symbol *name, t_symbol *msg, void *sender, void *data)
{
    // For a modified attribute, data is the attribute object, asked for its name; only a change of
    // "tempo" matters, as it alters the milliseconds of a tempo-relative value.
    if (msg == CS->s_attr_modified && data &&
        object_method(static_cast<t_object *>(data), CS->s_getname) == CS->s_tempo)
        write_listen(x);
    else if (msg == gensym("timesigchanged"))
        time_updatetimesignature(x);
    return 0;
}

//==============================================================================
// Time attributes of an owner's class

// The time object a companion attribute serves (its "timeobj"), or null.
static t_time *companion_time(t_object *owner, t_object *attr)
{
    // class_time_addattr stores the time attribute's name as "timeobj" on each companion
    // attribute, and that name is also the key in the owner's table.
    return time_getnamed(owner, object_attr_getsym(attr, gensym("timeobj")));
}

static t_time *named_time(t_object *owner, t_object *attr)
{
    return time_getnamed(owner, reinterpret_cast<t_attr *>(attr)->name);
}

static kro_int one_atom(kro_int *ac, t_atom **av)
{
    char alloc = 0;
    // Getters call this before writing to *av and must return on an error without touching it.
    return atom_alloc(ac, av, &alloc) == 0 ? 0 : KRO_ERR_OUT_OF_MEMORY;
}

static kro_int timeattr_get(t_object *owner, t_object *attr, kro_int *ac, t_atom **av)
{
    t_time *x = named_time(owner, attr);
    if (!x) {
        *ac = 0;
        return 0;
    }
    kro_int flags = x->flags & (TIME_FLAGS_LOCATION | TIME_FLAGS_NOUNITS);
    return itm_format(time_getitm(x), x->ms, x->ticks, flags, x->unit, ac, av);
}

static kro_int timeattr_set(t_object *owner, t_object *attr, kro_int ac, t_atom *av)
{
    if (t_time *x = named_time(owner, attr))
        time_setvalue(x, nullptr, ac, av);
    return 0;
}

static kro_int lookahead_get(t_object *owner, t_object *attr, kro_int *ac, t_atom **av)
{
    t_time *x = companion_time(owner, attr);
    if (one_atom(ac, av) != 0)
        return KRO_ERR_OUT_OF_MEMORY;
    // The field holds the lookahead negated: setting 20 stores -20, and reading gives 20 again.
    // Code that uses the field directly has to allow for the sign.
    atom_setfloat(*av, x ? -x->lookahead : 0);
    return 0;
}

static kro_int lookahead_set(t_object *owner, t_object *attr, kro_int ac, t_atom *av)
{
    if (t_time *x = companion_time(owner, attr); x && ac > 0 && av)
        x->lookahead = -atom_getfloat(av);
    return 0;
}

static kro_int defer_get(t_object *owner, t_object *attr, kro_int *ac, t_atom **av)
{
    t_time *x = companion_time(owner, attr);
    if (one_atom(ac, av) != 0)
        return KRO_ERR_OUT_OF_MEMORY;
    atom_setlong(*av, x ? x->defer : 0);
    return 0;
}

static kro_int defer_set(t_object *owner, t_object *attr, kro_int ac, t_atom *av)
{
    if (t_time *x = companion_time(owner, attr); x && ac > 0 && av)
        x->defer = atom_getlong(av) ? 1 : 0;
    return 0;
}

static kro_int transport_get(t_object *owner, t_object *attr, kro_int *ac, t_atom **av)
{
    t_itm_interface *iface = interface_of(owner);
    if (one_atom(ac, av) != 0)
        return KRO_ERR_OUT_OF_MEMORY;
    t_symbol *name = gensym("");
    // The global transport is shown as "<default>" instead of its own name; an owner without an
    // interface gives an empty symbol.
    if (iface && iface->itm)
        name = iface->itm == itm_getglobal() ? gensym("<default>") : iface->itm->name;
    atom_setsym(*av, name);
    return 0;
}

static kro_int transport_set(t_object *owner, t_object *attr, kro_int ac, t_atom *av)
{
    t_symbol *name = ac > 0 && av ? atom_getsym(av) : gensym("");
    t_itm *itm = itm_getfromarg(owner, name);
    t_itm_interface *iface = interface_of(owner);
    // With no interface yet there is nothing to move over: it is made with this transport from the
    // start.
    if (!iface) {
        interface_make(owner, name);
        return 0;
    }
    if (!itm || itm == iface->itm)
        return 0;
    t_time *x = companion_time(owner, attr);
    // The event is taken off while the old transport is still in place, before the owner is told
    // to reschedule.
    if (x && x->event)
        itmclock_unset(x->event);
    itm_reference(itm);
    itm_dereference(iface->itm);
    iface->itm = itm;
    // Scheduling on the new transport is left to the owner, which gets the time object with the
    // message.
    if (x)
        object_method(owner, gensym("reschedule"), x);
    return 0;
}

static kro_int eventlist_get(t_object *owner, t_object *attr, kro_int *ac, t_atom **av)
{
    t_time *x = companion_time(owner, attr);
    if (one_atom(ac, av) != 0)
        return KRO_ERR_OUT_OF_MEMORY;
    atom_setsym(*av, x ? x->eventlist : gensym(""));
    return 0;
}

static kro_int eventlist_set(t_object *owner, t_object *attr, kro_int ac, t_atom *av)
{
    if (t_time *x = companion_time(owner, attr); x && ac > 0 && av)
        x->eventlist = atom_getsym(av);
    return 0;
}

static void attr_sym(t_class *c, const char *attr, const char *key, const char *value)
{
    t_atom a;
    atom_setsym(&a, gensym(value));
    class_attr_addattr_atoms(c, attr, key, CS->s_symbol, 0, 1, &a);
}

namespace {

// A companion attribute of a time attribute.
struct Companion {
    kro_int flag;      // the class flag that asks for it
    const char *name;  // its name
    const char *type;  // its type
    const char *label; // its label
    method get, set;   // its accessors
};

}  // namespace

// Each row is added to a class when its flag is among those given to class_time_addattr. A new
// companion needs a row here and accessors that find their object through companion_time.
static const Companion k_companions[] = {
    {TIME_FLAGS_LOOKAHEAD, "lookahead", "float64", "Lookahead", as_method(lookahead_get), as_method(lookahead_set)},
    {TIME_FLAGS_TASKTICK, "defer", "char", "Defer", as_method(defer_get), as_method(defer_set)},
    {TIME_FLAGS_TRANSPORT, "transport", "symbol", "Transport", as_method(transport_get), as_method(transport_set)},
    {TIME_FLAGS_EVENTLIST, "eventlist", "symbol", "Event List", as_method(eventlist_get), as_method(eventlist_set)},
};

void class_time_addattr(t_class *c, const char *name, const char *label, kro_int flags)
{
    if (!c || !name)
        return;
    itm_initclass();
    class_addattr(c, attribute_new(name, CS->s_atom, 0, as_method(timeattr_get), as_method(timeattr_set)));
    attr_sym(c, name, "style", "time");
    if (label && *label)
        attr_sym(c, name, "label", label);
    // TIME_FLAGS_TICKSONLY wins when both restricting flags are given; with neither, all units are
    // offered.
    const char *units = (flags & TIME_FLAGS_TICKSONLY)  ? "ticks bars.beats.units notevalues"
                        : (flags & TIME_FLAGS_FIXEDONLY) ? "ms hh:mm:ss hz samples"
                                                         : "ms hh:mm:ss ticks bars.beats.units notevalues hz samples";
    class_attr_addattr_parse(c, name, "units", CS->s_atom, 0, units);
    for (const Companion &k : k_companions) {
        if (!(flags & k.flag))
            continue;
        class_addattr(c, attribute_new(k.name, gensym(k.type), 0, k.get, k.set));
        attr_sym(c, k.name, "label", k.label);
        // Without this link companion_time could not tell which time object the attribute serves.
        attr_sym(c, k.name, "timeobj", name);
        if (k.flag == TIME_FLAGS_LOOKAHEAD)
            class_attr_addattr_parse(c, k.name, "invisible", CS->s_long, 0, "1");
        if (k.flag == TIME_FLAGS_TASKTICK)
            attr_sym(c, k.name, "style", "onoff");
    }
}

//==============================================================================
// Classes

void time_initclass(void)
{
    // Each class pointer is set only after its registration succeeds. If it fails the pointer
    // stays null, and time_new returns null instead of allocating from an unregistered class.
    std::call_once(s_time_once, [] {
        t_class *c = class_new("time", nullptr, as_method(time_free), kro_int(sizeof(t_time)), nullptr, 0);
        if (c) {
            class_obexoffset_set(c, kro_int(offsetof(t_time, obex)));
            class_addmethod(c, as_method(time_notify), "notify", A_CANT, 0);
            if (class_register(CS->s_nobox, c) == 0)
                s_time_class = c;
        }
        t_class *i = class_new("itm_interface", nullptr, as_method(interface_free),
                               kro_int(sizeof(t_itm_interface)), nullptr, 0);
        if (i && class_register(CS->s_nobox, i) == 0)
            s_interface_class = i;
    });
}
