/*
 * legacypatcher.h - patchers rebuilt from legacy message text: the "#P"
 * messages that make boxes ("newex", "message", "user", ...), join them with
 * cords ("connect", "fasten"), set window properties ("window"), hide the
 * next box or cord ("hidden"), name or tag the newest box ("objectname",
 * "background", "noclick"), and the pasting of legacy text into an existing
 * patcher.
 *
 * Invariants: while a legacy patcher is under construction (from its legacy
 * constructor to its "pop") it is bound to "#P" and every new box lands at
 * index 0 of its `boxes`, so box indices in "connect" count from the newest
 * box; "hidden" gives `hidenext` its earlier value back after the message it
 * wraps. The bindings of "#P", "#PO" and "patcher" are process-wide: one
 * document is evaluated at a time. Everything here runs on the main thread.
 */
#ifndef KRO_LEGACYPATCHER_H
#define KRO_LEGACYPATCHER_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"
#include "kro/jpatcher.h"

KRO_EXTERN_C_BEGIN

struct binbuf;

/* ==== Pasting legacy text =================================================== */

/* The font of a legacy box whose file gives the font number fontnum: without
 * a pending "window setfont" the name of that number, size untouched;
 * otherwise the setfont size (scaled by fontinfo_getsize) into *size (when
 * not null) and its font name, or for a setfont name without a number (0 or
 * -100) the name of fontnum (the setfont name when that is empty). Exported. */
void jpatcher_getboxfont(t_jpatcher *p, int16_t fontnum, double *size, t_symbol **name);

KRO_EXTERN_C_END

#endif /* KRO_LEGACYPATCHER_H */
