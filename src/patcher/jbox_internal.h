// jbox_internal.h - what the three files of the box base (jbox.cpp life cycle,
// jboxattr.cpp attributes and methods, jboxgeom.cpp geometry and stacking)
// share, and the hooks through which the box base reaches patcher services
// that live in other modules.
//
// Hooks: the patcher's change delivery (box notifications to its views) and
// its name-change record belong to the patcher's notification and scripting
// modules. Until those install their functions, the defaults do the least
// that is sound: notifications go nowhere, a name change is written to the
// patcher's name-change dictionary when one is open. Tests install recorders.
// Main thread only.
#pragma once

#include "kro/jbox.h"
#include "kro/jpatcher.h"
// The box base's own calls: the patcher, the editor and the boxes reach them in
// the program; externals reach a box through its attributes and the calls the
// installed header keeps.
KRO_EXTERN_C_BEGIN

void jbox_redrawpeers(t_jbox *b);     /* repaints every other box of the same class */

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

void jbox_settext(t_jbox *b, const char *text); /* text not kept */

void jbox_setcolor(t_jbox *b, const t_jrgba *c);
void jbox_sethidden(t_jbox *b, kro_int v);
void jbox_setignoreclick(t_jbox *b, kro_int v);
void jbox_setopaque(t_jbox *b, kro_int v);
void jbox_setuseimagebuffer(t_jbox *b, kro_int v);
void jbox_setbackground(t_jbox *b, kro_int v);
void jbox_setpresentation(t_jbox *b, kro_int v);
/* Gives the box the scripting name s, or the first free "s[n]". Returns 0 or -1. */
kro_int jbox_setname(t_jbox *b, t_symbol *s);

/* which: "patching_rect" or "presentation_rect". Returns 0 or -1. */
kro_int jbox_getrect(t_jbox *b, t_symbol *which, t_rect *r);
kro_int jbox_setrect(t_jbox *b, t_symbol *which, double x, double y, double width, double height);
kro_int jbox_checksize(t_jbox *b, t_symbol *which, t_rect *r);
void jbox_validaterects(t_jbox *b);
kro_int jbox_intersectsrect(t_jbox *b, t_symbol *which, const t_rect *r);
/* -1 when the point lies in the rectangle (right and bottom edges excluded), else 0. */
kro_int jbox_intersectspt(t_jbox *b, t_symbol *which, const t_pt *p);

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

/* result: JBOX_HIT_...; index: inlet or outlet number. Either may be null. */
void jbox_hittest(t_jbox *b, t_object *view, double x, double y, kro_int *result, kro_int *index);

/* Registers "boxlayer" in "nobox" (constructor (name), method "invalidate"). */
void boxlayer_initclass(void);
/* The layer the view gives for "getboxlayer" (made on first request), or null. */
t_object *jbox_get_layer(t_object *box, t_object *view, t_symbol *name);

kro_int jbox_hiddenforview(t_jbox *b, t_object *view);
void jbox_getdrawparams(t_jbox *b, t_object *view, t_jboxdrawparams *p);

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

kro_int jbox_instances(void);   /* live boxes */

KRO_EXTERN_C_END

// ==== Hooks into the patcher ================================================

// Delivers the box notification [name, box] to the patcher's views.
using jbox_boxnotify_fn = void (*)(t_jpatcher *p, t_jbox *b, t_symbol *name);
// Records that the box id or scripting name oldname became newname.
using jbox_namechange_fn = void (*)(t_jpatcher *p, t_symbol *oldname, t_symbol *newname);

// Installs the functions (null restores the default). Main thread, at start-up.
void jbox_set_boxnotify_fn(jbox_boxnotify_fn fn);
void jbox_set_namechange_fn(jbox_namechange_fn fn);

// Sends the box notification name for b to its patcher; nothing without one.
void jbox_boxnotify(t_jbox *b, t_symbol *name);
// Records a renaming in b's patcher.
void jbox_namechange(t_jbox *b, t_symbol *oldname, t_symbol *newname);

// ==== Shared helpers ========================================================

// The method of x for s, or null when x has none (object_getmethod answers
// a "false" stand-in then).
method jbox_findmethod(void *x, t_symbol *s);
// The rectangle field named by which, or null for any other symbol (or null b).
t_rect *jbox_rectfield(t_jbox *b, t_symbol *which);
// The box that holds obj in a patcher (obj's "#B" extension entry), or null.
t_jbox *jbox_fromobject(t_object *obj);
// Adds the attributes and methods of jbox_initclass (jboxattr.cpp).
void jbox_addattributes(t_class *c, kro_int flags);
void jbox_addmethods(t_class *c, kro_int flags);
// Drags onto boxes: the drop-target methods and "droprole" (jboxdrop.cpp).
void jbox_adddragmethods(t_class *c);
// The live-box counter (jbox.cpp).
void jbox_count(kro_int delta);
// A scripting name left a patcher's name table, or a patcher is freed: the
// remembered end of the last search for a free name no longer holds (jboxattr.cpp).
void jbox_namesreleased(void);

