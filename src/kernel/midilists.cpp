// midilists.cpp - the MIDI input lists (kernel/midihooks.h): the MIDI input
// objects of each kind, which the scheduler's packet delivery hands values
// to. The MIDI room's objects join and leave them (midi/midiring.h).
//
// Threads: the lists change on the main thread; the polling thread walks them.
#include "kernel/midihooks.h"

#include "kro/linklist.h"
#include "kro/symbol.h"

t_linklist *g_midi_rtin = nullptr;
t_linklist *g_midi_midiin = nullptr;
t_linklist *g_midi_sysexin = nullptr;
t_linklist *g_midi_notein = nullptr;
t_linklist *g_midi_polyin = nullptr;
t_linklist *g_midi_ctlin = nullptr;
t_linklist *g_midi_pgmin = nullptr;
t_linklist *g_midi_touchin = nullptr;
t_linklist *g_midi_bendin = nullptr;

static t_symbol *sym_input1()
{
    static t_symbol *const s = gensym("input1");
    return s;
}

static t_symbol *sym_input2()
{
    static t_symbol *const s = gensym("input2");
    return s;
}

void midiin_iterate(t_linklist *list, t_midiport *port, unsigned char *bytes, kro_int count)
{
    if (list)
        linklist_methodall(list, sym_input1(), port, bytes, count);
}

void stdin_iterate1(t_linklist *list, t_midiport *port, kro_int value, kro_int channel)
{
    if (list)
        linklist_methodall(list, sym_input1(), port, value, channel);
}

void stdin_iterate2(t_linklist *list, t_midiport *port, kro_int value1, kro_int value2, kro_int channel)
{
    if (list)
        linklist_methodall(list, sym_input2(), port, value1, value2, channel);
}
