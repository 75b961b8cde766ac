/*
 * jbox.h - the box base: the header that starts every box object, its life
 * cycle, its shared attributes and methods, its geometry (rectangles, inlets
 * and outlets, hit-testing) and its place in the patcher's stacking order.
 *
 * Every box class calls jbox_initclass while setting up its class, jbox_new
 * first in its constructor, jbox_ready when its constructor is done and
 * jbox_free in its free routine; the t_jbox record is the first member of the
 * class's instance record, so the class's attribute table starts with the box
 * attributes. Everything here runs on the main thread unless a function says
 * otherwise. Box functions give -1 (or 0, or null, as each says) for a null
 * box or argument, a rectangle name other than "patching_rect" and
 * "presentation_rect", or an index out of range, and then change nothing.
 */
#ifndef KRO_JBOX_H
#define KRO_JBOX_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atombuf.h"
#include "kro/jgraphics.h"

KRO_EXTERN_C_BEGIN

struct _jpatcher; /* the patcher object (t_jpatcher, jpatcher.h) */

/* ==== The record ============================================================ */

/*
 * The header at the start of every box object. All fields belong to the main
 * thread. The box owns textfield, text, hint and annotation (and the string
 * object of its "frozen_text" attribute); every other pointer is borrowed.
 */
typedef struct _jbox {
    t_object b_ob;                /* object header; its inlet and outlet lists are the presented
                                     object's inlets from the second on and its outlets (jbox_io) */
    void *obex;                   /* extension table; jbox_initclass puts it right after b_ob */
    struct _jpatcher *patcher;    /* owning patcher; not owned */
    t_rect patching_rect;         /* patching-mode position and size, canvas units */
    t_rect presentation_rect;     /* presentation-mode position and size; all 0 outside the presentation */
    t_symbol *varname;            /* scripting name, unique in the patcher; the empty symbol when none */
    t_symbol *id;                 /* box id in the patcher, "obj-%ld" */
    t_object *object;             /* presented object: the box itself for UI boxes, the made object for
                                     an object box, null before either; not owned by the header */
    t_object *textfield;          /* text field, owned; null unless creation flag 0x800, and in an
                                     object box until something needs it (read it through
                                     jbox_get_textfield, which makes it) */
    t_symbol *fontname;           /* font name */
    double fontsize;              /* font size, points */
    char *hint;                   /* hint text (sysmem block, zero-terminated), owned; or null */
    t_jrgba color;                /* box colour, components 0..1; (1, 1, 1, 1) at creation */
    t_atombuf *text;              /* box text as atoms, owned; null unless creation flag 0x4000 */
    char redrawlevel;             /* pending repaint: 0 none, 1 contents, 2 whole box */
    char hidden;                  /* hidden when the view is locked */
    char canhilite;               /* can be highlighted as a target */
    char background;              /* belongs to the background layer of the stacking order */
    char ignoreclick;             /* clicks pass through in a locked view */
    char bogus;                   /* placeholder for something that could not be made */
    char drawfirstin;             /* the presented object itself is inlet 0 */
    char border;                  /* drawing parameters include the patcher's default border */
    char growy;                   /* resize behaviour for the editor view */
    char growboth;                /* resize behaviour; a text box keeps the height it is given */
    char nogrow;                  /* resize behaviour for the editor view */
    char drawinlast;              /* locked view: frame painted over the box's own drawing */
    char mousedragdelta;          /* drags are reported as movement deltas */
    char presentation;            /* part of the presentation */
    char drawiolocked;            /* inlets and outlets painted in a locked view too */
    char draghilite;              /* a drag is over the box */
    char drawbackground;          /* the view fills the background with the fill colour */
    char hinttrack;               /* hint tracking flag, kept for the view */
    char fontface;                /* 0 regular, 1 bold, 2 italic, 3 bold italic */
    char *annotation;             /* annotation text (sysmem block), owned; or null */
    char opaque;                  /* paints its whole rectangle */
    char useimagebuffer;          /* painted through a cached image; 1 at creation */
    char inspectbox;              /* the inspector shows the box, not the object inside */
    char editactive;              /* being edited; repaint on change */
    char textpending;             /* text sizing put off until the box's size is needed; internal */
    t_symbol *prototypename;      /* object prototype the box was made from; the empty symbol when none */
    t_object *dragview;           /* view during a drop onto the box, else null; not owned */
} t_jbox;

