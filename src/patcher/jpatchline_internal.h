// jpatchline_internal.h - what the patcher library's own files and tests see
// of the cord class beyond its public header. Main thread only.
#pragma once

#include "kro/jpatchline.h"
// Calls of kro/jpatchline.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Registers "jpatchline" in "nobox" and the paint records of typed cords. Once. */
void jpatchline_initclass(void);
/*
 * Constructor (object_new_typed "nobox" "jpatchline"). Forms:
 * (patcher, cord dictionary) with "source" and "destination" holding
 * [box id, number] (and a watchpoint when both "watchpoint_id" and
 * "watchpoint_flags" are present); or (patcher, source box, outlet[,
 * destination box, inlet]).
 * Null with a console error when a box or an outlet cannot be found or the
 * connection is refused.
 */
void *jpatchline_new(t_symbol *s, kro_int argc, t_atom *argv);
/* Disconnects, announces "free", unlinks from the patcher, frees what it owns. */
void jpatchline_free(t_jpatchline *l);

/* Makes the kernel connection. 0, or -1 with a console error. */
kro_int jpatchline_plugin(t_jpatchline *l);
/* Removes the kernel connection. 0. */
kro_int jpatchline_unplug(t_jpatchline *l);
/* Gives a pending cord its destination box and inlet, then plugs in. 0 or -1. */
kro_int jpatchline_completeconnection(t_jpatchline *l, struct _jbox *box, kro_int inletnum);
/* Re-numbers the cord after its end box re-sorted its inlets (outlets). */
void jpatchline_updateinletnum(t_jpatchline *l);
void jpatchline_updateoutletnum(t_jpatchline *l);
/* The declared type of the cord's source outlet (traced through feeders), or null. */
t_symbol *jpatchline_gettype(t_jpatchline *l);
/* Outlet type traced through inlet and outlet boxes; owner and ordinal may be null. */
t_symbol *outlet_gets2(void *outlet, t_object **owner, kro_int *ordinal);
/* Frees the path and announces "linechanged". */
void jpatchline_notifychanged(t_jpatchline *l);

kro_int jpatchline_insertsegment(t_jpatchline *l, kro_int index, double x, double y);  /* 0 or -4 */
kro_int jpatchline_removesegment(t_jpatchline *l, kro_int index);                      /* 0 */
kro_int jpatchline_setmidpoint(t_jpatchline *l, kro_int index, double x, double y);    /* 0 or -1 */
kro_int jpatchline_dosetmidpoint(t_jpatchline *l, kro_int index, double x, double y);  /* 0 or -1 */
kro_int jpatchline_offsetmidpoints(t_jpatchline *l, double dx, double dy);             /* 0 */
/* The setter of "midpoints": argc / 2 points from x, y atom pairs. 0 or -1. */
kro_int jpatchline_settrail(t_jpatchline *l, kro_int argc, t_atom *argv);
void jpatchline_straightenends(t_jpatchline *l);
void jpatchline_dostraighten(t_jpatchline *l, kro_int notify);
/* Start (outlet) and end (inlet) points in patching coordinates. 0, or non-zero
 * when the box or its iolet is missing. */
kro_int jpatchline_startpoint(t_jpatchline *l, t_pt *p);
kro_int jpatchline_endpoint(t_jpatchline *l, t_pt *p);

/* 1 when b overlaps a (touching edges do not count) and a has a positive
 * width and height; else 0. */
kro_int rect_intersectsrect(const t_rect *a, const t_rect *b);
/* 1 when segment a-b crosses an edge of r, end points included, tested in
 * single precision; 0 when both ends lie beyond the same side of r, and for
 * a segment wholly inside r. The cord's message "hittest" [x, y, width,
 * height] answers the first of its segments that crosses the rectangle
 * (segment i ends at midpoint i; the last runs to the end point), or -1. */
kro_int jpatchline_lineintersectsrect(const t_pt *a, const t_pt *b, const t_rect *r);

/* Builds `path` when it is stale: from the start point through the midpoints
 * to the end point (each coordinate on its pixel centre), corners rounded by
 * 3; `bounds` = its extents grown by the highlighted line width (2 without a
 * paint record). Nothing when the path is current. */
void jpatchline_updatepath(t_jpatchline *l);
/* *r = the path's bounds (built when stale), all 0 without a path. The
 * message "getbounds" (code only). Nothing for a null cord or r. */
void jpatchline_getbounds(t_jpatchline *l, t_rect *r);

/* "lineup" and "cleanup": routes the cord around the boxes of its patcher
 * (an A* search on 3-unit cells from below the outlet to above the inlet)
 * and makes the path's corners its midpoints -> 0; -1 when no path was found
 * (or the search hit its node bound, or the cord is pending): the midpoints
 * stay as they were. */
kro_int jpatchline_lineup(t_jpatchline *l);
/* Make and free `lineupdata`: the obstacles of the routing. */
void jpatchline_lineup_init(t_jpatchline *l);
void jpatchline_lineup_uninit(t_jpatchline *l);
/* The cord's "movementcost" (its search's owner method): the default step
 * cost, doubled for a turn, times 10 below or left of the canvas, times 50
 * in a box, times 2 within 10 units of one. */
kro_int jpatchline_movementcost(t_jpatchline *l, struct _astar *a, struct _astarnode *node, kro_int x, kro_int y,
                                kro_int move);
/* -1 and nothing else (the message "cleanup" is answered by jpatchline_lineup). */
kro_int jpatchline_cleanup(t_jpatchline *l);

/* Gives the cord a watchpoint (wiretap_new with the requested id and flags)
 * and announces "addwiretap"; a cord that has one only takes the flags and
 * announces "linechanged". */
void jpatchline_addwiretap(t_jpatchline *l, kro_int id, kro_int flags);
/* Announces "removewiretap", takes the watchpoint off the connection and
 * frees it. Nothing without one. */
void jpatchline_removewiretap(t_jpatchline *l);
/* Sets the watchpoint's flags to 0 (it stays); announces "linechanged". */
void jpatchline_disablewiretap(t_jpatchline *l);

void jpatchline_sethidden(t_jpatchline *l, kro_int flag);
void jpatchline_getcolor(t_jpatchline *l, t_jrgba *c);
/* "paint" (view, highlighted): strokes the cord into the view's drawing context. */
void jpatchline_paint(t_jpatchline *l, t_object *view, kro_int highlighted);
void jpatchline_setcolor(t_jpatchline *l, const t_jrgba *c);
void jpatchline_pulsate(t_jpatchline *l, kro_int n);

/* The paint record of type, or null. */
t_jpatchline_paintmethod *jpatchline_getpaintmethod(t_symbol *type);

/* Writes the "patchline" keys of the cord into d; nothing for a null d. The
 * watchpoint's "watchpoint_id" and "watchpoint_flags" are written only while
 * the preference "savewatchpoints" is on. */
void jpatchline_appendtodictionary(t_jpatchline *l, struct _dictionary *d);

KRO_EXTERN_C_END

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
