// itmunits.cpp - time values: conversions between units through a
// transport, bars-beats-units arithmetic with the time-signature origin,
// note-value names, and the text and list forms read from atoms and written
// back.
//
// Conversions of tempo-relative values use the transport given, or the
// global one, or 120 BPM at 44.1 kHz before any transport exists. Nothing
// here posts: a text that fits no form reads as 0.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kernel/itm_internal.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/quickmap.h"
#include "kro/symbol.h"
#include "kernel/symname.h"
#include "obex/quickmap_internal.h"

namespace {

// What the conversions need of a transport.
struct Base {
    double ticksperms = 0.96;  // 120 BPM at 480 ticks per quarter note
    double tempo = 120;
    double sr = 44100;
    kro_int numerator = 4, denominator = 4;
    t_itm *itm = nullptr;
};

Base base_of(t_itm *x)
{
    // With no transport given and no global one, the fields keep their defaults, and only the tick
    // rate is worked out again, because the resolution need not be 480. At 480 it gives 120 * 480
    // / 60000 = 0.96.
    Base b;
    b.itm = x ? x : itm_getglobal();
    if (b.itm) {
        b.ticksperms = b.itm->ticksperms;
        b.tempo = b.itm->tempo;
        b.sr = b.itm->sr;
        b.numerator = b.itm->numerator;
        b.denominator = b.itm->denominator;
    } else {
        b.ticksperms = b.tempo * itm_getresolution() / 60000.0;
    }
    return b;
}

}  // namespace

//==============================================================================
// Conversions

double itm_mstoticks(t_itm *x, double ms)
{
    Base b = base_of(x);
    // At 120 BPM and a resolution of 480, 500 ms is one quarter note: 500 * 120 / 60000 * 480 =
    // 480 ticks.
    return ms * b.tempo / 60000.0 * itm_getresolution();
}

double itm_tickstoms(t_itm *x, double ticks)
{
    Base b = base_of(x);
    // A stopped tempo of 0 would divide by zero, so it reads as 0 ms.
    return b.tempo != 0 ? ticks / itm_getresolution() * 60000.0 / b.tempo : 0;
}

double itm_mstosamps(t_itm *x, double ms) { return base_of(x).sr * ms * 0.001; }

double itm_sampstoms(t_itm *x, double samps)
{
    Base b = base_of(x);
    return b.sr != 0 ? samps / (b.sr * 0.001) : 0;
}

double itm_tickstosamps(t_itm *x, double ticks)
{
    Base b = base_of(x);
    if (ticks == 0 || b.ticksperms == 0)
        return 0;
    // Cuts to a whole sample towards zero, which itm_sampstoticks does not undo. At the default
    // rates 1 tick is 45.9375 samples and gives 45, which converts back to about 0.98 ticks.
    return std::trunc(ticks / b.ticksperms / 1000.0 * b.sr);
}

double itm_sampstoticks(t_itm *x, double samps)
{
    Base b = base_of(x);
    if (samps == 0 || b.sr == 0)
        return 0;
    return samps / b.sr * 1000.0 * b.ticksperms;
}

// The distance in ticks from the current position to the next multiple of unit. At position 500
// with unit 480 it is 460; exactly on a multiple it is 0, not a whole unit.
double itm_nextunit(t_itm *x, double unit)
{
    // Written as a negation so that a NaN unit is refused together with zero and negative ones.
    if (!(unit > 0))
        return 0;
    double pos = itm_getticks(base_of(x).itm);
    double past = std::fmod(pos, unit);
    // fmod keeps the sign of the position. At -100 with unit 480 it gives -100, which becomes 380,
    // so the next multiple is 100 ticks ahead, at 0.
    if (past < 0)
        past += unit;
    return past == 0 ? 0 : unit - past;
}

double itm_nextbeat(t_itm *x)
{
    Base b = base_of(x);
    // The beat is the denominator's note: in 6/8 at a resolution of 480 it is 240 ticks.
    return itm_nextunit(x, 4.0 / b.denominator * itm_getresolution());
}

//==============================================================================
// Bars, beats and units

