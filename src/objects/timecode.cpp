// timecode.cpp - "timein" and "timeout": classes for reading and generating
// time code. Most of their methods do nothing; timein keeps its on flag,
// reporting interval and counting unit, timeout the values of its inlets.
//
// Main thread, or where their messages arrive.
#include "objects/timecode.h"

#include <cstring>
#include <initializer_list>

#include "kro/classic.h"
#include "kro/clock.h"
#include "kro/dispatch.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kernel/classic_internal.h"
#include "kernel/clock_internal.h"

using kro_native::as_method;

namespace {

constexpr kro_int k_bits_per_frame = 80;
constexpr kro_int k_min_tc_interval = 5;  // ms

struct t_timein {
    t_object t_ob;          // header
    int16_t t_on;           // on flag
    int16_t t_guard;        // format-change guard, 0
    int16_t t_interval;     // reporting interval, ms
    t_outlet *t_out[4];     // hours, minutes, seconds, frames (left to right)
    int16_t t_format;       // format state
    int16_t t_unit;         // counting unit: 1 bits, 2 quarter frames
    int16_t t_work;         // working value, cleared by format
    t_clock *t_tick;        // fires at once when switched on; does nothing; owned
};

struct t_timeout {
    t_object t_ob;          // header
    kro_int t_in[3];        // values of in1, in2, in3
};

t_messlist *s_timein_class = nullptr;   // class variables; main thread
t_messlist *s_timeout_class = nullptr;

void *nothing(void *) { return nullptr; }
void nothing_tick(void *) {}

const char *const k_inlet_help[] = {" int On/Off, bang Reports Time", " Timecode Format", " Reporting Interval (msec)"};
const char *const k_outlet_help[] = {" Time, or Hours in Quarter-Frame Format", " Minutes in Quarter-Frame Format",
                                     " Seconds in Quarter-Frame Format", " Frames in Quarter-Frame Format"};

void *timecode_assist(t_object *, void *, kro_int kind, kro_int index, char *text)
{
    const char *help = "";
    if (kind == 1 && index >= 0 && index < 3)
        help = k_inlet_help[index];
    else if (kind != 1 && index >= 0 && index < 4)
        help = k_outlet_help[index];
    std::strncpy(text, help, 255);
    return nullptr;
}

//==============================================================================
// timein

void *timein_int(t_timein *x, kro_int n)
{
    x->t_on = int16_t(n);
    if (n)
        clock_delay(x->t_tick, 0);
    else
        clock_unset(x->t_tick);
    return nullptr;
}

void *timein_in2(t_timein *x, kro_int n)
{
    x->t_interval = int16_t(n < k_min_tc_interval ? k_min_tc_interval : n);
    return nullptr;
}

// The format states of bits and of quarter frames, pair by pair.
constexpr int16_t k_bitstates[] = {2, 3, 4, 5, 10, 12};
constexpr int16_t k_qfstates[] = {6, 7, 8, 9, 11, 13};

void swap_state(t_timein *x, const int16_t *from, const int16_t *to, int16_t unit)
{
    x->t_unit = unit;
    for (int i = 0; i < 6; i++) {
        if (x->t_format == from[i]) {
            x->t_format = to[i];
            return;
        }
    }
}

void *timein_bits(t_timein *x) { swap_state(x, k_qfstates, k_bitstates, 1); return nullptr; }
void *timein_qf(t_timein *x) { swap_state(x, k_bitstates, k_qfstates, 2); return nullptr; }

void *timein_format(t_timein *x, kro_int)
{
    x->t_work = 0;
    return nullptr;
}

void *timein_free(t_timein *x)
{
    if (x->t_tick)
        clock_free(x->t_tick);
    return nullptr;
}

void c_timein(void)
{
    c_new(gensym("timein"), as_method(timein_free), sizeof(t_timein), 0, 0);
    addint(as_method(timein_int));
    addinx(as_method(nothing), 1);
    addinx(as_method(timein_in2), 2);
    addbang(as_method(nothing));
    addmess(as_method(nothing), "beats", 0);
    addmess(as_method(nothing), "smpte", 0);
    addmess(as_method(timein_bits), "bits", 0);
    addmess(as_method(timein_qf), "qf", 0);
    addmess(as_method(timein_format), "format", A_DEFLONG, 0);
    addmess(as_method(timecode_assist), "assist", A_CANT, 0);
}

//==============================================================================
// timeout

template <int N>
void *timeout_in(t_timeout *x, kro_int n)
{
    x->t_in[N - 1] = n;
    return nullptr;
}

void c_timeout(void)
{
    c_new(gensym("timeout"), nullptr, sizeof(t_timeout), 0, 0);
    addint(as_method(nothing));
    addinx(as_method(timeout_in<1>), 1);
    addinx(as_method(timeout_in<2>), 2);
    addinx(as_method(timeout_in<3>), 3);
    for (const char *name : {"start", "stop", "format", "granularity", "tempo"})
        addmess(as_method(nothing), name, A_GIMME, 0);
    addmess(as_method(timecode_assist), "assist", A_CANT, 0);
}

}  // namespace

void *timein_new(kro_int interval)
{
    auto *x = static_cast<t_timein *>(box_obj_new(&s_timein_class, as_method(c_timein)));
    if (!x)
        return nullptr;
    intin(x, 2);
    intin(x, 1);
    for (int i = 3; i >= 0; i--)
        x->t_out[i] = intout(x);
    x->t_interval = int16_t(interval ? interval : 100);
    x->t_tick = clock_new(x, kro_native::fn_cast<method>(&nothing_tick));
    return x;
}

void *timeout_new(void)
{
    if (!s_timeout_class) {
        // Only the class is built; the creation makes no object.
        if (void *x = box_obj_new(&s_timeout_class, as_method(c_timeout)))
            freeobject(static_cast<t_object *>(x));
    }
    return nullptr;
}

kro_int timein_getinterval(void *x) { return static_cast<t_timein *>(x)->t_interval; }

kro_int timecode_bitstoms(kro_int value, kro_int format)
{
    static const kro_int fps[] = {24, 25, 30, 30};
    if (format < 0 || format > 3)
        return 0;
    return kro_int(int64_t(value) * 1000 / (fps[format] * k_bits_per_frame));
}
