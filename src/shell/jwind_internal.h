// jwind_internal.h - the window object's record, for the shell's own files
// and tests.
#pragma once

#include "kro/jwind.h"
#include "kro/object.h"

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
