/*
 * sysmidi.h - the MIDI system as drivers and MIDI objects see it: the port
 * record, the fields every driver object begins with, and the calls offered
 * to driver plug-ins.
 *
 * A driver is an object of a class its plug-in file ("<name>.qzo" in the
 * folder "mididrivers") defines. The system makes it by the file's name
 * while "#SM_DI" is bound to the MIDI system object, asks "mididriverinfo"
 * (the driver sets md_accept to stay), "setup" (driver, MIDI system), then
 * reads its settings file, and later sends "openports" once, "portenable"
 * (driver, port, previous value), "saveprefs" (driver, symbol, text) and
 * "stop". Output goes through md_send, from the main thread or the timer
 * thread; input comes back through sysmidi_enqbigpacket from any thread.
 *
 * Ports are numbered across the system: a port with channel offset k
 * carries the system channels k+1 .. k+16.
 *
 * Threads: the port lists change on the main thread only; lookups may run
 * on the scheduler's thread; sysmidi_enqbigpacket runs on any thread.
 */
#ifndef KRO_SYSMIDI_H
#define KRO_SYSMIDI_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/sched.h"

KRO_EXTERN_C_BEGIN

struct _mididriver;

/* Port flags of sysmidi_createport. */
#define MIDIPORT_ENABLED 1  /* the port starts switched on */
#define MIDIPORT_DYNAMIC 2  /* made by message: its settings lines ask for it again */
#define MIDIPORT_SAVED 4    /* its settings go into its driver's settings file */

/* t_midiportinfo, one MIDI port: kro/sched.h (the scheduler delivers its packets). */

/* Called for every output byte group: (driver, port, count 1..3, b1, b2, b3). */
typedef void (*t_midisendfn)(struct _mididriver *driver, t_midiportinfo *port, kro_int count, kro_int b1,
                             kro_int b2, kro_int b3);

/* The fields every driver object begins with; the driver's own follow. */
typedef struct _mididriver {
    t_object md_ob;        /* header */
    t_symbol *md_name;     /* names the settings file; matched without case by port messages */
    char md_accept;        /* set in "mididriverinfo" to stay loaded */
    t_midisendfn md_send;  /* output */
} t_mididriver;

/* ==== Offered to drivers (exported) ======================================= */

/* A new port: name, driver, refcon and id given; flags as MIDIPORT_*;
 * appended to the input list when input is non-zero, else to the output
 * list. Owned by the MIDI system. Main thread. Null without the system. */
t_midiportinfo *sysmidi_createport(kro_int id, kro_word refcon, t_symbol *name, t_mididriver *driver, int16_t input,
                                   kro_int flags);
/* Removes and frees every port of the list marked p_delete, telling the
 * patchers first. Main thread. */
void sysmidi_deletemarked(int16_t input);
/* Writes one input packet (bytes copied) into the input ring; with stamp
 * non-zero the reader stamps it when it takes it. 0, or -1 when refused
 * (no room, or too long for one packet: at most 256 bytes). Any thread. */
kro_int sysmidi_enqbigpacket(t_midiportinfo *port, const unsigned char *bytes, double time, kro_int count,
                             int16_t stamp);
/* Port lookups: by id, by position (null when none), the name at a
 * position, the first port whose first driver word equals value. */
t_midiportinfo *sysmidi_idtoport(kro_int id, int16_t input);
t_symbol *sysmidi_indextoname(kro_int index, int16_t input);
t_midiportinfo *sysmidi_data1toport(kro_word value, int16_t input);
/* Calls fn(port, arg) for every port of the list, in order. */
void sysmidi_iterate(method fn, void *arg, int16_t input);
/* Ports in the lists (1 without the MIDI system). */
int16_t sysmidi_numinports(void);
int16_t sysmidi_numoutports(void);
/* A new port id (the first is 1). */
kro_int sysmidi_uniqueid(void);

KRO_EXTERN_C_END

#endif
