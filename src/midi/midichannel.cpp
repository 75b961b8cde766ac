// midichannel.cpp - the MIDI channel-message objects: the inputs notein,
// ctlin, polyin, pgmin, touchin and bendin (one base, t_stdin) and the
// outputs noteout, ctlout, polyout, pgmout, touchout and bendout (one base,
// t_stdout). Each class only chooses its status byte, its data bytes and
// the order of its inlets or outlets (the kind tables below).
//
// Channels are system-wide: a port with offset k carries channels k+1 ..
// k+16. An input with a port hears only that port, with its channel counted
// inside the port; an input made with a channel outside 1 .. the input
// channels is omni and has a channel outlet. An output without a named port
// follows its channel to the port whose offset holds it.
//
// Threads: inputs run in the scheduler's poll and link themselves into
// their input list inside the global timer region; outputs run where their
// message arrives.
#include <cstring>

#include "kro/classic.h"
#include "kro/critical.h"
#include "kro/kutils.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "midi/midiargs.h"
#include "midi/midiring.h"
#include "midi/sysmidi.h"
#include "objects/creators.h"
#include "kernel/classic_internal.h"

using kro_native::as_method;

namespace {

//==============================================================================
// Inputs

// What differs between the input classes.
struct stdin_kind {
    const char *name;               // class name
    t_linklist **list;              // its input list
    bool matching;                  // ctlin, polyin: a number to match, order 1
    kro_int add;                    // added to the value (pgmin: 1)
    const char *outlets[3];         // help texts: value, second data, channel
};

const stdin_kind k_notein = {"notein", &g_midi_notein, false, 0,
                             {" Pitch", " Velocity", " MIDI Channel"}};
const stdin_kind k_ctlin = {"ctlin", &g_midi_ctlin, true, 0,
                            {" Controller Value", " Controller Number", " MIDI Channel"}};
const stdin_kind k_polyin = {"polyin", &g_midi_polyin, true, 0,
                             {" Key Pressure", " Key Number", " MIDI Channel"}};
const stdin_kind k_pgmin = {"pgmin", &g_midi_pgmin, false, 1, {" Program Change", " MIDI Channel"}};
const stdin_kind k_touchin = {"touchin", &g_midi_touchin, false, 0, {" After Touch", " MIDI Channel"}};
const stdin_kind k_bendin = {"bendin", &g_midi_bendin, false, 0, {" Pitch Bend Amount", " MIDI Channel"}};

struct t_stdin {
    t_object s_ob;              // header: one inlet ("port" messages)
    t_midiportinfo *s_port;     // heard port, or null for every port; not owned
    kro_int s_channel;          // system-wide channel listened to; omni when it has a channel outlet
    t_outlet *s_value;          // leftmost outlet
    t_outlet *s_data2;          // second data outlet, or null
    t_outlet *s_chanout;        // channel outlet (omni), or null
    char s_enabled;             // 1 at creation
    char s_abbrev;              // abbreviation of the named port
    char s_order;               // 0 notein, 1 ctlin and polyin
    kro_int s_match;            // the first data byte to match, -1 for any
    const stdin_kind *s_kind;   // the class's table; static
};

// Whether the message on port P, system channel c, is heard; *c becomes
// the channel to report.
bool stdin_hears(t_stdin *x, t_midiportinfo *port, kro_int *c)
{
    if (!x->s_enabled)
        return false;
    if (x->s_port) {
        if (port != x->s_port)
            return false;
        *c -= x->s_port->p_chanoffset;
    }
    if (x->s_chanout) {
        outlet_int(x->s_chanout, *c);
        return true;
    }
    kro_int want = x->s_port ? ((x->s_channel - 1) % 16) + 1 : x->s_channel;
    return *c == want;
}

void *stdin_input1(t_stdin *x, t_midiportinfo *port, kro_int value, kro_int c)
{
    if (stdin_hears(x, port, &c))
        outlet_int(x->s_value, value + x->s_kind->add);
    return nullptr;
}

void *stdin_input2(t_stdin *x, t_midiportinfo *port, kro_int d1, kro_int d2, kro_int c)
{
    if (x->s_match >= 0) {
        if (d1 == x->s_match && stdin_hears(x, port, &c))
            outlet_int(x->s_value, d2);
        return nullptr;
    }
    if (!stdin_hears(x, port, &c))
        return nullptr;
    if (x->s_order) {
        if (x->s_data2)
            outlet_int(x->s_data2, d1);
        outlet_int(x->s_value, d2);
    } else {
        if (x->s_data2)
            outlet_int(x->s_data2, d2);
        outlet_int(x->s_value, d1);
    }
    return nullptr;
}

void *stdin_enable(t_stdin *x, kro_int on)
{
    x->s_enabled = on != 0;
    return nullptr;
}

void *stdin_port(t_stdin *x, t_symbol *s)
{
    int16_t abbrev = 0;
    if (sysmidi_findport(s, 1, &x->s_port, &abbrev))
        x->s_abbrev = char(abbrev);
    return nullptr;
}

void *stdin_anything(t_stdin *x, t_symbol *s, kro_int ac, t_atom *av) { return stdin_port(x, s); }

void *stdin_dblclick(t_stdin *x)
{
    t_midiportinfo *p = x->s_port;
    if (sysmidi_inputdialog(gensym(x->s_kind->name), 0, &p))
        x->s_port = p;
    return nullptr;
}

void *stdin_portdeleted(t_stdin *x, t_midiportinfo *port)
{
    x->s_port = sysmidi_replacement(x->s_port, port, x->s_abbrev, 1);
    return nullptr;
}

void *stdin_set(t_stdin *x, kro_int n)
{
    x->s_match = n;
    return nullptr;
}

void *stdin_assist(t_stdin *x, void *box, kro_int kind, kro_int index, char *text)
{
    static const char *const inlets[] = {" port Message Sets MIDI Input Port/Device"};
    const char *outlets[3] = {x->s_kind->outlets[0], "", ""};
    int k = 1;
    if (x->s_data2)
        outlets[k++] = x->s_kind->outlets[1];
    if (x->s_chanout)
        outlets[k++] = " MIDI Channel";
    midi_assist(inlets, reinterpret_cast<const char *const(&)[3]>(outlets), kind, index, text);
    return nullptr;
}

void stdin_free(t_stdin *x)
{
    critical_enter(nullptr);
    midiring_unlink(x->s_kind->list, &x->s_ob);
    critical_exit(nullptr);
}

t_messlist *s_stdin_classes[6];  // class variables, one per kind; main thread

void stdin_methods()
{
    addmess(as_method(stdin_enable), "enable", A_LONG, 0);
    addmess(as_method(stdin_port), "port", A_SYM, 0);
    addmess(as_method(stdin_anything), "anything", A_GIMME, 0);
    addmess(as_method(stdin_dblclick), "dblclick", A_CANT, 0);
    addmess(as_method(stdin_input1), "input1", A_CANT, 0);
    addmess(as_method(stdin_input2), "input2", A_CANT, 0);
    addmess(as_method(stdin_portdeleted), "inportdeleted", A_CANT, 0);
    addmess(as_method(stdinletinfo), "inletinfo", A_CANT, 0);
    addmess(as_method(stdin_assist), "assist", A_CANT, 0);
}

template <const stdin_kind &K>
void stdin_class()
{
    c_new(gensym(K.name), as_method(stdin_free), sizeof(t_stdin), 0, 0);
    stdin_methods();
    if (&K == &k_ctlin)
        addmess(as_method(stdin_set), "set", A_LONG, 0);
}

// The channel an input listens to, from its channel argument.
kro_int stdin_channel(t_midiportinfo *port, kro_int arg)
{
    if (!port)
        return arg;
    if (arg >= 1 && arg <= sysmidi_inchans())
        return ((arg - 1) % 16) + 1 + port->p_chanoffset;
    return 0;
}

template <const stdin_kind &K, int I>
void *stdin_new(t_symbol *s, kro_int ac, t_atom *av)
{
    t_midiargs a;
    if (!getmidiargs(K.name, ac, av, 1, &a))
        return nullptr;
    sysmidi_openports();
    critical_enter(nullptr);
    auto *x = static_cast<t_stdin *>(box_obj_new(&s_stdin_classes[I], as_method(stdin_class<K>)));
    if (!x) {
        critical_exit(nullptr);
        return nullptr;
    }
    x->s_kind = &K;
    x->s_port = a.found ? sysmidi_idtoport(a.portid, 1) : nullptr;
    x->s_match = -1;
    kro_int chan_arg = a.value1;
    bool two = !K.matching && (&K == &k_notein);
    if (K.matching) {
        chan_arg = a.value2;
        kro_int n = a.value1 == 128 ? 0 : a.value1;
        bool any = (a.count == 0 && n == 0) || n < 0 || n > 127;
        two = any;
        x->s_match = any ? -1 : n;
        x->s_order = 1;
    }
    x->s_channel = stdin_channel(x->s_port, chan_arg);
    x->s_enabled = 1;
    if (x->s_channel < 1 || x->s_channel > sysmidi_inchans())
        x->s_chanout = intout(x);
    if (two)
        x->s_data2 = intout(x);
    x->s_value = intout(x);
    x->s_abbrev = char(a.abbrev);
    midiring_link(K.list, &x->s_ob);
    critical_exit(nullptr);
    return x;
}

//==============================================================================
// Outputs

// What differs between the output classes.
struct stdout_kind {
    const char *name;        // class name
    unsigned char status;    // base status byte
    char count;              // bytes sent: 3 or 2
    char order;              // 1: the left inlet gives the second data byte
    char inlets;             // 3 or 2
    kro_int subtract;        // subtracted from the left inlet's value (pgmout: 1)
    const char *assist[3];   // help texts of the inlets
};

const stdout_kind k_noteout = {"noteout", 0x90, 3, 0, 3, 0,
                               {" Pitch", " Velocity (0 for Note-off)", " MIDI Channel"}};
const stdout_kind k_ctlout = {"ctlout", 0xB0, 3, 1, 3, 0,
                              {" Controller Value", " Controller Number", " MIDI Channel"}};
const stdout_kind k_polyout = {"polyout", 0xA0, 3, 1, 3, 0, {" Key Pressure", " Key Number", " MIDI Channel"}};
const stdout_kind k_pgmout = {"pgmout", 0xC0, 2, 0, 2, 1, {" Program Change", " MIDI Channel"}};
const stdout_kind k_touchout = {"touchout", 0xD0, 2, 0, 2, 0, {" After Touch", " MIDI Channel"}};
const stdout_kind k_bendout = {"bendout", 0xE0, 3, 1, 2, 0, {" Pitch Bend Amount", " MIDI Channel"}};

struct t_stdout {
    t_object s_ob;              // header: the inlets hang here
    int16_t s_status;           // base status plus the channel nibble
    int16_t s_stored;           // data byte not given by the left inlet, 0..127
    t_midiportinfo *s_port;     // output port, or null; not owned
    int16_t s_fixed;            // the port was named: it does not follow the channel
    int16_t s_channel;          // 1 .. the output channels
    char s_enabled;             // 1 at creation
    char s_abbrev;              // abbreviation of the named port
    const stdout_kind *s_kind;  // the class's table; static
};

kro_int clip7(kro_int v) { return (v < 0 || v > 127) ? (v > 0 ? 127 : 0) : v; }

// The output port that carries the channel, or null.
t_midiportinfo *port_for_channel(kro_int channel) { return sysmidi_offsettoport((channel - 1) & ~15, 0); }

void stdout_setchannel(t_stdout *x, kro_int v)
{
    kro_int most = sysmidi_outchans();
    kro_int c = v <= 1 ? 1 : (v >= most ? most : v);
    x->s_channel = int16_t(c);
    x->s_status = int16_t(x->s_kind->status + ((c - 1) % 16));
    if (!x->s_fixed)
        x->s_port = port_for_channel(c);
}

void *stdout_int(t_stdout *x, kro_int v)
{
    if (!x->s_enabled)
        return nullptr;
    v = clip7(v - x->s_kind->subtract);
    t_midiportinfo *port = x->s_port ? x->s_port : port_for_channel(x->s_channel);
    if (!port)
        return nullptr;
    kro_int first = x->s_kind->order ? x->s_stored : v;
    kro_int second = x->s_kind->order ? v : x->s_stored;
    sysmidi_sendbytes(port, x->s_kind->count, x->s_status, first, second);
    return nullptr;
}

void *stdout_float(t_stdout *x, double f) { return stdout_int(x, kro_int(f)); }

void *stdout_in1(t_stdout *x, kro_int v)
{
    if (x->s_kind->inlets == 3)
        x->s_stored = int16_t(clip7(v));
    else
        stdout_setchannel(x, v);
    return nullptr;
}

void *stdout_in2(t_stdout *x, kro_int v)
{
    stdout_setchannel(x, v);
    return nullptr;
}

void *stdout_enable(t_stdout *x, kro_int on)
{
    x->s_enabled = on != 0;
    return nullptr;
}

void *stdout_port(t_stdout *x, t_symbol *s)
{
    int16_t abbrev = 0;
    if (sysmidi_findport(s, 0, &x->s_port, &abbrev)) {
        x->s_fixed = 1;
        x->s_abbrev = char(abbrev);
    }
    return nullptr;
}

void *stdout_anything(t_stdout *x, t_symbol *s, kro_int ac, t_atom *av) { return stdout_port(x, s); }

void *stdout_dblclick(t_stdout *x)
{
    t_midiportinfo *p = x->s_fixed ? x->s_port : nullptr;
    if (!sysmidi_outputdialog(gensym(x->s_kind->name), 0, &p))
        return nullptr;
    x->s_fixed = p != nullptr;
    x->s_port = p ? p : port_for_channel(x->s_channel);
    return nullptr;
}

void *stdout_portdeleted(t_stdout *x, t_midiportinfo *port)
{
    x->s_port = sysmidi_replacement(x->s_port, port, x->s_abbrev, 0);
    return nullptr;
}

void *stdout_assist(t_stdout *x, void *box, kro_int kind, kro_int index, char *text)
{
    static const char *const none[] = {""};
    const char *inlets[3] = {x->s_kind->assist[0], x->s_kind->assist[1], x->s_kind->assist[2]};
    if (!inlets[2])
        inlets[2] = "";
    midi_assist(reinterpret_cast<const char *const(&)[3]>(inlets), none, kind, index, text);
    if (kind == 1 && index >= x->s_kind->inlets)
        text[0] = 0;
    return nullptr;
}

void stdout_free(t_stdout *x) { sysmidi_removeoutput(&x->s_ob); }

t_messlist *s_stdout_classes[6];  // class variables, one per kind; main thread

template <const stdout_kind &K>
void stdout_class()
{
    c_new(gensym(K.name), as_method(stdout_free), sizeof(t_stdout), 0, 0);
    addint(as_method(stdout_int));
    addfloat(as_method(stdout_float));
    addinx(as_method(stdout_in1), 1);
    if (K.inlets == 3)
        addinx(as_method(stdout_in2), 2);
    addmess(as_method(stdout_enable), "enable", A_LONG, 0);
    addmess(as_method(stdout_port), "port", A_SYM, 0);
    addmess(as_method(stdout_anything), "anything", A_GIMME, 0);
    addmess(as_method(stdout_dblclick), "dblclick", A_CANT, 0);
    addmess(as_method(stdout_portdeleted), "outportdeleted", A_CANT, 0);
    addmess(as_method(stdinletinfo), "inletinfo", A_CANT, 0);
    addmess(as_method(stdout_assist), "assist", A_CANT, 0);
}

template <const stdout_kind &K, int I>
void *stdout_new(t_symbol *s, kro_int ac, t_atom *av)
{
    t_midiargs a;
    if (!getmidiargs(K.name, ac, av, 0, &a))
        return nullptr;
    sysmidi_openports();
    auto *x = static_cast<t_stdout *>(box_obj_new(&s_stdout_classes[I], as_method(stdout_class<K>)));
    if (!x)
        return nullptr;
    x->s_kind = &K;
    x->s_fixed = a.found;
    x->s_port = a.found ? sysmidi_idtoport(a.portid, 0) : nullptr;
    x->s_enabled = 1;
    if (K.inlets == 3)
        intin(x, 2);
    intin(x, 1);
    kro_int channel = a.value1;
    if (&K == &k_ctlout || &K == &k_polyout) {
        x->s_stored = int16_t(clip7((&K == &k_ctlout && a.count == 0) ? 1 : a.value1));
        channel = a.value2;
    }
    stdout_setchannel(x, channel);
    x->s_abbrev = char(a.abbrev);
    sysmidi_addoutput(&x->s_ob);
    return x;
}

}  // namespace