/* Creation flags: the second argument of jbox_new (other bits have no effect). */
enum {
    JBOX_NEW_DRAWFIRSTIN = 0x1,      /* drawfirstin set */
    JBOX_NEW_NOBORDER = 0x2,         /* border cleared (set without the flag) */
    JBOX_NEW_DRAWINLAST = 0x4,       /* drawinlast set */
    JBOX_NEW_NOGROW = 0x10,          /* nogrow set */
    JBOX_NEW_GROWY = 0x20,           /* growy set */
    JBOX_NEW_GROWBOTH = 0x40,        /* growboth set */
    JBOX_NEW_IGNORECLICK = 0x80,     /* ignoreclick set */
    JBOX_NEW_CANHILITE = 0x100,      /* canhilite set */
    JBOX_NEW_BACKGROUND = 0x200,     /* background set */
    JBOX_NEW_RESERVED = 0x400,       /* accepted without effect */
    JBOX_NEW_TEXTFIELD = 0x800,      /* a text field is made */
    JBOX_NEW_MOUSEDRAGDELTA = 0x1000, /* mousedragdelta set */
    JBOX_NEW_TEXT = 0x4000,          /* an empty text buffer is made */
    JBOX_NEW_DRAWIOLOCKED = 0x8000,  /* drawiolocked set */
    JBOX_NEW_DRAWBACKGROUND = 0x10000, /* drawbackground set */
    JBOX_NEW_INSPECTBOX = 0x20000    /* inspectbox set */
};

/* Class flags: the second argument of jbox_initclass. */
enum {
    JBOX_CLASS_IGNORECLICK = 0x80,   /* "ignoreclick" read-only, default 1, invisible */
    JBOX_CLASS_TEXTFIELD = 0x800,    /* text box: font attributes and text methods */
    JBOX_CLASS_COLOR = 0x2000,       /* the attribute "color" */
    JBOX_CLASS_FONTATTR = 0x40000,   /* font attributes without text methods */
    JBOX_CLASS_FIXWIDTH = 0x80000    /* the method "bfixwidth" */
};

/* Drawing parameters of one box in one view (jbox_getdrawparams). */
typedef struct _jboxdrawparams {
    float inletheight;    /* height of an inlet */
    float inletoffset;    /* distance of the inlets from the top edge */
    float outletheight;   /* height of an outlet */
    float outletoffset;   /* distance of the outlets from the bottom edge */
    float cornersize;     /* corner radius of the box outline */
    float bordersize;     /* border width; 0 draws none */
    t_jrgba bordercolor;  /* border colour */
    t_jrgba fillcolor;    /* background fill colour */
} t_jboxdrawparams;

/* Hit-test results (jbox_hittest). */
enum { JBOX_HIT_NONE = 0, JBOX_HIT_BODY = 1, JBOX_HIT_INLET = 2, JBOX_HIT_OUTLET = 3 };

/* ==== Life cycle (exported) ================================================= */

/* Makes c a box class: UI flag, extension table after the header, the box
 * attributes and methods chosen by flags (JBOX_CLASS_...). Returns 0. */
kro_int jbox_initclass(t_class *c, kro_int flags);
/*
 * Sets up the header of a newly allocated box. For a class with the
 * dictionary-constructor flag argv[0] is the box dictionary, whose "#P" entry
 * holds the patcher; otherwise argv[0] is the patcher and argv[1] (argc >= 2)
 * the box dictionary. Returns 0, or -1 (with a console error, header cleared
 * and not linked) when no patcher can be found: the caller then gives up.
 */
kro_int jbox_new(t_jbox *b, kro_int flags, kro_int argc, t_atom *argv);
/* Finishes creation: iolets, rectangles, "newobject" to the patcher; binds the
 * box to "g_kro_newest_box". */
void jbox_ready(t_jbox *b);
/* Tears the header down; call before releasing the class's own resources. */
void jbox_free(t_jbox *b);

/* ==== Repaint, notification, focus (exported) =============================== */

void jbox_redraw(t_jbox *b);          /* whole box repaint, flagged for later */
void jbox_redrawcontents(t_jbox *b);  /* contents repaint, flagged for later */
void jbox_redrawpeers(t_jbox *b);     /* repaints every other box of the same class */
/* Repaints on "attr_modified" of one of its own attributes that has "paint". */
kro_int jbox_notify(t_jbox *b, t_symbol *s, t_symbol *msg, void *sender, void *data);
void jbox_grabfocus(t_jbox *b);
void jbox_show_caption(t_jbox *b);
void jbox_hide_caption(t_jbox *b);

