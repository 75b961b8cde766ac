// midiwindowhooks.cpp - the MIDI windows' table, empty until filled.
#include "midi/midiwindowhooks.h"

t_midiwindowhooks kro_midiwindowhooks = {};
