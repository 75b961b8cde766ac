/*
 * portmenu.h - the pop-up menu of MIDI ports (portmenu.cpp). The MIDI room
 * reaches it through its up-call (midi/midiwindowhooks.h), so the rooms without a
 * display link without it.
 */
#ifndef KRO_SHELL_PORTMENU_H
#define KRO_SHELL_PORTMENU_H

#include "kro/kro_types.h"

/* Pops up one item per text of items (count of them, not owned) with the
 * item at checked marked, under the mouse; answers the chosen index, or -1
 * when the menu was cancelled or there is no display. Main thread only. */
kro_int sysmidi_popupchoose(const char *const *items, kro_int count, kro_int checked);

#endif
