// tcin.cpp - the name "tcin": its arguments are parsed like those of the
// other MIDI inputs (so a bad one is reported), but no time code is read
// and no object is made.
#include "midi/midiargs.h"
#include "objects/creators.h"

void *tcin_new(t_symbol *s, kro_int ac, t_atom *av)
{
    t_midiargs a;
    getmidiargs("tcin", ac, av, 1, &a);
    return nullptr;
}
