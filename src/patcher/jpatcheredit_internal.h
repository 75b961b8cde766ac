// jpatcheredit_internal.h - the calls of kro/jpatcheredit.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/jpatcheredit.h"

KRO_EXTERN_C_BEGIN

/* The box or cord of p that the atom names, or null: a symbol is a box id;
 * an object atom holds a box, a cord, a moniker dictionary, or the object
 * that a box of p holds (which names that box). */
t_object *jpatcher_boxfromatom(struct _jpatcher *p, const t_atom *a);
/* Sets the mark of every box the atoms name (marks already set stay). */
void jpatcher_box_marktemp(struct _jpatcher *p, kro_int ac, const t_atom *av);
/* Clears the marks of all boxes of p. */
void jpatcher_box_cleartemp(struct _jpatcher *p);
/* Sets the mark of every cord named by an object atom (a cord or a moniker). */
void jpatcher_patchline_marktemp(struct _jpatcher *p, kro_int ac, const t_atom *av);
/* Clears the marks of all cords of p. */
void jpatcher_patchline_cleartemp(struct _jpatcher *p);
void jbox_cleartemp(struct _jbox *b);
void jpatchline_cleartemp(struct _jpatchline *l);
/* Add 1 to *counter when the mark is set. */
void jbox_counttemp(struct _jbox *b, kro_int *counter);
void jpatchline_counttemp(struct _jpatchline *l, kro_int *counter);

/* "moveboxes" [rect name, dx, dy, boxes...]: each box moves by dx, dy in that
 * rect; in the patching rect a cord with midpoints from a moved box to any box
 * of the set moves its midpoints once. -1 with three atoms or fewer, else the
 * result of the last move. */
kro_int jpatcher_moveboxes(struct _jpatcher *p, t_symbol *s, kro_int ac, t_atom *av);
/* "sizeboxes" [rect name, dw, dh, boxes...]. -1 with fewer than four atoms, else 0. */
kro_int jpatcher_sizeboxes(struct _jpatcher *p, t_symbol *s, kro_int ac, t_atom *av);
/* "remove" [boxes...]: box notification "free", then the box is freed. -1 with
 * no atoms or while the message debugger steps through a message, else 0. */
kro_int jpatcher_remove(struct _jpatcher *p, t_symbol *s, kro_int ac, t_atom *av);
/* "bringtofront", "sendtoback", "bringforward", "sendbackward" [boxes...]:
 * each box gets that move; the set keeps its relative order. 0. */
kro_int jpatcher_bringtofront(struct _jpatcher *p, t_symbol *s, kro_int ac, t_atom *av);
kro_int jpatcher_sendtoback(struct _jpatcher *p, t_symbol *s, kro_int ac, t_atom *av);
kro_int jpatcher_bringforward(struct _jpatcher *p, t_symbol *s, kro_int ac, t_atom *av);
kro_int jpatcher_sendbackward(struct _jpatcher *p, t_symbol *s, kro_int ac, t_atom *av);
/* "includebg" / "excludebg" [boxes...]: into / out of the background layer. 0. */
kro_int jpatcher_includebg(struct _jpatcher *p, t_symbol *s, kro_int ac, t_atom *av);
kro_int jpatcher_excludebg(struct _jpatcher *p, t_symbol *s, kro_int ac, t_atom *av);

/* Adds dx, dy to the position (dw, dh to the size) of the rect named which
 * ("patching_rect" or "presentation_rect") and sets it -> the setter's result. */
kro_int jpatcher_movebox(struct _jpatcher *p, struct _jbox *b, t_symbol *which, double dx, double dy);
kro_int jpatcher_sizebox(struct _jpatcher *p, struct _jbox *b, t_symbol *which, double dw, double dh);
/* The box that holds obj (its "#B" link), or null. */
struct _jbox *jpatcher_getjboxfromobj(struct _jpatcher *p, t_object *obj);

/* The cords whose both ends (at least one end) are among the boxes the atoms
 * name, in cord-list order, as a new array of object atoms (*outv, caller
 * frees with sysmem_freeptr; null and *outc 0 when none). The boxes stay
 * marked. -1 when an out pointer is null, else 0. */
kro_int jpatcher_getfullyconnectedlines(struct _jpatcher *p, kro_int ac, const t_atom *av, kro_int *outc,
                                        t_atom **outv);
kro_int jpatcher_getsemiconnectedlines(struct _jpatcher *p, kro_int ac, const t_atom *av, kro_int *outc,
                                       t_atom **outv);
/* The cords with an end at b as {"patchline": {...}} dictionaries (*outv,
 * caller frees the array and the dictionaries); outputs 0 and null when none. */
void jpatcher_baglines(struct _jpatcher *p, struct _jbox *b, kro_int *outc, t_atom **outv);
/* Re-makes a cord from each dictionary ("newpatchline"). -1 when p, the
 * count or the atoms are missing, else 0. The dictionaries stay the caller's. */
kro_int jpatcher_restorelines(struct _jpatcher *p, kro_int ac, t_atom *av);

void jpatcher_applytoboxes(struct _jpatcher *p, t_jpatcher_applyfn fn, void *a, void *b, void *c);
void jpatcher_applytolines(struct _jpatcher *p, t_jpatcher_applyfn fn, void *a, void *b, void *c);

/* "scale" (code only) / "scalefonts": the factor, limited to 1..10, becomes
 * the patcher's box (font) scale; the rects (font sizes) of all boxes are
 * multiplied by its ratio to the scale before, so scaling is absolute. */
void jpatcher_scale(struct _jpatcher *p, double factor);
void jpatcher_scalefonts(struct _jpatcher *p, double factor);

KRO_EXTERN_C_END