/* ==== Presented object ====================================================== */

/* Makes obj (or null) the presented object and takes over its iolets. */
void jbox_setinlet(t_jbox *b, t_object *obj);
void jbox_iosetup(t_jbox *b, t_object *obj);
/* Copies the presented object's iolets into the header, places them, and sends
 * "inletoutlet". */
void jbox_io(t_jbox *b);
t_object *jbox_getobject(t_jbox *b);        /* object, or the box itself when null */
t_symbol *jbox_getclassname(t_jbox *b);
t_symbol *jbox_getclassfilename(t_jbox *b);
t_symbol *jbox_getdescription(t_jbox *b);
void jbox_swapme(t_jbox *b, t_object *other);
kro_int jbox_get_bogus(t_jbox *b);
kro_int jbox_is_empty_newobj(t_jbox *b);
kro_int jbox_isjbox(t_object *o);
kro_int jbox_isinlet(void *o);
void jbox_dump(t_jbox *b);

/* ==== Text (exported) ======================================================= */

void jbox_settext(t_jbox *b, const char *text); /* text not kept */
void jbox_updatetextfield(t_jbox *b);
/* With lock set, reads the text inside the global critical region (the text
 * may be changed by another thread). */
void jbox_updatetextfield_safe(t_jbox *b, kro_int lock);

/* ==== Stores behind the attribute setters =================================== */

void jbox_setcolor(t_jbox *b, const t_jrgba *c);
void jbox_sethidden(t_jbox *b, kro_int v);
void jbox_setignoreclick(t_jbox *b, kro_int v);
void jbox_setopaque(t_jbox *b, kro_int v);
void jbox_setuseimagebuffer(t_jbox *b, kro_int v);
void jbox_setbackground(t_jbox *b, kro_int v);
void jbox_setpresentation(t_jbox *b, kro_int v);
/* Gives the box the scripting name s, or the first free "s[n]". Returns 0 or -1. */
kro_int jbox_setname(t_jbox *b, t_symbol *s);

/* ==== Rectangles ============================================================ */

/* which: "patching_rect" or "presentation_rect". Returns 0 or -1. */
kro_int jbox_getrect(t_jbox *b, t_symbol *which, t_rect *r);
kro_int jbox_setrect(t_jbox *b, t_symbol *which, double x, double y, double width, double height);
kro_int jbox_checksize(t_jbox *b, t_symbol *which, t_rect *r);
void jbox_validaterects(t_jbox *b);
kro_int jbox_intersectsrect(t_jbox *b, t_symbol *which, const t_rect *r);
/* -1 when the point lies in the rectangle (right and bottom edges excluded), else 0. */
kro_int jbox_intersectspt(t_jbox *b, t_symbol *which, const t_pt *p);

/* ==== Inlets and outlets (jbox_getinlet, jbox_getoutlet exported) =========== */

void *jbox_getinlet(t_jbox *b, kro_int n);
void *jbox_getoutlet(t_jbox *b, kro_int n);
kro_int jbox_numinlets(t_jbox *b);
kro_int jbox_numoutlets(t_jbox *b);
kro_int jbox_getinletindex(t_jbox *b, void *inlet);   /* 1-based; 0 when not found */
kro_int jbox_getoutletindex(t_jbox *b, void *outlet); /* 1-based; 0 when not found */
/* Rectangle of inlet (isoutlet 0) or outlet n relative to the box's top left;
 * corner (may be null) gets the iolet corner radius. 0 or -1. */
kro_int jbox_ioplacement(t_jbox *b, t_object *view, kro_int n, t_rect *r, double *corner, kro_int isoutlet);
double jbox_iowidth(t_jbox *b);
/* An inlet (outlet) box inside the patcher this box presents made the record:
 * take the presented object's lists and move the record into place. */
void jbox_inlet(t_jbox *b, void *inlet);
void jbox_outlet(t_jbox *b, void *outlet);
/* Re-sorts the record among the records of inlet (outlet) boxes by the x of
 * the box that made it, then re-numbers the cords at this box and repaints. */
