// itm.cpp - transports: the table of named transports and clock sources,
// position and running state, tempo, seeking, the time-signature origin and
// the sync record. Their events live in itmclock.cpp, their units in
// itmunits.cpp.
//
// Invariant: with the internal source a transport's position is
// (logical time - synctime) x ticksperms + syncpos while running, syncpos
// while stopped, and the time of the event whose function runs meanwhile.
// Every change of tempo, state or position synchronises first, so the
// position never jumps by itself. Transports are never freed while the
// process runs.
#include "kro/itm.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "kernel/itm_internal.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/atomtext.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/obex.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/timeobject.h"
#include "kernel/clock_internal.h"
#include "kernel/symbol_internal.h"
#include "kernel/timeobject_internal.h"

using kro_native::as_method;

// Keeps named musical transports that turn logical milliseconds into ticks and back. itm_initclass
// runs first and builds the classes, the two name tables, the internal clock source and the global
// transport; itm_getnamed then finds or makes the others. Position and running state are asked of
// the transport's clock source, which for an external source also pushes changes in through
// itm_notify. Changes of tempo and state first fix the position with itm_sync, and itm_seek moves
// the origin and the pending events before the clocks are set again.
static t_hashtab *s_itm_table = nullptr;   // name -> transport (plain data)
static t_hashtab *s_itm_clocktable = nullptr;    // name -> clock source (plain data)
static t_clocksource *s_itm_clocksource_internal = nullptr;
// This pointer and the name below change together in itm_clocksource_setdefault; a new transport
// copies both, so source and sourcename agree.
static t_clocksource *s_itm_clocksource_default = nullptr;
static t_symbol *s_itm_clockname_default = nullptr;
static t_itm *s_itm_global = nullptr;
static double s_itm_resolution = 480.0;    // ticks per quarter note
static t_class *s_itm_class = nullptr;
static t_class *s_clocksource_class = nullptr;
static std::once_flag s_itm_once;

static t_symbol *masterclock_name() { return gensym("__masterclock__"); }

//==============================================================================
// Clock sources

static void internal_getticks(t_clocksource *, t_itm *x, double *out)
{
    // The order of the tests matters: a stopped transport ignores eventtime, and a running one
    // prefers it to the clock. Zero in eventtime means that no event is being run.
    if (!x->running)
        *out = x->syncpos;
    else if (x->eventtime != 0)
        *out = x->eventtime;
    else
        *out = (kro_clock_gettime() - x->synctime) * x->ticksperms + x->syncpos;
}

static kro_int internal_getstate(t_clocksource *, t_itm *x) { return x->running; }
static void zero_getticks(t_clocksource *, t_itm *, double *out) { *out = 0; }
static kro_int zero_getstate(t_clocksource *, t_itm *) { return 0; }

static t_clocksource *clocksource_make(t_symbol *name)
{
    if (!s_clocksource_class)
        return nullptr;
    auto *cs = static_cast<t_clocksource *>(object_alloc(s_clocksource_class));
    if (!cs)
        return nullptr;
    // A source made on demand by name reads as stopped at tick 0 until its two functions are
    // replaced, so a transport can use it at once without a null test on them.
    cs->getticks = zero_getticks;
    cs->getstate = zero_getstate;
    cs->name = name;
    cs->reserved = 0;
    // The object is registered under a unique symbol; lookups by the caller's name go through
    // s_itm_clocktable alone. The returned pointer replaces cs, and only a successful registration
    // enters the table.
    cs = reinterpret_cast<t_clocksource *>(object_register(_common_symbols->s_nobox, symbol_unique(), cs));
    if (cs)
        hashtab_store(s_itm_clocktable, name, &cs->ob);
    return cs;
}

t_clocksource *itm_clocksource_getnamed(t_symbol *name, kro_int create)
{
    t_object *cs = nullptr;
    if (!name || !s_itm_clocktable)
        return nullptr;
    if (hashtab_lookup(s_itm_clocktable, name, &cs) == 0)
        return reinterpret_cast<t_clocksource *>(cs);
    return create ? clocksource_make(name) : nullptr;
}