void itm_tickstobarbeatunits_timesig(kro_int n, kro_int d, double ticks, kro_int *bars, kro_int *beats,
                                     double *units, kro_int countfrom1)
{
    double beat = 4.0 / (d > 0 ? d : 1) * itm_getresolution();
    double bar = n * beat;
    // The modulus below needs a whole number of at least 1. A denominator of 2048 at a resolution
    // of 480 makes a beat of 0.9375 ticks, which would otherwise become a modulus of 0.
    kro_int wholebeat = kro_int(beat) > 0 ? kro_int(beat) : 1;
    kro_int b = kro_int(std::trunc(ticks / bar));
    // Units come from whole ticks, so a fraction of a tick is dropped here.
    kro_int rem = kro_int(int64_t(std::fabs(ticks)) % wholebeat);
    kro_int bt = 0;
    double u = 0;
    // In 4/4 at 480 ticks, 2500 is one bar of 1920 with 580 left over: bar 1, beat 1, 100 units
    // from 0, or bar 2, beat 2, 100 units from 1.
    if (ticks >= 0) {
        bt = kro_int(std::trunc((ticks - b * bar) / beat));
        u = rem;
        if (countfrom1) {
            b += 1;
            bt += 1;
        }
    } else {
        // Before zero, beats count back from the end of the bar and units forward from the beat
        // boundary below. Counting from 1, -100 in 4/4 at 480 ticks gives bar -1, beat 4, 380
        // units; bar numbers then go from -1 to 1 with no bar 0.
        double top = countfrom1 ? n + 1 : n;
        bt = kro_int(std::trunc(top - (std::fabs(ticks) - std::abs(b) * bar) / beat));
        u = rem == 0 ? 0 : beat - rem;
        if (countfrom1)
            b -= 1;
    }
    if (bars)
        *bars = b;
    if (beats)
        *beats = bt;
    if (units)
        *units = u;
}

void itm_barbeatunitstoticks_timesig(kro_int n, kro_int d, kro_int bars, kro_int beats, double units,
                                     double *ticks, kro_int countfrom1)
{
    double beat = 4.0 / (d > 0 ? d : 1) * itm_getresolution();
    // A bar or beat of 0 stays 0, so when counting from 1 both 0 and 1 mean the first. Bar 2, beat
    // 2, 100 units in 4/4 becomes 1, 1, 100 and gives 1920 + 480 + 100 = 2500 ticks.
    if (countfrom1) {
        if (beats != 0)
            beats -= 1;
        if (bars != 0)
            bars -= 1;
    }
    double t = 0;
    if (bars >= 0) {
        t = beats * beat + double(bars) * n * beat + units;
    } else {
        double whole = std::abs(bars);
        // The beats term is what is left of the bar after beats; the clamp keeps a beat number
        // beyond the bar from turning it negative.
        t = -(whole * n + std::max(n - beats, 0)) * beat;
        if (units != 0)
            t += units;
    }
    if (ticks)
        *ticks = t;
}

void itm_tickstobarbeatunits(t_itm *x, double ticks, kro_int *bars, kro_int *beats, double *units,
                             kro_int position)
{
    Base b = base_of(x);
    // Without the position flag the value is a duration, so the time-signature origin plays no
    // part.
    if (!position || !b.itm) {
        itm_tickstobarbeatunits_timesig(b.numerator, b.denominator, ticks, bars, beats, units, 0);
        return;
    }
    t_itm *t = b.itm;
    kro_int br = 0, bt = 0;
    double u = 0;
    double res = itm_getresolution();
    // A position is measured from the origin, and the origin's own bar, beat and units are added
    // afterwards. With the origin at 1920 ticks standing for bar 1, tick 2500 is 580 past it: 0,
    // 1, 100 becomes 1, 1, 100.
    itm_tickstobarbeatunits_timesig(b.numerator, b.denominator, ticks - t->originpos, &br, &bt, &u, 0);
    u += t->originunits;
    if (u > res) {
        bt += 1;
        u -= res;
    }
    bt += t->originbeat;
    if (bt > b.numerator) {
        br += 1;
        bt -= b.numerator;
    }
    br += t->originbar;
    if (bars)
        *bars = br;
    if (beats)
        *beats = bt;
    if (units)
        *units = u;
}

