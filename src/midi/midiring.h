// midiring.h - the MIDI input ring and the MIDI input lists, as the rest of
// the MIDI room uses them (drivers write through sysmidi_enqbigpacket in
// kro/sysmidi.h; the kernel reads through kernel/midihooks.h).
#pragma once

#include "kernel/midihooks.h"

KRO_EXTERN_C_BEGIN

// Takes the oldest packet of the ring: 0 and the packet's port (not owned),
// bytes (the calling thread's copy, valid until its next call), time (ms)
// and byte count; -1 when the ring is empty or a writer holds it.
kro_int sysmidi_rcvpacket(t_midiport **port, unsigned char **bytes, double *time, kro_int *count);
// Non-zero when the ring holds a packet (a writer may be putting one in).
// Any thread.
kro_int sysmidi_pending(void);

// Lock and unlock the ring's mutex. Any thread.
void sysmidi_critical_enter(void);
void sysmidi_critical_exit(void);

KRO_EXTERN_C_END

// The poll's taking of a packet (kernel/midihooks.h): as sysmidi_rcvpacket,
// but a packet queued while a document's work handed output to a driver
// (MidiSendScope) is handed on here (sched_midipacket, at the time it
// carries), under that work's origin, and answered as a packet of no port and
// no byte count, which the poll hands on as nothing. Every pointer is set.
// The polling thread.
kro_int midiring_pollpacket(t_midiport **port, unsigned char **bytes, double *time, kro_int *count);

struct t_workorigin;

// Output handed to a driver on the calling thread for the life of the
// scope, sent by work of origin (null: no document's work): input the
// driver queues meanwhile on this thread, a loop inside the program, carries
// that origin into the ring. Input queued on other threads, or after the
// hand-over, carries none.
class MidiSendScope {
public:
    explicit MidiSendScope(const t_workorigin *origin);
    ~MidiSendScope();
    MidiSendScope(const MidiSendScope &) = delete;
    MidiSendScope &operator=(const MidiSendScope &) = delete;

private:
    const t_workorigin *saved_;
};

// Tests: appends a stamped packet to the ring as sysmidi_enqbigpacket does.
// 0; -1 when refused; -2 for a null port or bytes.
kro_int midihooks_putpacket(t_midiport *port, const unsigned char *bytes, kro_int count, double time);
// Tests: empties the ring. Any thread.
void midihooks_clear(void);
// Tests: makes sysmidi_usingdriver answer non-zero (1) or ask the MIDI
// system again (0).
void midihooks_setusingdriver(kro_int using_driver);

// Packets refused since the last midihooks_clear (no room, or too long). Any thread.
kro_int midiring_refused(void);
// The write position (tests).
kro_int midiring_writeposition(void);
// Tests: moves both positions (the packets between them are taken as written).
void midiring_setpositions(kro_int read, kro_int write);
// The test override of sysmidi_usingdriver (midihooks_setusingdriver).
kro_int midiring_forcedriver(void);

// Puts x at the head of the input list *list (made on first use). Main
// thread, inside the global timer region when the caller's class asks.
void midiring_link(t_linklist **list, t_object *x);
// Takes x out of *list. The list stays, even empty: a delivery may be
// walking it while an object it reached is freed.
void midiring_unlink(t_linklist **list, t_object *x);