// Makes the source when the name is unknown. Transports that exist already keep their source; the
// default is read when a transport is made or its clocksource attribute asks for it.
void itm_clocksource_setdefault(t_symbol *name)
{
    if (t_clocksource *cs = itm_clocksource_getnamed(name, 1)) {
        s_itm_clocksource_default = cs;
        s_itm_clockname_default = name;
    }
}

void itm_getclocksources(kro_int *count, t_symbol ***names)
{
    if (!count || !names)
        return;
    *count = 0;
    *names = nullptr;
    if (s_itm_clocktable)
        hashtab_getkeys(s_itm_clocktable, count, names);
}

// No source at all counts as the internal one, so callers may pass x->source without testing it.
static bool is_internal(t_clocksource *cs) { return !cs || cs == s_itm_clocksource_internal; }

//==============================================================================
// Position, state, tempo

kro_int itm_getstate(t_itm *x)
{
    if (!x)
        return 0;
    // An external source answers for itself, so the result can differ from x->running.
    return x->source ? x->source->getstate(x->source, x) : x->running;
}

double itm_getticks(t_itm *x)
{
    if (!x)
        return 0;
    // Preset so that a source which leaves its output untouched yields 0.
    double ticks = 0;
    if (x->source)
        x->source->getticks(x->source, x, &ticks);
    else
        internal_getticks(nullptr, x, &ticks);
    return ticks;
}

double itm_gettime(t_itm *x) { return kro_clock_gettime(); }

void itm_sync(t_itm *x)
{
    if (!x)
        return;
    // The position must be read before synctime is renewed, because it is worked out from the old
    // synctime. From syncpos 0 and synctime 1000, at time 1500 and 0.96 ticks per ms, syncpos
    // becomes 480; with the lines swapped those 480 ticks would be lost.
    x->syncpos = itm_getticks(x);
    x->synctime = kro_clock_gettime();
}

void itm_update(t_itm *x) { itm_sync(x); }

static void calctempo(t_itm *x)
{
    // With tempo 120 and 480 ticks per quarter note this gives 120 x 480 / 60000 = 0.96 ticks per
    // ms, so a quarter note lasts 500 ms. It must run after each change of tempo or resolution,
    // since positions and due times use only the two derived values.
    x->ticksperms = x->tempo * s_itm_resolution / 60000.0;
    x->mspertick = x->ticksperms != 0 ? 1.0 / x->ticksperms : 0;
}

// A new tempo (already checked): synchronise, recompute, set the clocks again.
static void change_tempo(t_itm *x, double tempo)
{
    if (tempo == x->tempo)
        return;
    // Time already elapsed has to be counted at the old rate, so this comes before the new tempo
    // is stored.
    itm_sync(x);
    x->tempo = tempo;
    calctempo(x);
    if (itm_getstate(x))
        itm_repoke(x);
}

static bool tempo_refused(double tempo)
{
    // Written as a test for greater than zero so that a NaN is refused as well. True means
    // refused, with the error already posted.
    if (tempo > 0)
        return false;
    error("cannot set master clock tempo negative or zero");
    return true;
}

static kro_int itm_attr_settempo(t_itm *x, t_object *attr, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return KRO_ERR_GENERIC;
    double tempo = atom_getfloat(av);
    if (tempo_refused(tempo))
        return KRO_ERR_GENERIC;
    change_tempo(x, tempo);
    return KRO_ERR_NONE;
}

// The inverse of the running position formula, giving an absolute logical time. With syncpos 480,
// synctime 2000 and tempo 120, tick 960 is due at 480 / 0.96 + 2000 = 2500 ms. A tick before
// syncpos gives a time before synctime.
double itm_futurems(t_itm *x, double ticks) { return (ticks - x->syncpos) * x->mspertick + x->synctime; }

//==============================================================================
// Running state and seeking

void itm_pause(t_itm *x)
{
    // With an external source the request is ignored, since that source decides the state; its own
    // changes arrive through itm_notify, which calls itm_updatestate directly.
    if (!x || !is_internal(x->source))
        return;
    itm_updatestate(x, 0);
}

void itm_resume(t_itm *x)
{
    if (!x || !is_internal(x->source))
        return;
    itm_updatestate(x, 1);
}

