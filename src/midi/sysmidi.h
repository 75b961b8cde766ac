// sysmidi.h - the MIDI system inside the program: the one "sysmidi" object
// (bound to "#SM"), its drivers and port lists, and the calls the MIDI
// objects, the settings files and the setup window use. What drivers see is
// in kro/sysmidi.h.
//
// Threads: the lists change on the main thread; lookups run on the main
// thread or the scheduler's; sysmidi_sendbytes runs where the sender runs.
#pragma once

#include "kernel/midihooks.h"
#include "kro/linklist.h"
#include "kro/sysmidi.h"

KRO_EXTERN_C_BEGIN

// The MIDI system object.
typedef struct _sysmidi {
    t_object s_ob;               // header
    int16_t s_inchans;           // 16 x input ports once the drivers are set up (16 at creation)
    int16_t s_outchans;          // 16 x output ports
    kro_int s_ringsize;          // requested size of the input ring
    kro_int s_ringstate[6];      // reserved: the ring lives in midiring.cpp
    t_linklist *s_drivers;       // driver objects in load order; owned
    t_linklist *s_inports;       // t_midiportinfo, creation order; the list owns the records
    t_linklist *s_outports;      // the same for outputs
    t_object *s_setupwind;       // legacy setup window: cleared, never set
    t_object *s_changeq;         // change notifier (does nothing); owned
    int16_t s_portsopened;       // "openports" was sent
    kro_int s_reserved;          // 0
    int16_t s_supportpath;       // folder made by the support-copy hook (0)
} t_sysmidi;

// Builds the MIDI system and loads the drivers. Main thread, once at start-up.
void sysmidi_init(void);
// Writes every driver's settings file, then sends "stop" to the drivers.
void sysmidi_stop(void);
// Posts the MIDI ports. Main thread.
void sysmidi_listinfo(void);
// Opens the MIDI setup window. Main thread.
void sysmidi_setup(void);
// Non-zero when a MIDI driver is in use. Any thread.
kro_int sysmidi_usingdriver(void);

// The MIDI system object, or null before start-up.
t_object *sysmidi_getinstance(void);
// Non-zero when the system exists and a driver is loaded.
kro_int sysmidi_hasdriver(void);
// Sends "openports" to every driver, once per run.
void sysmidi_openports(void);
// Hands output to the port's driver. Values pass unchanged. Input the driver
// queues on this thread meanwhile (its own loop) is handed on later as the
// sender's work (midiring.h, MidiSendScope).
void sysmidi_sendbytes(t_midiportinfo *port, int16_t count, kro_int b1, kro_int b2, kro_int b3);

// Lookups used by the MIDI objects.
kro_int sysmidi_parseport(t_symbol *s, int16_t input, int16_t *abbrev, int16_t *found);
kro_int sysmidi_idtooffset(kro_int id, int16_t input);
t_midiportinfo *sysmidi_offsettoport(kro_int offset, int16_t input);
t_midiportinfo *sysmidi_abbrevtoport(int16_t abbrev, int16_t input);
kro_int sysmidi_abbrevtoid(int16_t abbrev, int16_t input);
t_midiportinfo *sysmidi_indextoport(kro_int index, int16_t input);
kro_int sysmidi_porttoindex(t_midiportinfo *port, int16_t input);
int16_t sysmidi_inchans(void);
int16_t sysmidi_outchans(void);

// The port popup of a MIDI object's double-click: *port set to the choice
// (null: "All Devices by Channel", offered unless flags bit 0). 1 when a
// choice was made. Main thread.
kro_int sysmidi_inputdialog(t_symbol *classname, int16_t flags, t_midiportinfo **port);
kro_int sysmidi_outputdialog(t_symbol *classname, int16_t flags, t_midiportinfo **port);

// Settings files (midiprefs.cpp).
void sysmidi_driverprefname(t_mididriver *driver, char *name);
void sysmidi_restoreprefs(t_sysmidi *x, t_mididriver *driver);
void sysmidi_savedriverprefs(t_mididriver *driver, t_sysmidi *x);
void sysmidi_saveprefs(t_sysmidi *x);

KRO_EXTERN_C_END

// The port a MIDI object's "port" message names: false when the name
// resolves to no port; else *port and its *abbrev.
bool sysmidi_findport(t_symbol *s, int16_t input, t_midiportinfo **port, int16_t *abbrev);
// The port a MIDI object takes when deleted is gone: current when it is
// another; else the first port with the object's letter, else the first port.
t_midiportinfo *sysmidi_replacement(t_midiportinfo *current, t_midiportinfo *deleted, int16_t abbrev, int16_t input);

// A port's settings that its driver's settings file holds.
struct t_portsettings {
    int16_t abbrev;     // letter
    int16_t chanoffset; // channel offset
    char enabled;       // enabled byte
};

// Brackets a change of the fields (PORT_...) of a port's settings by message
// (midiprefs.cpp). A change made by a document's automatic work
// (kernel/workorigin.h) holds for the session only: the settings file keeps
// the user's value, the one before the first such change, unless the port's
// value was changed again since (by a message of the user's, or in the setup
// window). Any thread the setting messages run on.
enum { PORT_ABBREV = 1, PORT_CHANOFFSET = 2, PORT_ENABLED = 4 };
class PortChange {
public:
    PortChange(t_midiportinfo *port, int fields);
    ~PortChange();
    PortChange(const PortChange &) = delete;
    PortChange &operator=(const PortChange &) = delete;

private:
    t_midiportinfo *port_;    // the port changed, or null
    t_portsettings before_;   // its settings before the change
    int fields_;              // the fields the message sets
};

// A port made by a document's automatic work: its settings are not saved.
// Main thread.
void sysmidi_portbydocument(t_midiportinfo *port);
// A port about to be deleted by message: when a document's automatic work
// deletes a saved port of the user's, its driver's file keeps the port's
// lines (while no saved port of its name is there again); when the user
// deletes a port, such lines kept for its name are dropped. Main thread.
void sysmidi_portdeleting(t_midiportinfo *port, int16_t input);
// A port about to be freed: what is kept for it is dropped (null: every
// port's, and the deleted ports' lines). Main thread.
void sysmidi_forgetport(t_midiportinfo *port);

// The port list of one direction (null without the system).
t_linklist *sysmidi_portlist(int16_t input);

// The objects that use output ports (they answer "outportdeleted"); the
// inputs are reached through the input lists. Main thread.
void sysmidi_addoutput(t_object *x);
void sysmidi_removeoutput(t_object *x);

// Chooses the port popup's item: given the item texts and the position of
// the checked one, the chosen position (from 0) or -1 for cancel. The
// default pops a menu at the mouse; tests install their own (null: the
// default back).
typedef kro_int (*t_sysmidi_menuchooser)(const char *const *items, kro_int count, kro_int checked);
void sysmidi_setmenuchooser(t_sysmidi_menuchooser chooser);

// Tests: frees the MIDI system, its drivers and ports, so that
// sysmidi_init can run again; the input ring is emptied.
void sysmidi_reset_fortests(void);
// Tests: the folder drivers are loaded from instead of "mididrivers" (null:
// the normal search).
void sysmidi_setdriverfolder_fortests(const char *folder);
