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

/* ==== Text box sizing and fonts (methods of text-box classes) =============== */

/* which: "patching_rect" or "presentation_rect"; any other name does nothing. */

KRO_EXTERN_C_END

#endif /* KRO_TEXTFIELD_H */