void itm_updatestate(t_itm *x, kro_int flag)
{
    if (!x)
        return;
    // Done while the old state still holds: when stopping, this freezes the position reached so
    // far into syncpos.
    itm_sync(x);
    if (!flag) {
        x->running = 0;
        clock_unset(x->regclock);
        return;
    }
    // Set before the seek, because itm_seek sets the clocks only when itm_getstate reports a
    // running transport. Old and new position are equal, so the seek restarts the timing without
    // moving the transport.
    x->running = 1;
    double pos = itm_getticks(x);
    itm_seek(x, pos, pos);
}

// A regular event's time after a seek from oldticks to newticks: dropped
// (false) when it lies before both, else moved.
static bool seek_event(t_itmclock *e, double oldticks, double newticks)
{
    // An event already behind the old position stays where it is if a backward seek puts it ahead
    // again. Seeking from 960 to 240 keeps an event at 480 and drops one at 100.
    if (e->time < oldticks)
        return e->time >= newticks;
    // An event with a quantum goes to the first multiple at or after the new position: with
    // quantum 480, a seek to 500 puts it at 960 and a seek to 480 leaves it at 480. Others keep
    // their distance from the position, so 1000 becomes 40 when seeking from 960 to 0.
    if (e->quantum > 0)
        e->time = std::ceil(newticks / e->quantum) * e->quantum;
    else
        e->time = e->time - oldticks + newticks;
    return true;
}

static void seek_regular(t_itm *x, double oldticks, double newticks)
{
    // The events are taken out before their times change, since changing them in place would upset
    // the sorted order; each survivor is inserted afresh. A dropped event loses its link to the
    // transport.
    std::vector<t_itmclock *> events = itm_events_of(x->regular);
    linklist_clear(x->regular);
    for (t_itmclock *e : events) {
        if (seek_event(e, oldticks, newticks))
            linklist_insert_sorted(x->regular, e, itmclock_before);
        else
            e->itm = nullptr;
    }
}

kro_int itm_seek(t_itm *x, double oldticks, double newticks)
{
    if (!x)
        return 0;
    // The new position is in force before the origin and the event lists are worked out, so
    // whatever asks for the position from here on gets newticks.
    x->synctime = kro_clock_gettime();
    x->syncpos = newticks;
    // During an event's function internal_getticks returns eventtime, so a seek made from there
    // must move it too. A seek to 0 leaves it at zero, and the position then comes from the clock,
    // which starts again from syncpos 0.
    if (x->eventtime != 0)
        x->eventtime = newticks;
    itm_settimesigorigin(x, oldticks, newticks);
    if (newticks < oldticks)
        itm_recompute_permanent(x);
    itm_updateeventlists(x);
    seek_regular(x, oldticks, newticks);
    if (itm_getstate(x)) {
        itm_repoke(x);
        x->breakflag = 1;
    }
    return itm_getstate(x);
}

//==============================================================================
// Time signature

void itm_settimesigorigin(t_itm *x, double oldticks, double newticks)
{
    kro_int bar = 0, beat = 0;
    double units = 0;
    // After a backward move the stored origin may lie beyond newticks, so bar and beat are counted
    // from the signature alone. One is added to each because the origin numbers bars and beats
    // from 1, as itm_new sets them.
    if (newticks < oldticks) {
        itm_tickstobarbeatunits_timesig(x->numerator, x->denominator, newticks, &bar, &beat, &units, 0);
        bar += 1;
        if (x->resetbarcount) {
            beat = 1;
            units = 0;
        } else {
            beat += 1;
        }
    } else {
        itm_tickstobarbeatunits(x, newticks, &bar, &beat, &units, 1);
        // With resetbarcount the origin must fall on a first beat. Bar 5, beat 3 becomes bar 6,
        // beat 1, while bar 5, beat 1 with 100 units stays in bar 5 and only loses its units.
        if (x->resetbarcount) {
            if (beat > 1 || units > 240) {
                bar += 1;
                beat = 1;
            }
            units = 0;
        }
    }
    x->originpos = newticks;
    x->originbar = bar;
    x->originbeat = beat;
    x->originunits = kro_int(units);
}