void itm_barbeatunitstoticks(t_itm *x, kro_int bars, kro_int beats, double units, double *ticks, kro_int position)
{
    Base b = base_of(x);
    if (!position || !b.itm) {
        itm_barbeatunitstoticks_timesig(b.numerator, b.denominator, bars, beats, units, ticks, 0);
        return;
    }
    t_itm *t = b.itm;
    // Takes the origin off from the smallest field up, since a borrow from units changes beats and
    // a borrow from beats changes bars. In 4/4 at 480 ticks, 100 units less an origin of 200 gives
    // 380 and one beat fewer.
    units -= t->originunits;
    if (units < 0) {
        beats -= 1;
        units += itm_getresolution();
    }
    beats -= t->originbeat;
    if (beats < 0) {
        bars -= 1;
        beats += b.numerator;
    }
    bars -= t->originbar;
    double out = 0;
    itm_barbeatunitstoticks_timesig(b.numerator, b.denominator, bars, beats, units, &out, 0);
    if (ticks)
        *ticks = out + t->originpos;
}

//==============================================================================
// Units and note values

static const char *const k_units[] = {"ms", "hh:mm:ss", "hz", "samples", "ticks", "bbu", "bars.beats.units",
                                      "notevalues"};

kro_int itm_validunit(t_symbol *unit)
{
    for (const char *u : k_units)
        if (unit && std::strcmp(unit->s_name, u) == 0)
            return 1;
    return 0;
}

// Relies on the order of k_units: its first four names are the units that do not depend on tempo.
// A unit added to that table must keep them in front, or the bound here must change.
kro_int itm_isunitfixed(t_symbol *unit)
{
    for (int i = 0; i < 4; i++)
        if (unit && std::strcmp(unit->s_name, k_units[i]) == 0)
            return 1;
    return 0;
}

struct NoteValue {
    const char *name;
    kro_int ticks;  // at 480 ticks per quarter note
};

// A "d" suffix is one and a half times the plain value and "t" two thirds of it: 4n is 480, 4nd
// 720, 4nt 320. Ticks are whole numbers, so 128nd is 22 rather than 22.5.
static const NoteValue k_notevalues[] = {
    {"1nd", 2880}, {"1n", 1920}, {"2nd", 1440}, {"1nt", 1280}, {"2n", 960},   {"4nd", 720},
    {"2nt", 640},  {"4n", 480},  {"8nd", 360},  {"4nt", 320},  {"8n", 240},   {"16nd", 180},
    {"8nt", 160},  {"16n", 120}, {"32nd", 90},  {"16nt", 80},  {"32n", 60},   {"64nd", 45},
    {"32nt", 40},  {"64n", 30},  {"128nd", 22}, {"128n", 15},
};

// Safe to call from several threads at once, as call_once lets one of them build the map. If the
// map cannot be made, the result stays null for good, so callers test it.
t_quickmap *itm_notevalues(void)
{
    static std::once_flag once;
    static t_quickmap *s_map = nullptr;  // made once, read-only, never freed
    std::call_once(once, [] {
        s_map = quickmap_new();
        if (!s_map)
            return;
        // The tick count itself is stored in the pointer value; nothing is allocated for it, and
        // readers cast it back.
        for (const NoteValue &v : k_notevalues)
            quickmap_add(s_map, gensym(v.name), reinterpret_cast<void *>(intptr_t(v.ticks)));
        quickmap_readonly(s_map, 1);
    });
    return s_map;
}

// Ticks of a note-value name at the current resolution (0 when unknown).
static double notevalue_ticks(t_symbol *name)
{
    void *ticks = nullptr;
    if (!itm_notevalues() || quickmap_lookup_key1(itm_notevalues(), name, &ticks) != 0)
        return 0;
    // The map counts at 480 per quarter note, so at a resolution of 960 "4n" becomes 480 * 960 /
    // 480 = 960.
    return double(intptr_t(ticks)) * itm_getresolution() / 480.0;
}

