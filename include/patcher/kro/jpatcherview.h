/*
 * jpatcherview.h - how a patcher reaches its views: making, finding and
 * showing views, window commands kept until a view exists, the loadbang and
 * closebang passes, the change notifications ("boxnotify", "linenotify",
 * "patchernotify") delivered to every view, the paced box redraw, the
 * patcher's pvar list and its name-change record.
 *
 * The class "patcherview" itself (t_patcherview) lives in src/editor/: it
 * links itself into its patcher, shows it on a canvas inside a window object
 * ("jwind" unless told otherwise) and passes the notifications to the canvas.
 *
 * Invariants: a patcher runs its loadbang passes at most once per tick;
 * notifications are delivered on the main thread only; a box's redraw
 * requests between two runs of the patcher's redraw element cost one
 * notification. Main thread unless said otherwise.
 */
#ifndef KRO_JPATCHERVIEW_H
#define KRO_JPATCHERVIEW_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"

KRO_EXTERN_C_BEGIN

struct _linklist;

/* ==== The patcher view ====================================================== */
/* One view of a patcher (class "patcherview" in "nobox", src/editor/): it
 * owns the canvas that shows the patcher and, in a window of its own, the
 * frame around it; it makes its window object, passes the model's
 * notifications to the canvas and offers its services by message. Every
 * field is zero when allocated. Main thread. */
struct qelem;
#ifndef KRO_TYPEDEF_T_JGRAPHICS
#define KRO_TYPEDEF_T_JGRAPHICS
typedef struct _jgraphics t_jgraphics;
#endif
typedef struct _patcherview {
    t_object v_ob;           /* object header */
    void *obex;              /* extension table, right after the header */
    t_jpatcher *patcher;     /* the patcher shown (attribute "patcher"); not owned; null once it is freed */
    t_object *owner;         /* attribute "owner"; not owned */
    kro_int freeowner;       /* free the owner with the view (nothing sets it) */
    t_object *wind;          /* the window object, owned; null when its class could not be made */
    void *patchercomponent;  /* the canvas (PatcherComponent), owned */
    void *framecomponent;    /* the window frame (PatcherFrameComponent), owned; only in a "jwind" */
    t_object *paletteholder; /* object palette view, owned; null */
    double insertx, inserty; /* pending insertion point, canvas units */
    t_jgraphics *jgraphics;  /* drawing context of the paint call in progress; not owned */
    t_symbol *title;         /* the view's own title; null when none */
    char visible;            /* the view is shown ("vis"), cleared by "invis" */
    char locked;             /* attribute "locked": the patcher's at creation, never changed */
    char unlockedinteraction; /* a box holds the mouse in an unlocked view */
    char presentation;       /* attribute "presentation" */
    char enablehscroll;      /* horizontal scroll bar allowed */
    char enablevscroll;      /* vertical scroll bar allowed */
    char insertvalid;        /* insertx, inserty are valid */
    char ignoreactivate;     /* the next activation is not passed on */
    char listwindow;         /* listed in the window list; 1 at creation */
    char noclosebang;        /* hiding sends no "closebang" */
    char grid;               /* the grid is shown */
    char gridsnap;           /* boxes snap to the grid */
    char toolbarvisible;     /* the toolbar is shown */
    char active;             /* the window is active */
    char closing;            /* set by "close" */
    t_symbol *toolbarid;     /* toolbar definition name */
    kro_int toolbarheight;   /* toolbar height */
    t_object *navigatorholder; /* navigator palette view, owned; null */
    t_object *findmaster;    /* receives find requests while locked; not owned */
    struct qelem *findqelem; /* runs a search on the main thread; owned */
    char findvisible;        /* the find bar is shown */
    char findvisiblelocked;  /* it was opened while the view was locked */
    kro_int foundindex;      /* index of the current match; -1 at creation */
    kro_int numfound;        /* matching boxes of the last search */
    t_atom *found;           /* those boxes (object atoms); owned */
    kro_int numsubfound;     /* patchers below with matches */
    t_atom *subfound;        /* [patcher id, count] pairs; owned */
    t_rect restorerect;      /* rect before the move to the patcher's position */
    t_rect minimumviewspan;  /* attribute "minimumviewspan": extent the canvas keeps at least */
    kro_int notecount;       /* notifications heard ("boxnotify", "linenotify", "patchernotify") */
    t_symbol *lastnote;      /* change name of the latest one; null before any */
    kro_int windowcount;     /* "window" messages received */
    t_symbol *lastwindow;    /* last symbol of the latest "window" message; null before any */
} t_patcherview;
typedef t_patcherview t_jpatcherview;
/* The view whose canvas lies under the screen point, or null. */
t_object *patcherview_findpatcherview(int x, int y);
/* 1 when view is visible (its "vis" flag; the "visible" attribute of another view class). */
kro_int patcherview_get_visible(t_object *view);
/* The drawing context of the paint in progress (exported): set by the box,
 * cord and text views around an object's "paint"; -1 / null for a null view. */
kro_int patcherview_set_jgraphics(t_object *view, t_jgraphics *g);
t_jgraphics *patcherview_get_jgraphics(t_object *view);
/* ==== Views and windows ==================================================== */

/* A typed message for each view. */
typedef struct _jpatcher_call {
    t_symbol *selector; /* the message */
    kro_int argc;       /* atom count */
    t_atom *argv;       /* atoms; not owned */
    t_atom *rv;         /* result atom, or null; not owned */
} t_jpatcher_call;

/* ==== Notifications and redraw (exported) ================================== */
/* Each delivers [name, object] on the main thread: at once when called there,
 * else queued (atoms copied) at the head of the low-priority queue. */

/* The box-listener list (made on first add, dropped when emptied); listeners not owned. */
void jpatcher_addboxlistener(t_jpatcher *p, t_object *listener);
void jpatcher_removeboxlistener(t_jpatcher *p, t_object *listener);

KRO_EXTERN_C_END

#endif /* KRO_JPATCHERVIEW_H */
