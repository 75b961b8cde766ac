// jpatchline_internal.h - what the patcher library's own files and tests see
// of the cord class beyond its public header. Main thread only.
#pragma once

#include "kro/jpatchline.h"

// The class record of "jpatchline", or null before jpatchline_initclass.
t_class *jpatchline_class(void);
// Adds "lineup", "cleanup" and "movementcost" (jpatchlinelineup.cpp).
void jpatchline_lineup_addmethods(t_class *c);

// Takes out the connections of every cord of p with an end at box, the
// cords staying: a box whose object, and with it the object's inlets and
// outlets, goes before the box tells its patcher that it goes calls this
// first, while every port is still there to be disconnected.
void jpatchline_unplugat(t_jpatcher *p, t_jbox *box);

// The outlets of the cords made in p between the two calls are sorted once,
// at the last release (calls nest); a legacy patcher being built holds its
// sorts until jpatchline_sortimported, when it is popped.
void jpatchline_holdsorts(t_jpatcher *p);
void jpatchline_releasesorts(t_jpatcher *p);
void jpatchline_sortimported(t_jpatcher *p);
// p is freed: its held sorts go.
void jpatchline_forgetsorts(t_jpatcher *p);
// box leaves its patcher: the inlets and outlets listed for it while sorts
// were held go.
void jpatchline_boxgone(t_jbox *box);