void itm_settimesignature(t_itm *x, kro_int numerator, kro_int denominator)
{
    if (!x)
        return;
    double pos = itm_getticks(x);
    // The origin is fixed here with the old signature, so the bars passed so far keep their count
    // and the new signature applies only from this position on.
    itm_settimesigorigin(x, pos, pos);
    // A beat (4 / denominator quarter notes) is at least one tick long.
    kro_int most = kro_int(std::max(1.0, std::floor(4 * s_itm_resolution)));
    // At 480 ticks per quarter note the denominator is held between 1 and 1920. The comparison
    // below uses the adjusted values, so a request that is adjusted to the present signature sends
    // no notification.
    numerator = numerator < 1 ? 1 : numerator;
    denominator = denominator < 1 ? 1 : (denominator > most ? most : denominator);
    bool changed = numerator != x->numerator || denominator != x->denominator;
    x->numerator = numerator;
    x->denominator = denominator;
    if (!changed)
        return;
    object_notify(x, gensym("timesigchanged"), nullptr);
    itm_recompute_permanent(x);
}

void itm_gettimesignature(t_itm *x, kro_int *numerator, kro_int *denominator)
{
    if (numerator)
        *numerator = x ? x->numerator : 4;
    if (denominator)
        *denominator = x ? x->denominator : 4;
}

void itm_setresolution(double res)
{
    // Refuses zero, negative values and NaN; an unchanged resolution needs no work.
    if (!(res > 0) || res == s_itm_resolution)
        return;
    kro_int count = 0;
    t_symbol **names = nullptr;
    if (s_itm_table)
        hashtab_getkeys(s_itm_table, &count, &names);
    // Each transport fixes its position at the old rate before calctempo replaces that rate below.
    // The tick count itself is not rescaled: tick 480 stays tick 480.
    for (kro_int i = 0; i < count; i++)
        itm_sync(itm_getnamed(names[i], 0));
    s_itm_resolution = res;
    for (kro_int i = 0; i < count; i++)
        if (t_itm *x = itm_getnamed(names[i], 0))
            calctempo(x);
    sysmem_freeptr(names);
}

double itm_getresolution(void) { return s_itm_resolution; }

//==============================================================================
// Notifications from the clock source

static kro_word itm_notify(t_itm *x, t_symbol *name, t_symbol *msg, void *sender, void *data)
{
    // Here data is the flag itself rather than an address, so null is a valid value and means
    // stop. The other messages pass an address and are skipped when it is null.
    if (msg == gensym("updatestate")) {
        itm_updatestate(x, kro_int(kro_word(data)));
    } else if (msg == _common_symbols->s_tempo && data) {
        double tempo = *static_cast<double *>(data);
        if (!tempo_refused(tempo))
            change_tempo(x, tempo);
    } else if (msg == gensym("seek") && data) {
        // Two doubles, the old position and then the new one.
        auto *ticks = static_cast<double *>(data);
        itm_seek(x, ticks[0], ticks[1]);
    } else if (msg == gensym("timesigchanged") && data) {
        auto *sig = static_cast<kro_int *>(data);
        itm_settimesignature(x, sig[0], sig[1]);
    }
    return 0;
}

static kro_int itm_attr_setclocksource(t_itm *x, t_object *attr, kro_int ac, t_atom *av)
{
    // With no argument, or with "default", the transport goes to the present default source.
    t_symbol *name = ac > 0 && av ? atom_getsym(av) : gensym("");
    if (name == gensym("") || name == gensym("default"))
        name = s_itm_clockname_default;
    // An unknown name makes a new source, which reports tick 0 and a stopped state until it is
    // given functions of its own. Choosing the source already in use changes nothing, not even the
    // position.
    t_clocksource *cs = itm_clocksource_getnamed(name, 1);
    if (!cs || cs == x->source)
        return KRO_ERR_NONE;
    // Only external sources are attached, as their notifications drive itm_notify. The old one is
    // detached before x->source is overwritten, while its pointer is still at hand.
    if (!is_internal(x->source))
        object_detach_byptr(x, x->source);
    if (!is_internal(cs))
        object_attach_byptr(x, cs);
    x->source = cs;
    x->sourcename = name;
    itm_seek(x, 0, 0);
    calctempo(x);
    return KRO_ERR_NONE;
}

static kro_int itm_attr_getexternalsync(t_itm *x, t_object *attr, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0)
        return KRO_ERR_OUT_OF_MEMORY;
    // is_internal comes first and catches a null source, so the function pointer is read only from
    // a real one.
    bool internal = is_internal(x->source) || x->source->getticks == internal_getticks;
    atom_setlong(*av, internal ? 0 : 1);
    return KRO_ERR_NONE;
}

