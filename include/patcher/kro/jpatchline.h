/*
 * jpatchline.h - patch cords: objects of class "jpatchline" ("nobox"), each
 * standing for one connection from outlet n of a source box to inlet m of a
 * destination box.
 *
 * A cord owns its kernel connection: plugging it in connects the outlet to
 * the inlet, unplugging (or freeing) disconnects them. Around that it keeps
 * what the editor and the file need: bends ("midpoints"), colour, hidden
 * flag, the paint record of its message type, a watchpoint, and its
 * dictionary record "patchline". A cord with a source but no destination is
 * pending.
 *
 * Invariants: `plugged` is set exactly while the kernel connection from
 * `outlet` to `inlet` exists; after every connection the source outlet's
 * connections are ordered by the receivers' inlet positions. Main thread only.
 */
#ifndef KRO_JPATCHLINE_H
#define KRO_JPATCHLINE_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"
#include "kro/jgraphics.h"

KRO_EXTERN_C_BEGIN

struct _jpatcher;
struct _jbox;
struct _dictionary;
struct _jpatchline;

/* Paint function of a cord type: (cord, view, highlighted). */
typedef void (*t_jpatchline_paintfn)(struct _jpatchline *l, t_object *view, kro_int highlighted);

/* A paint record of one cord type (jpatchline_addpaintmethod); lives for the program. */
typedef struct _jpatchline_paintmethod {
    t_jpatchline_paintfn fn; /* paints the cord */
    double width;            /* line width */
    double highlightwidth;   /* line width when highlighted */
} t_jpatchline_paintmethod;

/* The midpoint block: count, capacity, then the points (patching coordinates). */
typedef struct _jpatchline_trail {
    kro_int count;    /* points in use */
    kro_int capacity; /* points room is made for; at least 10 */
    t_pt points[1];   /* capacity points follow (allocated with the block) */
} t_jpatchline_trail;

/* The cord record. Every field belongs to the main thread. */
typedef struct _jpatchline {
    t_object l_ob;                 /* object header */
    struct _jpatcher *patcher;     /* patcher that owns the cord; not owned */
    struct _jbox *box1;            /* source box; not owned */
    kro_int outletnum;             /* outlet number at the source, from 0 */
    void *outlet;                  /* kernel outlet record, null while not plugged in; not owned */
    struct _jbox *box2;            /* destination box; null while pending; not owned */
    t_object *wiretap;             /* watchpoint, owned; null when none */
    kro_int inletnum;              /* inlet number at the destination, from 0 */
    void *inlet;                   /* kernel inlet (the destination object for inlet 0); null while not
                                      plugged in; not owned */
    t_jpatchline_trail *trail;     /* midpoints (sysmem block), owned */
    t_object *path;                /* drawing path in patching coordinates, owned; null when stale */
    t_rect bounds;                 /* bounds of path, grown by the highlighted line width */
    t_jpatchline_paintmethod *paintmethod; /* paint record of the cord's type; null for plain cords; not owned */
    void *lineupdata;              /* obstacles while routing, else null */
    t_jrgba color;                 /* cord colour as last set */
    char plugged;                  /* the kernel connection is made */
    char straightstart;            /* the first midpoint is held on the outlet's x */
    char straightend;              /* the last midpoint is held on the inlet's x */
    char hidden;                   /* hidden when the view is locked */
    char pulsate;                  /* message tracing highlights the cord */
    char pulsestep;                /* step of the highlight animation */
    char owncolor;                 /* color differs from the patcher's default cord colour */
    char probing;                  /* a probe is active */
    signed char straightthresh;    /* snapping distance for new midpoints, default 6 */
} t_jpatchline;

/* ==== Class and life cycle ================================================== */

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

/* ==== Connection ============================================================ */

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

/* ==== Midpoints ============================================================= */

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

/* ==== Hit testing =========================================================== */

/* 1 when b overlaps a (touching edges do not count) and a has a positive
 * width and height; else 0. */
kro_int rect_intersectsrect(const t_rect *a, const t_rect *b);
/* 1 when segment a-b crosses an edge of r, end points included, tested in
 * single precision; 0 when both ends lie beyond the same side of r, and for
 * a segment wholly inside r. The cord's message "hittest" [x, y, width,
 * height] answers the first of its segments that crosses the rectangle
 * (segment i ends at midpoint i; the last runs to the end point), or -1. */
kro_int jpatchline_lineintersectsrect(const t_pt *a, const t_pt *b, const t_rect *r);

/* ==== Drawing path ========================================================== */

/* Builds `path` when it is stale: from the start point through the midpoints
 * to the end point (each coordinate on its pixel centre), corners rounded by
 * 3; `bounds` = its extents grown by the highlighted line width (2 without a
 * paint record). Nothing when the path is current. */
void jpatchline_updatepath(t_jpatchline *l);
/* *r = the path's bounds (built when stale), all 0 without a path. The
 * message "getbounds" (code only). Nothing for a null cord or r. */
void jpatchline_getbounds(t_jpatchline *l, t_rect *r);

/* ==== Routing ================================================================ */

struct _astar;
struct _astarnode;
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

/* ==== Watchpoints =========================================================== */

/* Gives the cord a watchpoint (wiretap_new with the requested id and flags)
 * and announces "addwiretap"; a cord that has one only takes the flags and
 * announces "linechanged". */
void jpatchline_addwiretap(t_jpatchline *l, kro_int id, kro_int flags);
/* Announces "removewiretap", takes the watchpoint off the connection and
 * frees it. Nothing without one. */
void jpatchline_removewiretap(t_jpatchline *l);
/* Sets the watchpoint's flags to 0 (it stays); announces "linechanged". */
void jpatchline_disablewiretap(t_jpatchline *l);

/* ==== Looks ================================================================= */

void jpatchline_sethidden(t_jpatchline *l, kro_int flag);
void jpatchline_getcolor(t_jpatchline *l, t_jrgba *c);
/* "paint" (view, highlighted): strokes the cord into the view's drawing context. */
void jpatchline_paint(t_jpatchline *l, t_object *view, kro_int highlighted);
void jpatchline_setcolor(t_jpatchline *l, const t_jrgba *c);
void jpatchline_pulsate(t_jpatchline *l, kro_int n);
/* Exported to plug-ins: the paint function and widths of cords of type type
 * (replaces an earlier record of that type, which is not freed). */
void jpatchline_addpaintmethod(t_symbol *type, t_jpatchline_paintfn fn, double width, double highlightwidth);
/* The paint record of type, or null. */
t_jpatchline_paintmethod *jpatchline_getpaintmethod(t_symbol *type);

/* ==== Record ================================================================ */

/* Writes the "patchline" keys of the cord into d; nothing for a null d. The
 * watchpoint's "watchpoint_id" and "watchpoint_flags" are written only while
 * the preference "savewatchpoints" is on. */
void jpatchline_appendtodictionary(t_jpatchline *l, struct _dictionary *d);

/* ==== Accessors (null or -1 for a null cord) ================================ */

t_object *jpatchline_get_box1(t_object *l);
t_object *jpatchline_get_box2(t_object *l);
kro_int jpatchline_get_outletnum(t_object *l);
kro_int jpatchline_get_inletnum(t_object *l);

KRO_EXTERN_C_END

#endif /* KRO_JPATCHLINE_H */