static t_symbol *notevalue_name(double ticks)
{
    void *name = nullptr;
    // Rounding lets a slightly inexact value find its name: 479.6 ticks at a resolution of 480
    // reads as 4n. A value that still matches no entry gives null.
    double at480 = std::round(ticks * 480.0 / itm_getresolution());
    if (!itm_notevalues() || at480 <= 0 ||
        quickmap_lookup_key2(itm_notevalues(), reinterpret_cast<void *>(intptr_t(at480)), &name) != 0)
        return nullptr;
    return static_cast<t_symbol *>(name);
}

//==============================================================================
// Parsing

namespace {

// The parse in progress.
struct Parse {
    t_itm *x;
    kro_int flags;
    t_symbol *named;       // the unit named after the value, or null
    double ticks = 0, ms = 0;
    t_symbol *unit = nullptr;
    kro_int bbu[3] = {0, 0, 0};
    // Tells a triple of zeros that was really read from one that was never set.
    bool bbusource = false;

    // In parse_symbol and parse_list a fixed unit after the value acts like ITM_FLAG_FIXED.
    bool fixed_named() const { return named && itm_isunitfixed(named); }
};

// Remembers a bars-beats-units triple and converts it with the position flag.
void from_bbu(Parse &p, kro_int bars, kro_int beats, kro_int units)
{
    p.bbu[0] = bars;
    p.bbu[1] = beats;
    p.bbu[2] = units;
    p.bbusource = true;
    itm_barbeatunitstoticks(p.x, bars, beats, units, &p.ticks, p.flags & ITM_FLAG_POSITION);
}

// One symbol (itm_parse_symlist): a note value, "h:m:s.f" or "bars.beats.units".
void parse_symbol(Parse &p, t_symbol *s)
{
    const char *text = s->s_name;
    bool clock = false;
    // The order of these tests matters: a clock text may also hold a dot, so the colon is looked
    // for before it.
    if (std::strchr(text, 'n')) {
        p.ticks = notevalue_ticks(s);
        p.unit = sym("notevalues");
    } else if (std::strchr(text, ':')) {
        long h = 0, m = 0, sec = 0, f = 0;
        // Fields missing at the end stay 0, so "0:02" is two minutes. The part after the dot is a
        // count of ms, not a decimal fraction: "0:1:30.250" is 90250 ms, and "0:0:1.5" is 1005 ms.
        std::sscanf(text, "%ld:%ld:%ld.%ld", &h, &m, &sec, &f);
        p.ms = double(h) * 3600000.0 + double(m) * 60000.0 + double(sec) * 1000.0 + double(f);
        p.unit = sym("hh:mm:ss");
        clock = true;
    } else if (std::strchr(text, '.')) {
        long bars = 0, beats = 0, units = 0;
        std::sscanf(text, "%ld.%ld.%ld", &bars, &beats, &units);
        from_bbu(p, kro_int(bars), kro_int(beats), kro_int(units));
        p.unit = sym("bbu");
    } else {
        p.unit = sym("bbu");
    }
    // Fixed time wins over ITM_FLAG_TICKS here. Note values and bar texts are turned into ms at
    // the current tempo, while a clock text is in ms already.
    if (p.flags & ITM_FLAG_FIXED || p.fixed_named()) {
        if (!clock) {
            p.ms = itm_tickstoms(p.x, p.ticks);
            p.unit = sym("ms");
        }
        if (p.fixed_named())
            p.unit = p.named;
    } else if (p.flags & ITM_FLAG_TICKS) {
        if (clock) {
            p.ticks = itm_mstoticks(p.x, p.ms);
            p.unit = sym("ticks");
        }
    } else if (clock) {
        // With no flag a clock text fills both ms and ticks but keeps its own unit.
        p.ticks = itm_mstoticks(p.x, p.ms);
    }
}

// A period in ms of a frequency (0 for 0).
double period(double hz) { return hz != 0 ? 1000.0 / hz : 0; }

// Exactly one number and a unit.
void parse_number_unit(Parse &p, double v, t_symbol *u)
{
    const char *n = u->s_name;
    bool ms = !std::strcmp(n, "ms"), hz = !std::strcmp(n, "hz"), samples = !std::strcmp(n, "samples"),
         ticks = !std::strcmp(n, "ticks");
    p.unit = u;
    // With both flags set, this branch is the one taken. Other units pass through ms on the way to
    // ticks: 2 hz is 500 ms, or 480 ticks at 120 BPM and a resolution of 480.
    if (p.flags & ITM_FLAG_TICKS) {
        if (ms)
            p.ticks = itm_mstoticks(p.x, v);
        else if (hz)
            p.ticks = itm_mstoticks(p.x, period(v));
        else if (samples)
            p.ticks = itm_mstoticks(p.x, itm_sampstoms(p.x, v));
        else
            p.ticks = v;
    } else if (p.flags & ITM_FLAG_FIXED) {
        p.ms = ms ? v : hz ? period(v) : ticks ? itm_tickstoms(p.x, v) : samples ? itm_sampstoms(p.x, v) : 0;
        if (!ms && !hz && !samples)
            p.unit = sym("ms");
    } else if (ms) {
        p.ms = v;
    } else if (hz) {
        p.ms = period(v);
    } else if (ticks) {
        p.ticks = v;
    } else if (samples) {
        p.ms = itm_sampstoms(p.x, v);
    }
}

// Up to four numbers: hours, minutes, seconds, ms or bars, beats, units.
void parse_list(Parse &p, kro_int ac, const t_atom *av)
{
    // Entries not given stay 0, those past the fourth are ignored, and fractions are lost because
    // the fields are whole numbers.
    kro_int v[4] = {0, 0, 0, 0};
    kro_int n = ac < 4 ? ac : 4;
    for (kro_int i = 0; i < n; i++)
        v[i] = atom_getlong(av + i);
    if (p.flags & ITM_FLAG_FIXED || p.fixed_named()) {
        double h = 0, m = 0, s = 0, f = 0;
        if (n >= 3) {
            h = v[0];
            m = v[1];
            s = v[2];
            f = v[3];
        } else if (n == 2) {
            // Short lists line up on the right, unlike clock texts: 1 30 is one minute and thirty
            // seconds, 90000 ms.
            m = v[0];
            s = v[1];
        } else if (n == 1) {
            s = v[0];
        }
        p.ms = h * 3600000.0 + m * 60000.0 + s * 1000.0 + f;
        // A named fixed unit only labels the result; the numbers are still read as a clock.
        p.unit = p.fixed_named() ? p.named : sym("hh:mm:ss");
        return;
    }
    // Here too the last number is the smallest field: 2 120 as a duration in 4/4 at 480 ticks is
    // two beats and 120 units, 1080 ticks.
    if (n >= 3)
        from_bbu(p, v[0], v[1], v[2]);
    else if (n == 2)
        from_bbu(p, 0, v[0], v[1]);
    else if (n == 1)
        from_bbu(p, 0, 0, v[0]);
    p.unit = p.named ? p.named : sym("bars.beats.units");
}

bool is_number(const t_atom *a) { return a->a_type == A_LONG || a->a_type == A_FLOAT; }

}  // namespace

