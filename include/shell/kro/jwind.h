/*
 * jwind.h - the window object: any object that wants a top-level window
 * makes one of class "jwind" (in "nobox", with itself as the one object
 * argument) and becomes its owner ("assoc"). The window object owns the
 * toolkit window and talks to its owner only through attributes and named
 * messages; many of its attributes are the owner's, read and written through
 * it. Without a display a window object has no toolkit window, and every
 * operation that needs one does nothing.
 *
 * Also: walks over all program windows, the close sequence with the question
 * whether to save changes, Save and Save As through the owner, the window
 * lines of legacy patchers. Main thread.
 */
#ifndef KRO_JWIND_H
#define KRO_JWIND_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

struct binbuf;
typedef struct _jwind t_jwind;

/* Builds and registers the class "jwind" once. */
void jwind_initclass(void);
/* The constructor: argv[0] an object atom holding the owner; null otherwise. */
void *jwind_new(t_symbol *s, kro_int argc, t_atom *argv);
/* Makes the toolkit window from the owner's "windowrect" (x and y both 0:
 * only the size, the window keeps its cascade place). */
void jwind_makewind(t_jwind *x);
void jwind_free(t_jwind *x);

/* The close sequence: 0 when closed or hidden, -1 when it did not close. */
kro_int jwind_close(t_jwind *x);
/* Save through the owner: 0 on success. */
kro_int jwind_save(t_jwind *x);
/* Save As through the owner: 0 on success, -1 when cancelled. */
kro_int jwind_saveas(t_jwind *x);
/* Appends the legacy window lines (prefix s, e.g. "#Q") to b. */
void jwind_savewindow(t_jwind *x, struct binbuf *b, t_symbol *s);
/* A legacy window command: the first atom names the sub-command. */
void jwind_window(t_jwind *x, t_symbol *s, kro_int argc, t_atom *argv);

/* Number of the toolkit's top-level windows (all kinds). Exported. */
kro_int jwind_getcount(void);
/* The window object of top-level window index, or null. Exported. */
t_object *jwind_getat(kro_int index);
/* The window object of the active top-level window, or null. Exported. */
t_object *jwind_getactive(void);
t_object *jwind_fromsyswind(void *native);
t_object *jwind_withnativehandle(void *ignored, void *handle);
t_object *jwind_getnext(t_jwind *x);
t_object *jwind_getprev(t_jwind *x);
t_object *jwind_getbottomwindow(void);
t_object *jwind_gettopwindow(void);
/* Closes every program window, those with a close button first, last index
 * first. 0 when all closed, -1 when one refused. */
kro_int jwind_closeall(void);
/* fn(owner, arg, window object) for each program window with an owner, last
 * index first, until one answers non-zero (that answer), else 0. */
kro_int jwind_iterate(void *ignored, kro_int (*fn)(t_object *owner, void *arg, t_object *wind), void *arg);
kro_int jwind_canclose(t_jwind *x);
void jwind_checkactive(t_jwind *x);
void jwind_atbclick(t_jwind *x, kro_int h, kro_int v);
/* "Untitled1", "Untitled2", ... (never reused). */
t_symbol *jwind_nextuntitled(void);
/* Sends "refresh" to every window object, last first (a font or look change). */
void kro_refreshall(void);
/* Closes the toolkit's temporary windows (menus and the like). */
void jwind_close_temporaries(void);
/* Every window with an owner: a click brings it to the front only when flag
 * is 0 (the "allwindowsactive" preference); owners get "invalidatetoolbar". */
void jwind_setactivelock(kro_int flag);
/* The active-window lock: while set, a window brought to the front does not
 * become the active window (the inspector holds it around its edits). */
void jwind_setlockactivewindow(kro_int flag);
kro_int jwind_getlockactivewindow(void);
/* The owner's patcher made not dirty (the "clean" of the quit sequence). */
void wind_clean(t_object *owner);
/* Every window's owner cleaned. */
void wind_allclean(void);
/* The quit sequence: every window asked to close, then the application ends. */
void wind_quit(void);

KRO_EXTERN_C_END

#endif
