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

/* ==== Routing ================================================================ */

struct _astar;
struct _astarnode;

/* ==== Looks ================================================================= */

/* Exported to plug-ins: the paint function and widths of cords of type type
 * (replaces an earlier record of that type, which is not freed). */
void jpatchline_addpaintmethod(t_symbol *type, t_jpatchline_paintfn fn, double width, double highlightwidth);

/* ==== Accessors (null or -1 for a null cord) ================================ */

t_object *jpatchline_get_box1(t_object *l);
t_object *jpatchline_get_box2(t_object *l);
kro_int jpatchline_get_outletnum(t_object *l);
kro_int jpatchline_get_inletnum(t_object *l);

KRO_EXTERN_C_END

#endif /* KRO_JPATCHLINE_H */