kro_int itm_parse(t_itm *x, kro_int ac, const t_atom *av, kro_int flags, double *ticks, double *ms,
                  t_symbol **unit, kro_int *bbu, char *bbusource)
{
    if (ticks)
        *ticks = 0;
    if (ms)
        *ms = 0;
    // On this failure ticks and ms are already 0, but unit, bbu and bbusource are left as the
    // caller had them.
    if (ac < 1 || !av)
        return -1;
    Parse p{x, flags, nullptr};
    const t_atom *last = av + ac - 1;
    if (ac == 1 && av->a_type == A_SYM) {
        parse_symbol(p, av->a_w.w_sym);
    } else if (ac == 1 && is_number(av)) {
        double v = atom_getfloat(av);
        (flags & ITM_FLAG_TICKS ? p.ticks : p.ms) = v;
        p.unit = sym(flags & ITM_FLAG_TICKS ? "ticks" : "ms");
    } else if (ac > 1 && last->a_type == A_SYM && itm_validunit(last->a_w.w_sym)) {
        p.named = last->a_w.w_sym;
        // A leading symbol is the whole value; atoms between it and the unit are not read.
        if (av->a_type == A_SYM)
            parse_symbol(p, av->a_w.w_sym);
        else if (ac == 2)
            parse_number_unit(p, atom_getfloat(av), p.named);
        else
            parse_list(p, ac - 1, av);
    } else {
        parse_list(p, ac, av);
    }
    // Clamps after all conversions, so both results are covered; the bbu triple is still handed
    // out as it was read.
    if (flags & ITM_FLAG_POSITIVE) {
        p.ticks = p.ticks < 0 ? 0 : p.ticks;
        p.ms = p.ms < 0 ? 0 : p.ms;
    }
    if (ticks)
        *ticks = p.ticks;
    if (ms)
        *ms = p.ms;
    if (unit)
        *unit = p.unit;
    // bbu is left untouched unless a triple was read, so a caller should look at bbusource before
    // using it.
    if (bbu && p.bbusource)
        std::memcpy(bbu, p.bbu, sizeof p.bbu);
    if (bbusource)
        *bbusource = p.bbusource ? 1 : 0;
    return 0;
}

