// midiconvert.cpp - midiparse and midiformat: MIDI as a stream of integers
// turned into channel messages and back. Neither touches a port.
//
// midiparse keeps the running status and the first data byte of a pair; a
// status byte only sets the status, data bytes are read under it until the
// next status or "bang". Outlets send right to left: the channel first.
// midiformat keeps one status byte per message kind, with the channel
// nibble of its channel inlet or argument; values are not clipped.
#include "kro/atom.h"
#include "kro/classic.h"
#include "kro/kutils.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "midi/midiargs.h"
#include "objects/creators.h"
#include "kernel/classic_internal.h"

using kro_native::as_method;

namespace {

//==============================================================================
// midiparse

enum { k_note, k_poly, k_control, k_program, k_touch, k_bend, k_channel, k_outlets };

struct t_midiparse {
    t_object p_ob;                 // header: one inlet
    t_outlet *p_out[k_outlets];    // left to right: note, poly, control, program, touch, bend, channel
    kro_int p_status;              // running status, -1 for none
    kro_int p_held;                // first data byte of a pair, -1 for none
};

t_messlist *s_midiparse_class = nullptr;  // class variable; main thread

void send_pair(t_midiparse *x, int which, kro_int channel, kro_int a, kro_int b)
{
    outlet_int(x->p_out[k_channel], channel);
    t_atom pair[2];
    atom_setlong(pair, a);
    atom_setlong(pair + 1, b);
    outlet_list(x->p_out[which], nullptr, 2, pair);
}

// A data byte of a two-byte message: held, or sent with the held one.
void take_pair(t_midiparse *x, int which, kro_int channel, kro_int v, bool velocity_zero)
{
    if (x->p_held < 0) {
        x->p_held = v;
        return;
    }
    kro_int first = x->p_held;
    x->p_held = -1;
    send_pair(x, which, channel, first, velocity_zero ? 0 : v);
}

void send_single(t_midiparse *x, int which, kro_int channel, kro_int v)
{
    outlet_int(x->p_out[k_channel], channel);
    outlet_int(x->p_out[which], v);
}

void *midiparse_int(t_midiparse *x, kro_int v)
{
    if (v > 127) {
        x->p_status = v & 0xFF;
        return nullptr;
    }
    if (x->p_status < 0)
        return nullptr;
    v &= 0x7F;
    kro_int channel = (x->p_status & 15) + 1;
    switch (x->p_status & 0xF0) {
    case 0x80:  // note off: velocity 0 whatever the byte
        take_pair(x, k_note, channel, v, true);
        break;
    case 0x90:
        take_pair(x, k_note, channel, v, false);
        break;
    case 0xA0:
        take_pair(x, k_poly, channel, v, false);
        break;
    case 0xB0:
        take_pair(x, k_control, channel, v, false);
        break;
    case 0xC0:
        send_single(x, k_program, channel, v);
        break;
    case 0xD0:
        send_single(x, k_touch, channel, v);
        break;
    case 0xE0:  // pitch bend: the first byte is only counted
        if (x->p_held < 0) {
            x->p_held = 1;
        } else {
            x->p_held = -1;
            send_single(x, k_bend, channel, v);
        }
        break;
    default:  // system messages: nothing
        break;
    }
    return nullptr;
}

void *midiparse_float(t_midiparse *x, double f) { return midiparse_int(x, kro_int(f)); }

void *midiparse_bang(t_midiparse *x)
{
    x->p_status = -1;
    x->p_held = -1;
    return nullptr;
}

void *midiparse_assist(t_midiparse *x, void *box, kro_int kind, kro_int index, char *text)
{
    static const char *const inlets[] = {" MIDI Message Input"};
    static const char *const outlets[] = {"Note-on and Note-off (list: Pitch, Velocity)",
                                          "Poly Key Pressure (list: Key, Value)",
                                          "Control Change (list: Controller Number, Value)",
                                          "Program Change",
                                          "Aftertouch",
                                          "Pitch Bend",
                                          "MIDI Channel"};
    midi_assist(inlets, outlets, kind, index, text);
    return nullptr;
}

void midiparse_class()
{
    c_new(gensym("midiparse"), nullptr, sizeof(t_midiparse), 0, 0);
    addint(as_method(midiparse_int));
    addfloat(as_method(midiparse_float));
    addbang(as_method(midiparse_bang));
    addmess(as_method(midiparse_assist), "assist", A_CANT, 0);
}

//==============================================================================
// midiformat

enum { k_fpoly, k_fnote, k_fcontrol, k_fprogram, k_ftouch, k_fbend, k_fstatuses };

struct t_midiformat {
    t_object f_ob;                    // header: the seven inlets are proxies
    t_outlet *f_out;                  // the bytes
    kro_int f_status[k_fstatuses];    // poly, note, control, program, touch, bend; channel nibble included
};

t_messlist *s_midiformat_class = nullptr;  // class variable; main thread

const kro_int k_base_status[k_fstatuses] = {0xA0, 0x90, 0xB0, 0xC0, 0xD0, 0xE0};

void set_channel(t_midiformat *x, kro_int v)
{
    kro_int nibble = ((v - 1) % 16 + 16) % 16;
    for (kro_int &s : x->f_status)
        s = (s & 0xF0) | nibble;
}

kro_int atom_int(const t_atom &a)
{
    if (a.a_type == A_LONG)
        return a.a_w.w_long;
    return a.a_type == A_FLOAT ? kro_int(a.a_w.w_float) : 0;
}

void send_list(t_midiformat *x, int which, kro_int ac, t_atom *av)
{
    if (ac < 2)
        return;
    outlet_int(x->f_out, x->f_status[which]);
    outlet_int(x->f_out, atom_int(av[0]));
    outlet_int(x->f_out, atom_int(av[1]));
}

void *mf_in1(t_midiformat *x, t_symbol *s, kro_int ac, t_atom *av) { return send_list(x, k_fnote, ac, av), nullptr; }
void *mf_in2(t_midiformat *x, t_symbol *s, kro_int ac, t_atom *av) { return send_list(x, k_fpoly, ac, av), nullptr; }
void *mf_in3(t_midiformat *x, t_symbol *s, kro_int ac, t_atom *av)
{
    return send_list(x, k_fcontrol, ac, av), nullptr;
}

void send_two(t_midiformat *x, int which, kro_int v)
{
    outlet_int(x->f_out, x->f_status[which]);
    outlet_int(x->f_out, v);
}

void *mf_in4(t_midiformat *x, kro_int v) { return send_two(x, k_fprogram, v), nullptr; }
void *mf_in5(t_midiformat *x, kro_int v) { return send_two(x, k_ftouch, v), nullptr; }

void *mf_in6(t_midiformat *x, kro_int v)
{
    outlet_int(x->f_out, x->f_status[k_fbend]);
    outlet_int(x->f_out, v > 65 ? 2 * v - 128 : 0);
    outlet_int(x->f_out, v);
    return nullptr;
}

void *mf_in7(t_midiformat *x, kro_int v) { return set_channel(x, v), nullptr; }

// Only the channel inlet is cold.
void *mf_inletinfo(t_midiformat *x, void *box, kro_int index, char *flag)
{
    if (index == 6)
        *flag = 1;
    return nullptr;
}

void *midiformat_assist(t_midiformat *x, void *box, kro_int kind, kro_int index, char *text)
{
    static const char *const inlets[] = {" Note-on or Note-off (list: Pitch, Velocity)",
                                         " Poly Key Pressure (list: Key, Value)",
                                         " Control Change (list: Controller Number, Value)",
                                         " Program Change",
                                         " After Touch",
                                         " Pitch Bend",
                                         " Set MIDI Channel"};
    static const char *const outlets[] = {" MIDI Message Output"};
    midi_assist(inlets, outlets, kind, index, text);
    return nullptr;
}

void midiformat_class()
{
    c_new(gensym("midiformat"), nullptr, sizeof(t_midiformat), 0, 1);
    addmess(as_method(mf_in1), "in1", A_GIMME, 0);
    addmess(as_method(mf_in2), "in2", A_GIMME, 0);
    addmess(as_method(mf_in3), "in3", A_GIMME, 0);
    addmess(as_method(mf_in4), "in4", A_LONG, 0);
    addmess(as_method(mf_in5), "in5", A_LONG, 0);
    addmess(as_method(mf_in6), "in6", A_LONG, 0);
    addmess(as_method(mf_in7), "in7", A_LONG, 0);
    addmess(as_method(mf_inletinfo), "inletinfo", A_CANT, 0);
    addmess(as_method(midiformat_assist), "assist", A_CANT, 0);
}

}  // namespace

void *midiparse_new(void)
{
    auto *x = static_cast<t_midiparse *>(box_obj_new(&s_midiparse_class, as_method(midiparse_class)));
    if (!x)
        return nullptr;
    for (int i = k_outlets - 1; i >= 0; i--)
        x->p_out[i] = i < k_program ? listout(x) : intout(x);
    x->p_status = -1;
    x->p_held = -1;
    return x;
}

void *midiformat_new(kro_int channel)
{
    auto *x = static_cast<t_midiformat *>(box_obj_new(&s_midiformat_class, as_method(midiformat_class)));
    if (!x)
        return nullptr;
    for (int i = 7; i >= 4; i--)
        intin(x, i);
    static const char *const list_inlets[] = {"in1", "in2", "in3"};
    for (int i = 2; i >= 0; i--)
        inlet4(x, x, "list", list_inlets[i]);
    x->f_out = intout(x);
    for (int i = 0; i < k_fstatuses; i++)
        x->f_status[i] = k_base_status[i];
    set_channel(x, channel == 0 ? 1 : channel);
    return x;
}
