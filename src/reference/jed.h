// jed.h - text editor windows ("jed", in "nobox"): an object that owns a
// window object ("jwind") whose content is a text editor with a find bar
// above it. Every plain-text window of the system is one: new text, a file
// opened as text, a legacy document that is not a patcher, dumps and
// histories. A jed may have an owner that is told the final text and may
// take over saving, closing and commands.
//
// A jed lives until "close" (the window's close sequence) or its owner frees
// it; every open jed stays reachable from this module. Main thread only.
#pragma once

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

struct binbuf;

/* Registers the class "jed" and its two preferences ("jed_fontname",
 * "jed_fontsize"); once. */
void jed_initclass(void);
/* A new editor with the owner (may be null); bit 0 of flags keeps its window
 * hidden. Null when it cannot be made. Freed with object_free (or "close"). */
t_object *jed_new(t_object *owner, kro_int flags);
/* Replaces the whole text: encoding null takes UTF-8 when valid, else Mac
 * Roman; other encodings are converted to UTF-8. Does not mark the text
 * changed. 0, or -1 for a missing jed or text or a failed conversion. */
kro_int jed_settext(t_object *jed, const char *text, t_symbol *encoding);
/* Inserts the text at the caret (no detection: null is UTF-8); marks the
 * text changed. 0 or -1. */
kro_int jed_inserttext(t_object *jed, const char *text, t_symbol *encoding);
/* A new shown editor with the message text of b (no title); when the text
 * cannot be made b is cleared and "Out of memory" shown. */
void jed_binbuf(struct binbuf *b);
/* Opens the file (a legacy binary patcher as its message text) in a new
 * shown editor; read failures are posted. */
void jed_openfile(const char *name, int16_t path);
/* The open dialog for patcher files, then jed_openfile. */
void jed_open(void);

/* The editor made last that is still open, or null. */
t_object *jed_latest(void);

KRO_EXTERN_C_END
