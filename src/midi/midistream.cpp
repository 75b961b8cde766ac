// midistream.cpp - the raw MIDI objects: midiin, sysexin and rtin hear the
// bytes of one input port (every packet but real-time bytes, system
// exclusive only, real-time bytes only) and send them one by one; midiout
// sends integers to one output port as single bytes.
//
// A raw input without a named port takes the port whose channel offset is
// 16 x its number argument. Raw inputs and midiout move to another port
// when theirs is deleted (its abbreviation's port, else the first).
//
// Threads: the inputs run in the scheduler's poll; all three link
// themselves into their list inside the global timer region.
#include "kro/classic.h"
#include "kro/critical.h"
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
// midiin, sysexin, rtin

struct rawin_kind {
    const char *name;     // class name
    t_linklist **list;    // its input list
    const char *outlet;   // help text of the outlet
};

const rawin_kind k_midiin = {"midiin", &g_midi_midiin, " Raw MIDI Messages"};
const rawin_kind k_sysexin = {"sysexin", &g_midi_sysexin, " System-Exclusive Messages"};
const rawin_kind k_rtin = {"rtin", &g_midi_rtin, " Incoming MIDI Clock Messages"};

struct t_rawin {
    t_object r_ob;             // header: one inlet
    t_outlet *r_out;           // the bytes
    char r_enabled;            // 1 at creation
    t_midiportinfo *r_port;    // heard port, or null (hears nothing); not owned
    int16_t r_value;           // the number argument (blocks of 16 channels)
    char r_abbrev;             // abbreviation of the named port
    int16_t r_byoffset;        // 1 when the port came from the number argument
    const rawin_kind *r_kind;  // the class's table; static
};

void *rawin_input1(t_rawin *x, t_midiportinfo *port, unsigned char *bytes, kro_int count)
{
    if (!x->r_enabled || !x->r_port || port != x->r_port)
        return nullptr;
    for (kro_int i = 0; i < count; i++)
        outlet_int(x->r_out, bytes[i]);
    return nullptr;
}

void *rawin_enable(t_rawin *x, kro_int on)
{
    x->r_enabled = on != 0;
    return nullptr;
}

void *rawin_port(t_rawin *x, t_symbol *s)
{
    int16_t abbrev = 0;
    if (sysmidi_findport(s, 1, &x->r_port, &abbrev)) {
        x->r_abbrev = char(abbrev);
        x->r_byoffset = 0;
    }
    return nullptr;
}

void *rawin_anything(t_rawin *x, t_symbol *s, kro_int ac, t_atom *av) { return rawin_port(x, s); }

void *rawin_dblclick(t_rawin *x)
{
    t_midiportinfo *p = x->r_port;
    if (sysmidi_inputdialog(gensym(x->r_kind->name), 1, &p) && p)
        x->r_port = p;
    return nullptr;
}

void *rawin_portdeleted(t_rawin *x, t_midiportinfo *port)
{
    x->r_port = sysmidi_replacement(x->r_port, port, x->r_abbrev, 1);
    return nullptr;
}

void *rawin_assist(t_rawin *x, void *box, kro_int kind, kro_int index, char *text)
{
    static const char *const inlets[] = {" port Message Sets MIDI Input Port/Device"};
    const char *const outlets[] = {x->r_kind->outlet};
    midi_assist(inlets, outlets, kind, index, text);
    return nullptr;
}

void rawin_free(t_rawin *x)
{
    critical_enter(nullptr);
    midiring_unlink(x->r_kind->list, &x->r_ob);
    critical_exit(nullptr);
}

t_messlist *s_rawin_classes[3];  // class variables; main thread

template <const rawin_kind &K>
void rawin_class()
{
    c_new(gensym(K.name), as_method(rawin_free), sizeof(t_rawin), 0, 0);
    addmess(as_method(rawin_enable), "enable", A_LONG, 0);
    addmess(as_method(rawin_port), "port", A_SYM, 0);
    addmess(as_method(rawin_anything), "anything", A_GIMME, 0);
    addmess(as_method(rawin_dblclick), "dblclick", A_CANT, 0);
    addmess(as_method(rawin_input1), "input1", A_CANT, 0);
    addmess(as_method(rawin_portdeleted), "inportdeleted", A_CANT, 0);
    addmess(as_method(rawin_assist), "assist", A_CANT, 0);
}

