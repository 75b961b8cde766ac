// midiinstall.cpp - fills the kernel's table of the MIDI system
// (kernel/midihooks.h) with this room's start, stop, port list and ring.
#include "midi/midiinstall.h"

#include "midi/midiring.h"
#include "midi/sysmidi.h"

static const t_midihooks s_midi = {
    .sysmidi_init = sysmidi_init,
    .sysmidi_stop = sysmidi_stop,
    .sysmidi_listinfo = sysmidi_listinfo,
    .sysmidi_usingdriver = sysmidi_usingdriver,
    .sysmidi_pending = sysmidi_pending,
    .sysmidi_rcvpacket = midiring_pollpacket,
};

void midi_install_hooks(void) { kro_hooks_install(kro_midihooks, &s_midi); }
