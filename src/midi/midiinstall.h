// midiinstall.h - what the MIDI room provides to the kernel at start-up: the
// MIDI system's services the scheduler and the "kro" object call
// (kernel/midihooks.h).
#pragma once

#include "kernel/midihooks.h"

// Fills kro_midihooks. Main thread, before the kernel starts (app/uphooks.h
// runs it); safe to call twice.
void midi_install_hooks(void);
