// application.h - the application object "kroapplication": nested main loops
// ("run"/"quit" with a run level), the end of the toolkit application, and the
// event timer that drives the idle tick (declared in kro/tick.h).
//
// There is one instance, made at start-up and bound to the symbol
// "kroapplication". Invariant: the run level counts the "run" loops that have
// not been told to end; "quit" at run level 0 is the only way this object
// ends the toolkit application. Everything here runs on the main thread.
#pragma once

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/plughost.h"
#include "kro/tick.h"
#include "objects/creators.h"  // the key classes' hub outlets

KRO_EXTERN_C_BEGIN

// The instance record.
typedef struct _kroapplication {
    t_object a_ob;       // header
    kro_int a_runlevel;  // depth of nested "run" loops not yet told to end; main thread
    void *a_eventtimer;  // the event timer (a toolkit timer), or null; owned; main thread
} t_kroapplication;

// Makes the class "kroapplication" (methods "run", "quit" and "notify", code
// only) and registers it in "nobox". Later calls do nothing.
void kroapplication_initclass(void);
// The constructor: run level 0, no timer; binds the instance to the symbol
// "kroapplication" and attaches it to the object bound to "kro" (when there
// is one) to hear its attribute changes.
t_kroapplication *kroapplication_new(void);
// Removes the timer, detaches from "kro" and unbinds the symbol when it
// still names x.
void kroapplication_free(t_kroapplication *x);
// Raises the run level to L and dispatches toolkit messages, waiting for
// them, until the run level is no longer L or the toolkit quits. 0.
kro_int kroapplication_run(t_kroapplication *x);
// Above run level 0: lowers it by 1 (whatever the flag). At run level 0: a
// non-zero flag ends the toolkit application, flag 0 does nothing. 0.
kro_int kroapplication_quit(t_kroapplication *x, kro_int flag);
// "attr_modified" of "eventinterval" from the object bound to "kro"
// re-installs the event timer. 0.
kro_int kroapplication_notify(t_kroapplication *x, t_symbol *sendername, t_symbol *message, void *sender,
                              void *data);

// The "kro" object's "eventinterval" in ms, at least 1 (2 while there is no
// "kro" object): the event timer's period.
kro_int kroapplication_eventinterval(void);

// The one instance made at start-up (s_the_app), or null.
t_object *kroapplication_instance(void);
// Makes the instance once (the class first) and stores it as the one instance.
t_object *kroapplication_startup(void);

// Application event loops (counted only; the toolkit has one loop). With
// flag 0 and at most one loop counted: 0, nothing. Otherwise one loop fewer
// and the toolkit application ends. 0.
kro_int app_quit(kro_int flag);
// Counts one application loop; the toolkit's own loop is already running.
void app_run(void);

// Opens a document named on the command line as if it had been dropped on
// the application: one pair of enclosing double quotes is stripped and the
// name goes through an open-documents event (ae_docopen). 1 when the file
// exists and was opened (a document was made or shown), else 0: a missing
// file posts nothing, a document that could not be read posts its errors.
// text is not owned.
kro_int app_opendocument(const char *text);

// Installs app_eventhandler for the application's own events (activation,
// commands, font choices, menu tracking): the last start-up step.
void app_setup(void);
// The application's events (struct t_app_event, platform/appeventdispatch.h):
// a command goes to interface_process with the front window (consumed when
// handled, unless it is the system's "hide"); activation resumes the
// scheduler, deactivation suspends it and closes temporary windows; a font
// choice sets the "kro" object's "fontpanelfont..." attributes; a menu item
// under the pointer shows its clue. 1 when consumed.
kro_int app_eventhandler(const struct t_app_event *event);

// Document events (the platform's "open application", "open documents",
// "print documents" and "quit"). On Linux the handlers are called directly
// with an in-memory event: ae_init has nothing to install and answers 0.
kro_int ae_init(void);
// Opens each file of the event's document list with dropload, in order; a
// file that exists but cannot be opened puts "<name>: error opening file"
// and -1 into the reply and ends the walk. sysiac_iterate's result.
kro_int ae_docopen(struct appevent *event, struct appevent *reply);
// Posts the bug line "ae_printfs: jpatcher has to print" for each file.
kro_int ae_docprint(struct appevent *event, struct appevent *reply);
// Runs the quit sequence: -128 when it did not go ahead, else 0.
kro_int ae_quit(struct appevent *event, struct appevent *reply);

// The key entries (kro_unicodekeydown, kro_unicodekeyup, plug_dokey): kro/plughost.h,
// beside the "key" objects that they send to.

KRO_EXTERN_C_END

// How "quit" at run level 0 ends the toolkit application: null restores the
// toolkit's quit. Tests install a recorder. Main thread.
void kroapplication_setendfunction(void (*end)(void));

#ifdef _WIN32
// Run once from the low-priority queue after start-up (Windows, where each
// program window carries its own menu bar): when no program window has a
// menu bar, shows the console window, so that one is on screen. Answers null.
void *kroapplication_checkmenubar(void *, t_symbol *, int16_t, t_atom *);
#endif
