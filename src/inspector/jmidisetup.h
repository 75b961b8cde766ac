// jmidisetup.h - the MIDI setup window: the singleton "midisetup" that owns a
// locked patcher titled "MIDI Setup" holding one table box "deviceviewer",
// one row ("devdisplay") per MIDI port, inputs first. Every change goes
// straight into the port's record in the MIDI system. Main thread only.
#pragma once

#include "kro/jdataview.h"
#include "kro/kro_types.h"
#include "kro/sysmidi.h"

KRO_EXTERN_C_BEGIN

// Makes the classes on first use and the window when it does not exist, then
// brings it to the front. The MIDI system's setup operation calls it.
void midisetup_show(void);
// Redraws the table when the window exists; nothing otherwise. The MIDI
// system calls it after it changed its ports' settings.
void midisetup_invalidate(void);
// A row for the port in viewer (a "deviceviewer" box) or, with none, in the
// viewer made last; nothing when there is no viewer.
void deviceviewer_addinputdevice(t_midiportinfo *port, t_object *viewer);
void deviceviewer_addoutputdevice(t_midiportinfo *port, t_object *viewer);
// Deletes a row (a "devdisplay" of viewer) from the table and the viewer's
// rows and frees it.
void deviceviewer_notify_freed(t_object *viewer, t_object *row);

KRO_EXTERN_C_END

// The window's patcher, or null when the window is closed.
t_object *midisetup_patcher(void);
// The table of the viewer made last, or null.
t_jdataview *midisetup_dataview(void);
// The remembered window rectangle (x, y, width, height): where the window
// opens next; the view's rectangle whenever the window closes.
void midisetup_getrect(double rect[4]);