void *notein_new(t_symbol *s, kro_int ac, t_atom *av) { return stdin_new<k_notein, 0>(s, ac, av); }
void *ctlin_new(t_symbol *s, kro_int ac, t_atom *av) { return stdin_new<k_ctlin, 1>(s, ac, av); }
void *polyin_new(t_symbol *s, kro_int ac, t_atom *av) { return stdin_new<k_polyin, 2>(s, ac, av); }
void *pgmin_new(t_symbol *s, kro_int ac, t_atom *av) { return stdin_new<k_pgmin, 3>(s, ac, av); }
void *touchin_new(t_symbol *s, kro_int ac, t_atom *av) { return stdin_new<k_touchin, 4>(s, ac, av); }
void *bendin_new(t_symbol *s, kro_int ac, t_atom *av) { return stdin_new<k_bendin, 5>(s, ac, av); }
void *noteout_new(t_symbol *s, kro_int ac, t_atom *av) { return stdout_new<k_noteout, 0>(s, ac, av); }
void *ctlout_new(t_symbol *s, kro_int ac, t_atom *av) { return stdout_new<k_ctlout, 1>(s, ac, av); }
void *polyout_new(t_symbol *s, kro_int ac, t_atom *av) { return stdout_new<k_polyout, 2>(s, ac, av); }
void *pgmout_new(t_symbol *s, kro_int ac, t_atom *av) { return stdout_new<k_pgmout, 3>(s, ac, av); }
void *touchout_new(t_symbol *s, kro_int ac, t_atom *av) { return stdout_new<k_touchout, 4>(s, ac, av); }
void *bendout_new(t_symbol *s, kro_int ac, t_atom *av) { return stdout_new<k_bendout, 5>(s, ac, av); }
