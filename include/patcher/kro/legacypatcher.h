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

/* ==== Registration ========================================================== */

/* Adds the legacy box kinds ("button" ... "preset", variable atom lists
 * handled by jpatcher_newinstance) and the legacy window and cord messages of
 * this module to the patcher class c. Once, from jpatcher_initclass. */
void jpatcher_registerinternals(t_class *c);

/* ==== Boxes ================================================================= */

/*
 * Makes one legacy box of the kind s ("newex", "message", "user", ...) from
 * the legacy arguments (argv not owned). A class that is missing or whose
 * constructor fails gives a placeholder box at the legacy x, y (100 by 20).
 * Returns the new box (owned by the patcher), or null when nothing was made
 * ("user" without a class symbol; "preset" while "_preset" is bound).
 */
t_object *jpatcher_newinstance(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv);

/* ==== Cords ================================================================= */

/*
 * "connect" source outlet destination inlet [colour]: a box is a long (an
 * index into `boxes`, 0 the back-most, i.e. the newest box while a legacy
 * document is built) or an object (the box itself). A colour f >= 0 is an
 * entry of the box colour table (0 none); a negative f makes a hidden cord
 * without colour. Returns 0, or -1 (with "patcher: connect: invalid
 * arguments" for a wrong shape of arguments).
 */
kro_int jpatcher_connect(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv);
/*
 * "fasten": "connect" with the first four atoms, then the atoms after them,
 * cut to an even count, become the cord's "midpoints" (x, y, x, y...; each
 * read as a long). Returns connect's result.
 */
kro_int jpatcher_fasten(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv);
/*
 * Makes a cord from outlet of box1 to inlet of box2 (both boxes of p) and
 * makes it `newestline`. colour 1..16: entry of the box colour table (0
 * none); hidden non-zero: hidden on lock; reserved is ignored. Returns 0, or
 * -1 when such a cord exists already or the cord cannot be made. Not
 * recorded for undo.
 */
kro_int jpatcher_connectobj(t_jpatcher *p, t_object *box1, kro_int outlet, t_object *box2, kro_int inlet,
                            kro_int reserved, kro_int colour, kro_int hidden);

/* ==== Other legacy messages ================================================= */

/* "hidden" kind args...: sends the message named by argv[0] with the rest,
 * with `hidenext` set meanwhile. Nothing unless argv[0] is a symbol. */
void jpatcher_hidden(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv);
/* "window" word args...: "linecount" n, "setfont" name [size]; any other
 * word goes to the first view, or, while there is none, is kept in
 * `vismessages` to be replayed on the first view. */
void jpatcher_window(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv);
/* "objectname" name: the scripting name of the box bound to "g_kro_newest_box". */
void jpatcher_objectname(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv);
/* "getlinecount" -> `linecount`. */
kro_int jpatcher_getlinecount(t_jpatcher *p);
/* "background": the back-most box joins the background layer. */
void jpatcher_background(t_jpatcher *p);
/* "noclick": `newestbox`, when set, ignores clicks. */
void jpatcher_noclick(t_jpatcher *p);

/* ==== Pasting legacy text =================================================== */

/*
 * Evaluates the legacy text b (not owned, not changed) into the existing
 * patcher p, its "#" placeholders kept as they are. ownheader: b starts with
 * its own "#N vpatcher" and ends with "pop", which then yield p instead of a
 * new patcher. Returns 0.
 */
kro_int jpatcher_pastefrombinbuf(t_jpatcher *p, struct binbuf *b, kro_int ownheader);
/* Binds "#P" and "#PO" to p: the next "#N vpatcher" yields p. */
void jpatcher_preventwindow(t_jpatcher *p);
/* Unbinds "#PO". */
void jpatcher_unpreventwindow(t_jpatcher *p);
/* The `setfont` font number becomes -1 (no legacy font pending). */
void jpatcher_clearsetfont(t_jpatcher *p);
/* The font of a legacy box whose file gives the font number fontnum: without
 * a pending "window setfont" the name of that number, size untouched;
 * otherwise the setfont size (scaled by fontinfo_getsize) into *size (when
 * not null) and its font name, or for a setfont name without a number (0 or
 * -100) the name of fontnum (the setfont name when that is empty). Exported. */
void jpatcher_getboxfont(t_jpatcher *p, int16_t fontnum, double *size, t_symbol **name);
/* `linecount` = 0. */
void jpatcher_clearlinecount(t_jpatcher *p);

KRO_EXTERN_C_END

#endif /* KRO_LEGACYPATCHER_H */