void jbox_moveinlet(t_jbox *b, void *inlet);
void jbox_moveoutlet(t_jbox *b, void *outlet);
/* Plugs in (freeing a cord that cannot be plugged in) or unplugs every cord
 * of the box's patcher that starts or ends at the box. */
void jbox_pluginlines(t_jbox *b);
void jbox_unpluglines(t_jbox *b);
/* Re-sorts an outlet's connections: rightmost receiver first, then lowest. */
void jbox_sort_outlet(t_jbox *b, void *outlet);
int jbox_compare_inlets(struct _jpatcher *p, void *a, void *b);
void jbox_inlet_loc(struct _jpatcher *p, void *receiver, double *x, double *y);
/* -1 when the outlet can be connected to the inlet (any inlet for inletnum < 0), else 0. */
kro_int jbox_outletcanconnecttoinlet(t_jbox *inbox, t_jbox *outbox, kro_int outletnum, kro_int inletnum);
kro_int jbox_outletcanconnect(t_jbox *inbox, t_jbox *outbox, kro_int outletnum);
kro_int jinlet_get_inlet(t_jbox *b, t_object **inlet);
kro_int joutlet_get_outlet(t_jbox *b, t_object **outlet);

/* ==== Hit-testing and visibility ============================================ */

/* result: JBOX_HIT_...; index: inlet or outlet number. Either may be null. */
void jbox_hittest(t_jbox *b, t_object *view, double x, double y, kro_int *result, kro_int *index);
/* ==== Box drawing layers (exported) ========================================= */
/* A box keeps parts of its drawing as cached images ("boxlayer" objects in
 * "nobox"), one per (box, view, name); the box view keeps them. A layer is
 * redrawn only when invalidated or when its size or the view's zoom changed.
 * Use inside a box's "paint": when jbox_start_layer answers a context, draw
 * into it and jbox_end_layer; then jbox_paint_layer in every case. */
struct _jgraphics;
/* Registers "boxlayer" in "nobox" (constructor (name), method "invalidate"). */
void boxlayer_initclass(void);
/* The layer the view gives for "getboxlayer" (made on first request), or null. */
t_object *jbox_get_layer(t_object *box, t_object *view, t_symbol *name);
/* A context on the layer's image (scaled by the view's zoom; owned by the
 * layer until jbox_end_layer) when it must be redrawn; null when the image
 * stands, an argument is null, or the pixel size gives no image. A width or
 * height of 0 takes the box's. */
struct _jgraphics *jbox_start_layer(t_object *box, t_object *view, t_symbol *name, double width, double height);
/* Ends the drawing begun by jbox_start_layer -> 0, or -1. */
kro_int jbox_end_layer(t_object *box, t_object *view, t_symbol *name);
/* Draws the layer's image at (x, y) in the view's current context -> 0, or -1. */
kro_int jbox_paint_layer(t_object *box, t_object *view, t_symbol *name, double x, double y);
/* Invalidates the layer (every layer of the box when name is null) in view,
 * or in every view of the box's patcher when view is null -> last answer. */
kro_int jbox_invalidate_layer(t_object *box, t_object *view, t_symbol *name);
/* Frees the layer in view, or in every view when view is null -> last answer. */
kro_int jbox_remove_layer(t_object *box, t_object *view, t_symbol *name);

kro_int jbox_hiddenforview(t_jbox *b, t_object *view);
void jbox_getdrawparams(t_jbox *b, t_object *view, t_jboxdrawparams *p);

/* ==== Stacking order (every change notifies "zorder") ======================= */

kro_int jbox_sendtoback(t_jbox *b);
kro_int jbox_bringtofront(t_jbox *b);
kro_int jbox_bringforward(t_jbox *b);
kro_int jbox_sendbackward(t_jbox *b);
kro_int jbox_canmoveforward(t_jbox *b);
kro_int jbox_canmovebackward(t_jbox *b);
kro_int jbox_orderafter(t_jbox *b, t_jbox *other);
kro_int jbox_orderbefore(t_jbox *b, t_jbox *other);
kro_int jbox_orderincrement(t_jbox *b);
kro_int jbox_orderdecrement(t_jbox *b);

/* ==== Statistics ============================================================ */

kro_int jbox_instances(void);   /* live boxes */

KRO_EXTERN_C_END

#endif /* KRO_JBOX_H */
