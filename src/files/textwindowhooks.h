/*
 * textwindowhooks.h - the text windows and text dialogs, as the rooms below
 * them reach them: text editor windows (a loaded text file, a buffer of
 * atoms, a new empty one) and the box text editor.
 *
 * Provided by the reference room through kro_textwindowhooks; see
 * kernel/upcall.h for how the table is filled and what an empty one answers
 * (no window: null, and a dialog that was never shown).
 */
#ifndef KRO_FILES_TEXTWINDOWHOOKS_H
#define KRO_FILES_TEXTWINDOWHOOKS_H

#include "kernel/upcall.h"
#include "kro/object.h"

struct t_textwindowhooks {
    void (*jed_openfile)(const char *name, int16_t path); /* a text file in a text window */
    void (*jed_binbuf)(struct binbuf *b);                 /* a buffer's text in a text window */
    t_object *(*jed_new)(t_object *owner, kro_int flags); /* a new text window, or null */
    /* The box text editor: 0 and the edited text in *result (freed with
     * sysmem_freeptr) when confirmed, else non-zero. */
    kro_int (*jdialog_boxeditorwindow)(t_object *box, t_object *view, const char *label, const char *text,
                                       kro_int flags, char **result);
};

extern t_textwindowhooks kro_textwindowhooks;

#endif