//==============================================================================
// Sync record

void itm_syncproc(t_psy *p)
{
    // Refills the whole record from the transport's present state; itm_new stores this function in
    // the record, so a holder of the record can call it there.
    t_itm *x = p ? p->itm : nullptr;
    if (!x)
        return;
    std::memset(p->cleared, 0, sizeof p->cleared);
    p->flags = 0;
    p->running = itm_getstate(x);
    p->numerator = x->numerator;
    p->denominator = x->denominator;
    // The beat's length in quarter notes: 0.5 for 6/8 and 1 for 4/4.
    p->beatlength = 4.0f / float(x->denominator);
    double pos = itm_getticks(x);
    double units = 0;
    itm_tickstobarbeatunits(x, pos, &p->bar, &p->beat, &units, 1);
    // Ticks become quarter notes here and for position below: 240 ticks at a resolution of 480
    // give 0.5.
    p->units = units / s_itm_resolution;
    p->flags |= 0x1e;
    p->position = pos / s_itm_resolution;
    // Gives 22050 at tempo 120. The division relies on tempo_refused, which keeps zero out of
    // x->tempo.
    p->samplesperbeat = 2646000.0 / x->tempo;
}

//==============================================================================
// Transports by name

#define OFF(field) kro_int(offsetof(t_itm, field))

static void make_itm_class()
{
    t_class *c = class_new("itm", as_method(itm_new), as_method(itm_free), kro_int(sizeof(t_itm)), nullptr,
                           A_SYM, 0);
    if (!c)
        return;
    class_obexoffset_set(c, OFF(obex));
    class_addmethod(c, as_method(itm_notify), "notify", A_CANT, 0);
    class_addattr(c, attr_offset_new("sr", _common_symbols->s_long, 0, nullptr, nullptr, OFF(sr)));
    // The setter of its own sends attribute writes through change_tempo, so the position is
    // synchronised and the rates recomputed; a plain store into the field would do neither.
    class_addattr(c, attr_offset_new("tempo", _common_symbols->s_float64, 0, nullptr,
                                     as_method(itm_attr_settempo), OFF(tempo)));
    class_addattr(c, attr_offset_new("clocksource", _common_symbols->s_symbol, 0, nullptr, as_method(itm_attr_setclocksource),
                                     OFF(sourcename)));
    class_addattr(c, attr_offset_new("resetbarcount", _common_symbols->s_char, 0, nullptr, nullptr,
                                     OFF(resetbarcount)));
    // Has no field behind it: the getter works the value out from the present source, and the
    // flags bar setting it.
    class_addattr(c, attribute_new("externalsync", _common_symbols->s_char, ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERSET,
                                   as_method(itm_attr_getexternalsync), nullptr));
    class_register(_common_symbols->s_nobox, c);
    s_itm_class = c;
}

static void make_tables_and_sources()
{
    s_itm_table = hashtab_new(0);
    s_itm_clocktable = hashtab_new(0);
    hashtab_flags(s_itm_table, HASHTAB_FLAG_DATA);
    hashtab_flags(s_itm_clocktable, HASHTAB_FLAG_DATA);
    s_itm_resolution = 480.0;
    s_clocksource_class = class_new("itm_clocksource", nullptr, nullptr, kro_int(sizeof(t_clocksource)), nullptr, 0);
    // clocksource_make needs both the class and the clock table made above. The placeholder
    // functions it installs are then replaced by the real ones.
    s_itm_clocksource_internal = clocksource_make(gensym("internal"));
    if (s_itm_clocksource_internal) {
        s_itm_clocksource_internal->getticks = internal_getticks;
        s_itm_clocksource_internal->getstate = internal_getstate;
    }
    itm_clocksource_setdefault(gensym("internal"));
}