//==============================================================================
// Formatting

kro_int itm_format(t_itm *x, double ms, double ticks, kro_int flags, t_symbol *unit, kro_int *ac, t_atom **av)
{
    if (!unit)
        unit = sym("ms");
    const char *u = unit->s_name;
    bool clock = !std::strcmp(u, "hh:mm:ss");
    bool bbu = !std::strcmp(u, "bbu") || !std::strcmp(u, "bars.beats.units");
    kro_int values = clock ? 4 : bbu ? 3 : 1;
    kro_int count = values + ((flags & ITM_FLAG_NOUNIT) ? 0 : 1);
    kro_int err = atom_alloc_array(count, ac, av, nullptr);
    if (err != 0)
        return err;
    t_atom *out = *av;
    if (clock) {
        // Each field is cut to whole before its remainder is taken, and hours do not wrap: 3725250
        // ms gives 1, 2, 5, 250.
        atom_setlong(out, kro_int(std::trunc(ms / 3600000.0)));
        atom_setlong(out + 1, kro_int(std::fmod(std::trunc(ms / 60000.0), 60.0)));
        atom_setlong(out + 2, kro_int(std::fmod(std::trunc(ms / 1000.0), 60.0)));
        atom_setlong(out + 3, kro_int(std::fmod(std::trunc(ms), 1000.0)));
    } else if (bbu) {
        kro_int bars = 0, beats = 0;
        double units = 0;
        itm_tickstobarbeatunits(x, ticks, &bars, &beats, &units, flags & ITM_FLAG_POSITION);
        atom_setlong(out, bars);
        atom_setlong(out + 1, beats);
        atom_setlong(out + 2, kro_int(units));
    } else if (!std::strcmp(u, "ticks")) {
        atom_setfloat(out, ticks);
    } else if (!std::strcmp(u, "hz")) {
        // A period of 0 has no frequency and is written as 0 instead of dividing by zero.
        atom_setfloat(out, ms != 0 ? 1000.0 / ms : 0);
    } else if (!std::strcmp(u, "notevalues")) {
        // Ticks that match no note value are written as the number 0, so readers must accept a
        // number in this place.
        if (t_symbol *name = notevalue_name(ticks))
            atom_setsym(out, name);
        else
            atom_setfloat(out, 0);
    } else if (!std::strcmp(u, "samples")) {
        atom_setfloat(out, itm_mstosamps(x, ms));
    } else {
        atom_setfloat(out, ms);
    }
    // The unit goes last, where itm_parse looks for it: 0 1 30 250 hh:mm:ss reads back as 90250
    // ms.
    if (!(flags & ITM_FLAG_NOUNIT))
        atom_setsym(out + values, unit);
    return 0;
}
