// legacypatcher_internal.h - the calls of kro/legacypatcher.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/legacypatcher.h"

KRO_EXTERN_C_BEGIN

/* Adds the legacy box kinds ("button" ... "preset", variable atom lists
 * handled by jpatcher_newinstance) and the legacy window and cord messages of
 * this module to the patcher class c. Once, from jpatcher_initclass. */
void jpatcher_registerinternals(t_class *c);

/*
 * Makes one legacy box of the kind s ("newex", "message", "user", ...) from
 * the legacy arguments (argv not owned). A class that is missing or whose
 * constructor fails gives a placeholder box at the legacy x, y (100 by 20).
 * Returns the new box (owned by the patcher), or null when nothing was made
 * ("user" without a class symbol; "preset" while "_preset" is bound).
 */
t_object *jpatcher_newinstance(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv);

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

/* `linecount` = 0. */
void jpatcher_clearlinecount(t_jpatcher *p);

KRO_EXTERN_C_END
