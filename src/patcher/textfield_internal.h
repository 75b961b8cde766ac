// textfield_internal.h - the text field's layout question in the form the
// box's text sizing uses (jboxtext.cpp): the answer of "getlayoutinfo" and
// the box widths that give the same answer, so that stepping through widths
// skips those that change nothing.
//
// Main thread only.
#pragma once

#include "kro/textfield.h"
// Calls of kro/textfield.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Registers the class "textfield" in "nobox". Called once by the patcher
 * library's start-up; later calls do nothing. */
void textfield_initclass(void);
/* argv[0]: the owner object; argv[1] (optional): a dictionary whose string
 * "text" becomes the text. Null (with a console error) without an owner or
 * without memory. Caller owns (object_free). */
t_textfield *textfield_new(t_symbol *s, kro_int argc, t_atom *argv);
/* Frees the text block (the class's free routine). */
void textfield_free(t_textfield *x);

/* Copies text (not kept) into the field and announces the change; the same
 * text again changes and announces nothing. 0; -1 for null arguments; -4
 * (console error, text unchanged) when memory runs out. */
kro_int textfield_settext(t_textfield *x, const char *text);
/* Adds text (not kept) at the end / the start; announces. 0 or -1. */
kro_int textfield_appendtext(t_textfield *x, const char *text);
kro_int textfield_prependtext(t_textfield *x, const char *text);
/* Makes the block n + 1 bytes, keeping its contents (cut at n bytes when
 * shorter); textsize = n. 0; -1 for a null field or no memory (unchanged). */
kro_int textfield_resizetextbuffer(t_textfield *x, uint32_t n);
/* *text = the text (not owned); *size (may be null) = textsize. 0 or -1. */
kro_int textfield_gettextptr(t_textfield *x, const char **text, uint32_t *size);
/* The text (not owned); null for a null field. */
const char *textfield_getptr(t_textfield *x);
/* The text to show in view: in an unlocked view the owner box's frozen text
 * when it has one, else the field's text (not owned). */
const char *textfield_getptr_forview(t_textfield *x, t_object *view);
/* Writes "text" = the text into d; nothing for a null dictionary. */
void textfield_appendtodictionary(t_textfield *x, struct _dictionary *d);
/* Announces a text change: only when ready - rectangles validated and the
 * box notification "textchanged" when the owner is in a patcher; then the
 * owner is sent "textchanged". */
void textfield_notifytextchanged(t_textfield *x);

/* editview = view (not owned); isediting = (view != null). */
void textfield_seteditview(t_textfield *x, t_object *view);
/* The owner box's font, underlined when "underline" is set. Caller destroys
 * it (jfont_destroy); null for a null field or owner. */
t_jfont *textfield_createfont(t_textfield *x);
/* Fills layout with the text to show in view (the empty text when empty),
 * the font, and the box rectangle less the margins. 0; -1 for a null layout
 * or field or when no font can be made. */
kro_int textfield_newtextlayout(t_textfield *x, t_object *view, t_jtextlayout *layout);
/* Paints the text into view's drawing context; nothing in the editing view
 * or without a drawing context. */
void textfield_paint(t_textfield *x, t_object *view);
/*
 * Measures the text (margins included). *width and *height carry the
 * available size in (values below one "M" are raised to it) and the needed
 * size out; *numlines gets the line count; *minwidth / *minheight the size of
 * one "M" plus margins. The text wraps at *width less the margins when
 * "wordwrap" is on. While editing, a text that ends in a line break is
 * measured with "M" on its last line. Nothing without a font.
 */
void textfield_getlayoutinfo(t_textfield *x, kro_int includewhitespace, double *width, double *height,
                             kro_int *numlines, double *minwidth, double *minheight);
/* The class's "notify": once ready, passes changes of the display attributes
 * on to the owner box's views as box notifications. */
kro_int textfield_notify(t_textfield *x, t_symbol *s, t_symbol *msg, void *sender, void *data);

/* Wraps the box's text into n lines in the rectangle which (n 0: one line,
 * widening by at most 20 % for a two-line text). */
void jbox_reline(struct _jbox *b, t_symbol *which, kro_int n);
/* Fits the width of one rectangle to the text ("bfixwidth"): no argument
 * "patching_rect", a symbol the rectangle it names, an object a view. */
void jbox_bfixwidth(struct _jbox *b, t_symbol *s, kro_int argc, t_atom *argv);
/* Resets the chosen rectangle's size from the class's prototype. 0. */
kro_int jbox_set_to_defaultsize(struct _jbox *b, t_symbol *s, kro_int argc, t_atom *argv);
/* The rectangle bfixwidth acts on; *view (may be null) gets the view named
 * by an object atom, else null. */
t_symbol *jbox_whichviewrect(struct _jbox *b, kro_int argc, t_atom *argv, t_object **view);
/* Measures at the rectangle's width: *lines the line count, *ratio the
 * measured text width over the rectangle's width. Either may be null. */
void jbox_measuretext(struct _jbox *b, t_symbol *which, kro_int *lines, double *ratio);
/* Relines to lines, then sets the width to ceil(measured width / ratio). */
void jbox_fontfixwidth(struct _jbox *b, t_symbol *which, kro_int lines, double ratio);
/* Stores the font (name, size in points, face 0..3) and re-measures the box,
 * keeping its line count when "fixwidthonfontchange" is on. */
void jbox_updatefont(struct _jbox *b, t_symbol *name, double size, kro_int face);
/* jbox_updatefont with the other two values unchanged. jbox_setfontsize
 * converts the size of a legacy document (patcher "fileversion" 0). */
void jbox_setfontname(struct _jbox *b, t_symbol *name);
void jbox_setfontsize(struct _jbox *b, double size);
void jbox_setfontface(struct _jbox *b, kro_int face);
/* Validates the rectangles, notifies "fontchanged" and repaints the box. */
void jbox_fontchanged(struct _jbox *b);
/* The legacy font message: font number and point size. */
void jbox_bfont(struct _jbox *b, int16_t size, int16_t font);
/* Sets the rectangle (not kept) scaling the font with its height. */
void jbox_setrect_scalefontsize(struct _jbox *b, t_symbol *which, const t_rect *r);

/* The text's size limit on a proposed rectangle of a text box without
 * growboth: at least one "M" wide, and exactly as high as its wrapped text
 * (at least one line). Nothing for a box without a text field. */
void jbox_checktextsize(struct _jbox *b, t_rect *r);

KRO_EXTERN_C_END

// One answer of the field for a box of the given size.
struct t_fieldmeasure {
    double width = 0;      // width the text needs, margins included
    double height = 0;     // height the text needs, margins included
    kro_int lines = 0;     // number of lines
    double minwidth = 0;   // one "M" plus margins
    double minheight = 0;  // one line plus margins
    double samefrom = 0;   // every box width strictly between samefrom and sameto
    double sameto = 0;     // gives this same answer
};

// textfield_getlayoutinfo(x, 1, &width, ...) for a box of that width (an
// infinite width: no wrapping), with the range of box widths that answer the
// same. Without size, the width and height the text needs are not measured
// (only the lines, the range and the minimum size), at a few steps per line.
// False, and *out all zero, without a font. The box's height plays no part.
bool textfield_measure(t_textfield *x, double width, t_fieldmeasure *out, bool size = true);
