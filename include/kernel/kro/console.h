/*
 * console.h - console lines: posting, error counting and the raw output channels.
 *
 * Every diagnostic of the system and of externals is a console line of one of
 * four kinds (0 normal, 1 error, 2 warning, 3 bug) with the level 7. Each
 * posting function formats its text exactly once, into an area that belongs to
 * the call, cuts it to at most 2047 bytes and hands it unchanged to the
 * console (object_poststring), which copies it. A "%" inside a posted text is
 * therefore shown as it is. Every function here may be called from any thread.
 *
 * Two channels bypass the console: cpost writes to standard output (file
 * descriptor 1) and hate writes to standard error, the debugger output.
 */
#ifndef KRO_CONSOLE_H
#define KRO_CONSOLE_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Line kinds, as object_poststring takes them. */
enum {
    KRO_POST_NORMAL = 0,
    KRO_POST_ERROR = 1,
    KRO_POST_WARNING = 2,
    KRO_POST_BUG = 3
};

/* The level byte every console line carries. */
#define KRO_POST_LEVEL 7

/* Longest console line in bytes; longer text is cut (the area is one byte more). */
#define KRO_POST_MAXTEXT 2047

/* ---- Posting (any thread) ----------------------------------------------- */
/* The eight posting functions below (post, kro_error, warn, bug, object_post,
 * object_error, object_warn, object_bug) are defined by one macro,
 * KRO_DEFINE_POST in src/kernel/console.cpp: a search for their definitions by
 * name finds nothing there. */

/* A normal line (kind 0) with no object. */
void post(const char *fmt, ...) KRO_PRINTF(1, 2);
/* An error line (kind 1) with no object; counted and dispatched as object_error.
 * The C library has its own error(), which a plug-in would reach first, so the
 * symbol is kro_error and error(...) is mapped to it here; the binding table
 * keeps the name "error". */
void kro_error(const char *fmt, ...) KRO_PRINTF(1, 2);
#ifdef __GLIBC__
/* The C library's error() is declared before the macro exists, so that its
 * header may also come after this one. */
#include <error.h>
#endif
#define error(...) kro_error(__VA_ARGS__)

/* A normal line about x (null for none; x is not dereferenced and not owned). */
void object_post(t_object *x, const char *fmt, ...) KRO_PRINTF(2, 3);
/* An error line about x; then error_dispatch(x, text) and the error count goes up by 1. */
void object_error(t_object *x, const char *fmt, ...) KRO_PRINTF(2, 3);
/* A warning line about x. */
void object_warn(t_object *x, const char *fmt, ...) KRO_PRINTF(2, 3);
/* A bug line about x. */
void object_bug(t_object *x, const char *fmt, ...) KRO_PRINTF(2, 3);

/* Posts the text as it is (never used as a format), cut to 2047 bytes. Null posts nothing. */
void poststring(const char *s);
/* Posts the atom's text (its piece of atoms_totext: a long "%d", a float "%f",
 * a symbol its text, an object its class name, "$n" and "$text" for dollar
 * atoms) when that text is not empty; separators and null post nothing. */
void postatom(const t_atom *a);
/* Posts an empty line. */
void xsetpost(void);
/* Obsolete: posts the bug line "post_displayrecent: needs to be updated". */
void post_displayrecent(void *ignored);

/* ---- Error count (any thread; atomic) ------------------------------------ */

/* Number of error lines posted since start (or since the last errorcount_set). */
kro_int errorcount_get(void);
/* Sets the error count. */
void errorcount_set(kro_int count);

/* ---- The console window (main thread) ------------------------------------ */

/* Show the console window at start-up (preference "kroatstartup"); main thread. */
extern kro_int g_kro_startupwind;

/* ---- Raw channels (any thread) ------------------------------------------- */

/* Formats like post and writes the text to standard output without adding a
 * newline (callers end their formats with "\n"). At most 2047 bytes. */
void cpost(const char *fmt, ...) KRO_PRINTF(1, 2);

/* ---- The console service (any thread) ------------------------------------ */

/* Flags of a posted text (a bit set). The posting functions pass 7: one
 * posted text, one row. */
#define KRO_POSTFLAG_NEWROW 1     /* finish the line being assembled first */
#define KRO_POSTFLAG_TEXT 2       /* the text is added to the line */
#define KRO_POSTFLAG_ENDLINE 4    /* the line goes into the console now */
#define KRO_POSTFLAG_NEWOBJECT 8  /* new row only when the object differs from the line's */

/* Hands one text to the console: the text, cut to 2047 bytes, is copied into
 * the console's ring of 10,000 entries (once it is full, later texts are
 * dropped until it has been emptied, then one error says so) and, when
 * g_kro_mirrortoconsole is set, written with a newline to standard output.
 * x: the object the text is about, or null (held weakly: the entry forgets it
 * when it is freed). kind: 0 to 3 (anything else is taken as 0). flags: the
 * KRO_POSTFLAG_ bits (7 for a whole line). A null text posts nothing. */
void object_poststring(t_object *x, kro_int kind, kro_int flags, const char *text);

/* Kept for plug-ins: sets both to 0. */
void post_getpos(int16_t *x, int16_t *y);

/* The error objects' listener list (main thread): x (an error object, not
 * owned) starts receiving dispatched errors, newest first; then stops. */
void error_subscribe(t_object *x);
void error_unsubscribe(t_object *x);

KRO_EXTERN_C_END

#endif /* KRO_CONSOLE_H */
