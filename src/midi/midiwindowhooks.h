/*
 * midiwindowhooks.h - the windows of the MIDI system: the MIDI setup window
 * and the port chooser menu.
 *
 * Provided by the inspector and the shell through kro_midiwindowhooks; see
 * kernel/upcall.h for how the table is filled. Empty, no window is shown and
 * the chooser answers 0.
 */
#ifndef KRO_MIDI_MIDIWINDOWHOOKS_H
#define KRO_MIDI_MIDIWINDOWHOOKS_H

#include "kernel/upcall.h"
#include "kro/object.h"

struct t_midiwindowhooks {
    void (*midisetup_show)(void);       /* opens the MIDI setup window */
    void (*midisetup_invalidate)(void); /* the window shows the ports again */
    /* A pop-up menu of the items with the one at checked marked: the chosen
     * index, or -1 when cancelled or without a display. */
    kro_int (*sysmidi_popupchoose)(const char *const *items, kro_int count, kro_int checked);
};

extern t_midiwindowhooks kro_midiwindowhooks;

#endif
