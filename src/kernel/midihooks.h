// midihooks.h - the least forms of the MIDI system that the scheduler
// calls: the port record, the MIDI input lists, the input ring that drivers
// fill and the poll empties, and the calls that hand values to the MIDI
// input objects.
//
// The ring is a fixed array of packet slots under one mutex: writers (driver
// threads, tests) wait for it, the reader (the scheduler poll) only tries it,
// so a poll never waits for a driver. A packet taken from the ring is copied
// into the reading thread's own buffer, so its bytes stay valid until that
// thread takes the next packet, whatever the writers do meanwhile.
#pragma once

#include "kro/kro_types.h"

// Longest packet the ring holds, in bytes (drivers split longer system-exclusive data).
#define MIDI_PACKET_MAX 256
// Packets the ring holds at once.
#define MIDI_RING_SIZE 512

KRO_EXTERN_C_BEGIN

typedef struct _linklist t_linklist;

// A MIDI input port: the fields that the scheduler's packet hand-off reads and
// writes (the MIDI system keeps the rest of its port state elsewhere). Written
// by the polling thread only.
typedef struct midiport {
    int16_t p_chanoffset;   // added to the status byte's channel: 0, 16, 32 ... for ports a, b, c ...
    kro_int p_runtype;      // running message type, 0 .. 7 (status >> 4 & 7)
    kro_int p_runchan;      // running channel from 0, channel offset included
    kro_int p_sysexmode;    // 1 while system-exclusive bytes are being handed on
    int16_t p_packetlen;    // bytes of the packet being handed on
    unsigned char *p_packet;  // the packet being handed on; not owned, valid during the hand-off
} t_midiport;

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

// Starts the MIDI system (the input ring). Main thread, once at start-up.
void sysmidi_init(void);
// Stops the MIDI system at shutdown: empties the ring.
void sysmidi_stop(void);
// Posts the MIDI ports (none until the MIDI system has drivers). Main thread.
void sysmidi_listinfo(void);
// Opens the MIDI setup window (nothing until the shell provides it). Main thread.
void sysmidi_setup(void);
// Non-zero when a MIDI driver is in use. Any thread.
kro_int sysmidi_usingdriver(void);
// Takes the oldest packet of the ring: 0 and the packet's port (not owned),
// bytes (the calling thread's copy, valid until its next call), time (ms)
// and byte count; -1 when the ring is empty or a writer holds it.
kro_int sysmidi_rcvpacket(t_midiport **port, unsigned char **bytes, double *time, kro_int *count);

// Sends "input1" (port, bytes, count) to every object of a raw input list.
// A null list sends nothing.
void midiin_iterate(t_linklist *list, t_midiport *port, unsigned char *bytes, kro_int count);
// Sends "input1" (port, value, channel) to every object of a channel-message list.
void stdin_iterate1(t_linklist *list, t_midiport *port, kro_int value, kro_int channel);
// Sends "input2" (port, value1, value2, channel) to every object of a channel-message list.
void stdin_iterate2(t_linklist *list, t_midiport *port, kro_int value1, kro_int value2, kro_int channel);

KRO_EXTERN_C_END

// Appends a packet to the ring (bytes copied). 0; -1 when the ring is full
// or count is not 1 .. MIDI_PACKET_MAX; -2 for a null port or bytes. Driver
// threads and tests; waits for the ring's mutex.
kro_int midihooks_putpacket(t_midiport *port, const unsigned char *bytes, kro_int count, double time);
// Empties the ring. Any thread.
void midihooks_clear(void);
// Whether a driver is in use (what sysmidi_usingdriver answers). Drivers and tests.
void midihooks_setusingdriver(kro_int using_driver);
