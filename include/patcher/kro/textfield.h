/*
 * textfield.h - the text field of a box, and the sizing of text boxes by
 * their text.
 *
 * A box made with creation flag 0x800 owns a text field: an object of the
 * class "textfield" (name space "nobox") that holds the box's text as one
 * zero-terminated UTF-8 string, its colour, margins and editing flags. The
 * field lays the text out and paints it in the box, measures it for the box's
 * sizing, and tells the box and its views when the text or a display setting
 * changes - but only once the box is "ready" (jbox_ready), so that loading a
 * box announces nothing.
 *
 * Text boxes (class flag 0x800) size themselves by asking their field
 * ("getlayoutinfo"): their height follows the wrapped text, a line count can
 * be kept while the width changes, the width can be fitted to the text, and
 * a font change keeps a box's line count and its proportion of text to box.
 *
 * Main thread only. Functions given a null field, box or text return -1 (or
 * null, or do nothing, as each says) without a console line.
 */
#ifndef KRO_TEXTFIELD_H
#define KRO_TEXTFIELD_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/jgraphics.h"

KRO_EXTERN_C_BEGIN

struct _jbox;       /* the box header (t_jbox, jbox.h) */
struct _dictionary; /* dictionary (dictionary.h) */

/* ==== The record ============================================================ */

/* The text field of one box. Every field belongs to the main thread. */
typedef struct _textfield {
    t_object tf_ob;          /* object header */
    t_object *owner;         /* the box the field belongs to; not owned */
    char *text;              /* the text, zero-terminated UTF-8 (sysmem block of textsize + 1 bytes), owned */
    kro_int textsize;        /* bytes the block holds before its terminating zero (31 at creation) */
    t_jrgba textcolor;       /* text colour; (0, 0, 0, 1) at creation */
    double textmargins[4];   /* left, top, right, bottom margin between box edge and text, canvas units */
    double emwidth;          /* width of "M" in the current font, rounded up; set by the last measuring */
    double lineheight;       /* height of "M" in the current font, rounded up; set by the last measuring */
    t_symbol *emptytext;     /* text shown (in grey) while the field is empty; the empty symbol when none */
    t_object *editview;      /* view whose text editor is editing the text, or null; not owned */
    char editonclick;        /* a click starts editing (1) */
    char selectallonedit;    /* editing starts with all text selected (1) */
    char noactivate;         /* the box does not take keyboard focus (0) */
    char readonly;           /* typing cannot change the text (0) */
    char wordwrap;           /* the text wraps at the box width, else one line (1) */
    char useellipsis;        /* a line that does not fit ends in an ellipsis (0) */
    char autoscroll;         /* the editor scrolls with the caret (0) */
    char wantsreturn;        /* Return is typed into the text (1) */
    char wantstab;           /* Tab is typed into the text (0) */
    char autofixwidth;       /* the box width follows the text (0) */
    char isediting;          /* a view is editing (set with editview) (0) */
    char underline;          /* the font is underlined (0) */
    char dontsave;           /* the box base does not save the text (0) */
    char visible;            /* the field is shown (1) */
    char ready;              /* the owner box is finished; changes are announced (0) */
} t_textfield;

/* ==== Class and life cycle ================================================== */

/* Registers the class "textfield" in "nobox". Called once by the patcher
 * library's start-up; later calls do nothing. */
void textfield_initclass(void);
/* argv[0]: the owner object; argv[1] (optional): a dictionary whose string
 * "text" becomes the text. Null (with a console error) without an owner or
 * without memory. Caller owns (object_free). */
t_textfield *textfield_new(t_symbol *s, kro_int argc, t_atom *argv);
/* Frees the text block (the class's free routine). */
void textfield_free(t_textfield *x);

/* ==== The text ============================================================== */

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

/* ==== Editing, layout, painting, measuring ================================== */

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

/* ==== Text box sizing and fonts (methods of text-box classes) =============== */

/* which: "patching_rect" or "presentation_rect"; any other name does nothing. */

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

/* ==== Used by the box base ================================================== */

/* The text's size limit on a proposed rectangle of a text box without
 * growboth: at least one "M" wide, and exactly as high as its wrapped text
 * (at least one line). Nothing for a box without a text field. */
void jbox_checktextsize(struct _jbox *b, t_rect *r);

KRO_EXTERN_C_END

#endif /* KRO_TEXTFIELD_H */