template <const rawin_kind &K, int I>
void *rawin_new(t_symbol *s, kro_int ac, t_atom *av)
{
    t_midiargs a;
    if (!getmidiargs(K.name, ac, av, 1, &a))
        return nullptr;
    sysmidi_openports();
    critical_enter(nullptr);
    auto *x = static_cast<t_rawin *>(box_obj_new(&s_rawin_classes[I], as_method(rawin_class<K>)));
    if (x) {
        x->r_kind = &K;
        x->r_byoffset = a.found ? 0 : 1;
        x->r_port = a.found ? sysmidi_idtoport(a.portid, 1) : sysmidi_offsettoport(16 * a.value1, 1);
        x->r_enabled = 1;
        x->r_value = int16_t(a.value1);
        x->r_out = intout(x);
        x->r_abbrev = char(a.abbrev);
        midiring_link(K.list, &x->r_ob);
    }
    critical_exit(nullptr);
    return x;
}

//==============================================================================
// midiout

struct t_midiout {
    t_object m_ob;            // header: one inlet
    t_midiportinfo *m_port;   // output port, or null; not owned
    int16_t m_enabled;        // 1 at creation
    int16_t m_abbrev;         // abbreviation of the named port
};

t_messlist *s_midiout_class = nullptr;  // class variable; main thread

void *midiout_int(t_midiout *x, kro_int n)
{
    if (x->m_enabled && x->m_port)
        sysmidi_sendbytes(x->m_port, 1, n, 0, 0);
    return nullptr;
}

void *midiout_float(t_midiout *x, double f) { return midiout_int(x, kro_int(f)); }

void *midiout_list(t_midiout *x, t_symbol *s, kro_int ac, t_atom *av)
{
    for (kro_int i = 0; i < ac; i++) {
        if (av[i].a_type == A_LONG)
            midiout_int(x, av[i].a_w.w_long);
    }
    return nullptr;
}

void *midiout_enable(t_midiout *x, kro_int on)
{
    x->m_enabled = on != 0;
    return nullptr;
}

void *midiout_port(t_midiout *x, t_symbol *s)
{
    sysmidi_findport(s, 0, &x->m_port, &x->m_abbrev);
    return nullptr;
}

void *midiout_anything(t_midiout *x, t_symbol *s, kro_int ac, t_atom *av) { return midiout_port(x, s); }

void *midiout_info(t_midiout *x)
{
    if (sysmidi_hasdriver())
        sysmidi_listinfo();
    return nullptr;
}

void *midiout_dblclick(t_midiout *x)
{
    t_midiportinfo *p = x->m_port;
    if (sysmidi_outputdialog(gensym("midiout"), 1, &p) && p)
        x->m_port = p;
    return nullptr;
}

void *midiout_portdeleted(t_midiout *x, t_midiportinfo *port)
{
    x->m_port = sysmidi_replacement(x->m_port, port, x->m_abbrev, 0);
    return nullptr;
}

void *midiout_assist(t_midiout *x, void *box, kro_int kind, kro_int index, char *text)
{
    static const char *const inlets[] = {" Raw MIDI Messages"};
    static const char *const outlets[] = {""};
    midi_assist(inlets, outlets, kind, index, text);
    return nullptr;
}

void midiout_free(t_midiout *x) { sysmidi_removeoutput(&x->m_ob); }

void midiout_class()
{
    c_new(gensym("midiout"), as_method(midiout_free), sizeof(t_midiout), 0, 0);
    addint(as_method(midiout_int));
    addfloat(as_method(midiout_float));
    addmess(as_method(midiout_list), "list", A_GIMME, 0);
    addmess(as_method(midiout_enable), "enable", A_LONG, 0);
    addmess(as_method(midiout_port), "port", A_SYM, 0);
    addmess(as_method(midiout_anything), "anything", A_GIMME, 0);
    addmess(as_method(midiout_info), "info", 0);
    addmess(as_method(midiout_dblclick), "dblclick", A_CANT, 0);
    addmess(as_method(midiout_portdeleted), "outportdeleted", A_CANT, 0);
    addmess(as_method(midiout_assist), "assist", A_CANT, 0);
}

}  // namespace

void *midiin_new(t_symbol *s, kro_int ac, t_atom *av) { return rawin_new<k_midiin, 0>(s, ac, av); }
void *sysexin_new(t_symbol *s, kro_int ac, t_atom *av) { return rawin_new<k_sysexin, 1>(s, ac, av); }
void *rtin_new(t_symbol *s, kro_int ac, t_atom *av) { return rawin_new<k_rtin, 2>(s, ac, av); }

void *midiout_new(t_symbol *s, kro_int ac, t_atom *av)
{
    t_midiargs a;
    if (!getmidiargs("midiout", ac, av, 0, &a))
        return nullptr;
    sysmidi_openports();
    auto *x = static_cast<t_midiout *>(box_obj_new(&s_midiout_class, as_method(midiout_class)));
    if (!x)
        return nullptr;
    x->m_port = a.portid ? sysmidi_idtoport(a.portid, 0) : sysmidi_offsettoport(0, 0);
    x->m_enabled = 1;
    x->m_abbrev = a.abbrev;
    sysmidi_addoutput(&x->m_ob);
    return x;
}
