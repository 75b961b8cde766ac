/*
 * keyhooks.h - the keyboard state and the event clock, as the built-in
 * objects read them (the loader's bang is skipped while Ctrl+Shift are held;
 * the random tables are seeded from the event clock).
 *
 * Provided by the shell through kro_keyhooks; see kernel/upcall.h for how the
 * table is filled. Empty, no key is held and the clock reads 0.
 */
#ifndef KRO_OBJECTS_KEYHOOKS_H
#define KRO_OBJECTS_KEYHOOKS_H

#include "kernel/upcall.h"
#include "kro/object.h"

struct t_keyhooks {
    kro_int (*CmdKeyDown)(void);      /* the key's modifier bit while held, else 0 */
    kro_int (*ShiftKeyDown)(void);    /* the same for shift */
    kro_int (*UniqueTickCount)(void); /* sixtieths of a second, increasing from call to call */
};

extern t_keyhooks kro_keyhooks;

#endif
