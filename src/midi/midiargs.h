// midiargs.h - what the MIDI box classes share: the parsing of their
// creation arguments (an optional port, then up to two numbers) and their
// help texts.
#pragma once

#include <cstdio>

#include "kro/kro_types.h"

// The resolved creation arguments of a MIDI object.
struct t_midiargs {
    kro_int portid;  // the port's id (0: none named)
    kro_int value1;  // first number (0 when absent)
    kro_int value2;  // second number (0 when absent)
    kro_int count;   // atoms after the port argument
    int16_t abbrev;  // abbreviation of the named port
    int16_t found;   // 1 when the port argument named a port
};

// Parses the atoms of a MIDI object of class name for the input (non-zero)
// or output port list. false, after "<name>: bad argument", when a number
// is not an integer. Main thread.
bool getmidiargs(const char *name, kro_int ac, const t_atom *av, int16_t input, t_midiargs *out);

// The bound object of "#B" (the box being made), for creation errors.
t_object *midiargs_box(void);

constexpr int k_midi_assist_size = 256;  // bytes of the caller's help-text buffer

// Writes the help text of inlet (kind 1) or outlet index from the tables.
template <size_t NI, size_t NO>
void midi_assist(const char *const (&inlets)[NI], const char *const (&outlets)[NO], kro_int kind, kro_int index,
                 char *text)
{
    const char *found = "";
    if (kind == 1 && index >= 0 && size_t(index) < NI)
        found = inlets[index];
    else if (kind != 1 && index >= 0 && size_t(index) < NO)
        found = outlets[index];
    std::snprintf(text, k_midi_assist_size, "%s", found);
}