void itm_initclass(void)
{
    // The order inside is needed: itm_new wants the transport class, the name table and the
    // default source, so the global transport comes last. The block runs once per process, and
    // s_itm_global stays null if making the transport fails.
    std::call_once(s_itm_once, [] {
        itmclock_initclass();
        time_initclass();
        make_itm_class();
        make_tables_and_sources();
        s_itm_global = itm_new(masterclock_name());
        if (!s_itm_global)
            return;
        itm_reference(s_itm_global);
        // Makes the global transport's sync record reachable through a symbol, without a call into
        // this module.
        symbol_bindvalue(gensym("##plugsync_host##"), s_itm_global->sync);
    });
}

t_itm *itm_new(t_symbol *name)
{
    if (!s_itm_class || !name)
        return nullptr;
    auto *x = static_cast<t_itm *>(object_alloc(s_itm_class));
    if (!x)
        return nullptr;
    x->name = name;
    x->regular = itm_eventlist_new();
    x->permanent = itm_eventlist_new();
    x->regclock = clock_new(x, as_method(itm_tick));
    x->permclock = clock_new(x, as_method(itm_permtick));
    x->eventlists = hashtab_new(0);
    x->sync = static_cast<t_psy *>(sysmem_newptrclear(kro_int(sizeof(t_psy))));
    // One missing part abandons the whole transport. It is not yet in the name table, and itm_free
    // accepts parts that were never made.
    if (!x->regular || !x->permanent || !x->regclock || !x->permclock || !x->eventlists || !x->sync) {
        object_free(x);
        return nullptr;
    }
    x->eventspertick = 300;
    x->tempo = 120;
    calctempo(x);
    x->numerator = x->denominator = 4;
    x->sync->beatlength = 1.0f;
    x->sync->syncproc = itm_syncproc;
    x->sync->itm = x;
    x->sr = 44100;
    x->source = s_itm_clocksource_default;
    x->sourcename = s_itm_clockname_default;
    x->originbar = x->originbeat = 1;
    hashtab_store(s_itm_table, name, &x->ob);
    object_register(_common_symbols->s_nobox, symbol_unique(), x);
    // As in the clocksource setter, an external default source must be attached for its
    // notifications to arrive.
    if (!is_internal(x->source))
        object_attach_byptr(x, x->source);
    itm_notevalues();
    return x;
}

void itm_free(t_itm *x)
{
    t_object *held = nullptr;
    // The entry is removed only if it is this very transport, so freeing a half-built one leaves a
    // namesake in the table.
    if (s_itm_table && hashtab_lookup(s_itm_table, x->name, &held) == 0 && held == &x->ob)
        hashtab_chuckkey(s_itm_table, x->name);
    // Runs while the event lists still exist; they are freed further down.
    itm_forget_events(x);
    if (x->regclock)
        clock_free(x->regclock);
    if (x->permclock)
        clock_free(x->permclock);
    if (x->eventlists)
        object_free(x->eventlists);
    if (x->regular)
        object_free(x->regular);
    if (x->permanent)
        object_free(x->permanent);
    sysmem_freeptr(x->sync);
}

t_itm *itm_getnamed(t_symbol *name, kro_int create)
{
    // A null name or "<default>" stands for the global transport, so callers can pass on an
    // optional argument as it is.
    if (!name || name == gensym("") || name == gensym("<default>"))
        name = masterclock_name();
    t_object *x = nullptr;
    if (s_itm_table && hashtab_lookup(s_itm_table, name, &x) == 0)
        return reinterpret_cast<t_itm *>(x);
    return create ? itm_new(name) : nullptr;
}

t_itm *itm_getfromarg(t_object *owner, t_symbol *name) { return itm_getnamed(name, 1); }
t_itm *itm_getglobal(void) { return s_itm_global; }
t_symbol *itm_getname(t_itm *x) { return x ? x->name : nullptr; }
kro_int itm_process(t_itm *x) { return 0; }

void itm_reference(t_itm *x)
{
    if (!x)
        return;
    x->refcount++;
    // The symbol's s_thing holds a function address rather than an object, hence the cast by way
    // of an integer. When nothing is bound there, only the count changes.
    t_object *hook = gensym("dsp_setpreprocess")->s_thing;
    if (hook) {
        auto setpreprocess = reinterpret_cast<void (*)(method)>(reinterpret_cast<intptr_t>(hook));
        setpreprocess(as_method(itm_process));
    }
}

void itm_dereference(t_itm *x)
{
    // Only the count drops; reaching zero frees nothing.
    if (x)
        x->refcount--;
}
