// jwind_internal.h - the window object's record, for the shell's own files
// and tests.
#pragma once

#include "kro/jwind.h"
#include "kro/object.h"
// Calls of kro/jwind.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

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

KRO_EXTERN_C_END

class KroTopLevelWindow;

#define JWIND_MAXPENDING 20

struct _jwind {
    t_object ob;                              // the object header
    void *obex;                               // extension record
    KroTopLevelWindow *window;                // the toolkit window; owned; null without a display
    t_object *assoc;                          // the owner; not owned
    kro_int refcount;                         // holders keeping the window: close only hides while > 0
    t_symbol *pendingflags[JWIND_MAXPENDING]; // legacy "window" options waiting for "exec"
    t_atom pendingrect[4];                    // x, y, width, height waiting for "exec"
    kro_int npending;                         // used entries of pendingflags
    char pendingrectset;                      // pendingrect waits
    char hasmenu;                             // the "hasmenu" attribute
};

// Called (later, on the main thread) when the last visible program window
// has gone; the application installs the end of the run here. Null: nothing.
void jwind_setlastwindowhandler(void (*handler)(void));
// The toolkit window told the window object that it was hidden or deleted.
void jwind_windowhidden(void);
// True when x has the message (object_getmethod answers method_false for none).
bool jwind_hasmethod(void *x, t_symbol *s);
// The class's attributes (jwindattr.cpp) and legacy window messages (jwindlegacy.cpp).
void jwind_addattributes(t_class *c);
void jwind_addlegacymessages(t_class *c);

// Calls of kro/jwind.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Every window's owner cleaned. */
void wind_allclean(void);

/* The quit sequence: every window asked to close, then the application ends. */
void wind_quit(void);

KRO_EXTERN_C_END
