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
/* Repaints on "attr_modified" of one of its own attributes that has "paint". */
kro_int jbox_notify(t_jbox *b, t_symbol *s, t_symbol *msg, void *sender, void *data);
void jbox_grabfocus(t_jbox *b);
void jbox_show_caption(t_jbox *b);
void jbox_hide_caption(t_jbox *b);

/* ==== Text (exported) ======================================================= */

void jbox_updatetextfield(t_jbox *b);
/* With lock set, reads the text inside the global critical region (the text
 * may be changed by another thread). */
void jbox_updatetextfield_safe(t_jbox *b, kro_int lock);

/* ==== Inlets and outlets (jbox_getinlet, jbox_getoutlet exported) =========== */

void *jbox_getinlet(t_jbox *b, kro_int n);
void *jbox_getoutlet(t_jbox *b, kro_int n);

/* ==== Box drawing layers (exported) ========================================= */
/* A box keeps parts of its drawing as cached images ("boxlayer" objects in
 * "nobox"), one per (box, view, name); the box view keeps them. A layer is
 * redrawn only when invalidated or when its size or the view's zoom changed.
 * Use inside a box's "paint": when jbox_start_layer answers a context, draw
 * into it and jbox_end_layer; then jbox_paint_layer in every case. */
struct _jgraphics;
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

KRO_EXTERN_C_END

#endif /* KRO_JBOX_H */