// Whether jbox_new is applying b's record to b's attributes (the box is not
// in its patcher yet and is validated when it becomes ready).
bool jbox_readingrecord(t_jbox *b);

// ==== Text sized on need (jboxtext.cpp) =====================================
//
// A text box made from a record does not measure its text while it is made:
// the sizing steps that would (keeping the record's line count, and the
// height that follows the text when the box becomes ready) are put off in
// `textpending` and run, in their order, the first time anything reads or
// changes the box's size, text, font or text settings, or a view lays the
// text out. Until then the box keeps its rectangle as given. So a patcher
// loaded without a display lays out no text at all. (The global font scale
// is the one of the moment the sizing runs.)

enum {
    JBOX_TEXTPENDING_RELINE = 0x01,               // keep one line in the patching rectangle
    JBOX_TEXTPENDING_RELINE_PRESENTATION = 0x02,  // keep one line in the presentation rectangle
    JBOX_TEXTPENDING_VALIDATE = 0x04              // both rectangles through jbox_validaterects
};

// Puts off the sizing steps of what (JBOX_TEXTPENDING_... bits).
void jbox_textsize_defer(t_jbox *b, char what);
// Runs the steps put off, when there are any.
void jbox_textsize_resolve_now(t_jbox *b);
inline void jbox_textsize_resolve(t_jbox *b)
{
    if (b && b->textpending)
        jbox_textsize_resolve_now(b);
}

// ==== The text field of an object box, made on need ========================
//
// An object box keeps its text in its text buffer; its text field (that text
// with its display settings) is made the first time anything needs it: a
// view, the text sizing, saving, the text read or set through the field, or
// the attribute "textfield" (jbox_get_textfield). So a patcher loaded without
// a display makes none. Until then the box's `textfield` is null (its
// `fieldlater` says why, objectbox.h). A caller that changes the text buffer
// of a ready box makes the field first, so that the field announces the
// change as it would have. Other boxes of creation flag 0x800 make their
// field with the box (jbox.cpp).

// The box's text field, made now when it was put off; null for a box without one.
t_object *jbox_textfield(t_jbox *b);
// Whether the box has a text field, made or put off.
bool jbox_hastextfield(t_jbox *b);
// Makes b's text field (nothing when the class "textfield" is not
// registered): the text of the text buffer, else d's "text"; then d's
// "textcolor". d may be null.
void jbox_maketextfield(t_jbox *b, struct _dictionary *d);

// objectbox.cpp. The states of an object box's `fieldlater`:
enum {
    JNEWOBJ_FIELD_MADE = 0,   // the field is made (or the box has none)
    JNEWOBJ_FIELD_LATER = 1,  // put off, while the box is made
    JNEWOBJ_FIELD_READY = 2,  // put off, and the box is ready: a field made now is ready at once
    JNEWOBJ_FIELD_NOTYET = 3  // put off, and the box has not reached the step that makes a field:
                              // everything behaves as without a field
};
// The `fieldlater` of b when it is an object box, else JNEWOBJ_FIELD_MADE.
char jnewobj_fieldlater(t_jbox *b);
// The step of jbox_new that makes the field, for an object box whose field
// is put off: from now on it is made on need. False for any other box.
bool jnewobj_fieldstep(t_jbox *b);
// The field put off made now, with the object box's settings, ready when the
// box is (b's field, or null, when it is not put off or not yet).
t_object *jnewobj_textfield(t_jbox *b);

// ==== Reading the box record (boxrecord.cpp) =================================

// The record's text into the box's text buffer, then the patcher's "#1"-style
// arguments substituted in the text and in every other key (the forms before
// substitution kept as "frozen_text", frozen attributes and "replaced_args").
void jbox_readtext(t_jbox *b, struct _dictionary *d);
// A record without "patching_rect" gets one from its "rect", else from the
// class prototype's "rect" (the prototype itself is never changed).
void jbox_rectfallback(t_jbox *b, struct _dictionary *d);
// Adds the class attribute's attribute-attributes from a metadata text:
// "key" (long 1) or "key=value" entries joined by "|"; "label", "category",
// "style" and "alias" values are symbols, others parsed. The entry
// "@FONTSIZES" stands for fontsizes when that is not null.
void jbox_attr_addmetadata(t_class *c, const char *name, const char *meta, const char *fontsizes);
