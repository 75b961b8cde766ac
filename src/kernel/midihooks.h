// midihooks.h - what the kernel calls of the MIDI system (src/midi/): the
// start and stop, the listing of the ports and the input ring that drivers
// fill and the poll empties, through kro_midihooks; and the MIDI input lists
// with the calls that hand values to the MIDI input objects, which the kernel
// keeps beside its packet delivery (sched_midipacket; kernel/midilists.cpp).
//
// A packet taken from the ring is copied into the reading thread's own
// buffer, so its bytes stay valid until that thread takes the next packet,
// whatever the writers do meanwhile.
#pragma once

#include "kernel/upcall.h"
#include "kro/kro_types.h"
#include "kro/sched.h"

// Longest packet the ring holds, in bytes (drivers split longer system-exclusive data).
#define MIDI_PACKET_MAX 256

KRO_EXTERN_C_BEGIN

typedef struct _linklist t_linklist;

// A MIDI port as the packet delivery sees it (the parser state at its end).
typedef t_midiportinfo t_midiport;

// The MIDI input lists: each a list (reference flag) of the MIDI input objects
// of one kind, null until such an object exists. Main thread writes, the
// polling thread reads.
extern t_linklist *g_midi_rtin;     // real-time bytes ("input1": port, bytes, count)
extern t_linklist *g_midi_midiin;   // raw packets ("input1": port, bytes, count)
extern t_linklist *g_midi_sysexin;  // system exclusive ("input1": port, bytes, count)
extern t_linklist *g_midi_notein;   // note on and off ("input2": port, pitch, velocity, channel)
extern t_linklist *g_midi_polyin;   // polyphonic pressure ("input2")
extern t_linklist *g_midi_ctlin;    // control change ("input2": port, number, value, channel)
extern t_linklist *g_midi_pgmin;    // program change ("input1": port, value, channel)
extern t_linklist *g_midi_touchin;  // channel pressure ("input1")
extern t_linklist *g_midi_bendin;   // pitch bend ("input1": port, high byte, channel)

// Sends "input1" (port, bytes, count) to every object of a raw input list.
// A null list sends nothing.
void midiin_iterate(t_linklist *list, t_midiport *port, unsigned char *bytes, kro_int count);
// Sends "input1" (port, value, channel) to every object of a channel-message list.
void stdin_iterate1(t_linklist *list, t_midiport *port, kro_int value, kro_int channel);
// Sends "input2" (port, value1, value2, channel) to every object of a channel-message list.
void stdin_iterate2(t_linklist *list, t_midiport *port, kro_int value1, kro_int value2, kro_int channel);

KRO_EXTERN_C_END

// The MIDI system's services (declared in midi/sysmidi.h and midi/midiring.h),
// filled by app/uphooks.cpp; see upcall.h. Until then there is no MIDI
// system: no driver in use, the ring empty, nothing to start, stop or list.
struct t_midihooks {
    // Builds the MIDI system and loads the drivers. Main thread, once at start-up.
    void (*sysmidi_init)(void);
    // Writes every driver's settings file, then sends "stop" to the drivers.
    void (*sysmidi_stop)(void);
    // Posts the MIDI ports. Main thread.
    void (*sysmidi_listinfo)(void);
    // Non-zero when a MIDI driver is in use. Any thread.
    kro_int (*sysmidi_usingdriver)(void);
    // Non-zero when the ring holds a packet. Any thread.
    kro_int (*sysmidi_pending)(void);
    // Takes the oldest packet of the ring: 0 and the packet's port, bytes,
    // time (ms) and byte count; -1 when the ring is empty or a writer holds
    // it (callers use kro_upcall_or(-1, ...)).
    kro_int (*sysmidi_rcvpacket)(t_midiport **port, unsigned char **bytes, double *time, kro_int *count);
};

extern t_midihooks kro_midihooks;
