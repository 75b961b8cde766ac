// jweb.h - the web-view box "jweb": a web page in a patcher, driven by
// messages, with its own browsing history (jwebhistory.cpp) and one web
// component per patcher view (webcomponent.h).
//
// The box record below is read by the history and the components; every
// field belongs to the main thread.
#pragma once

#include <string>

#include "kro/jbox.h"
#include "kro/linklist.h"
#include "kro/outlet.h"

struct t_workorigin;

// Codes of the actions run over the components (jweb_do).
enum {
    JWEB_NAVIGATE = 1,
    JWEB_BACK = 2,
    JWEB_FORWARD = 3,
    JWEB_RELOAD = 4,
    JWEB_SHOW = 5,
    JWEB_HIDE = 6,
    JWEB_FINDNEXT = 7,
    JWEB_FINDPREV = 8,
    JWEB_COPY = 9
};

typedef struct _jweb {
    t_jbox j_box;                 // box header
    t_outlet *outlet;             // the only outlet, untyped
    t_symbol *url;                // attribute "url"; the empty symbol at creation; may be null after "back"
    t_symbol *lastnavigated;      // URL most recently loaded by painting; null at creation
    t_symbol *title;              // current page title; the empty symbol after each new load
    t_linklist *components;       // the web components (WebComponent*), one per view; not owned
    char action;                  // action being run over the components, 0 when none
    char scrollbars;              // attribute "scrollbars"
    char res_report;              // attribute "res_report"
    char autosize;                // attribute "autosize"
    double widthmargin;           // autosize: canvas width kept right of the box
    double heightmargin;          // autosize: canvas height kept below the box
    t_linklist *history;          // visited pages (t_jweb_history*), newest first; owned; null before a visit
    t_linklist *stack;            // navigation stack of URL symbols, index 0 the newest; null before a visit
    kro_int stackpos;             // index of the page shown; 0 = the newest
    char push;                    // whether the next visit is pushed onto the stack; 1 at creation
    t_symbol *prevurl;            // URL before the current load, restored when it fails
    t_symbol *prevtitle;          // title before the current load
    t_symbol *pendingurl;         // URL given before any component existed; null when none
    char patcher_title;           // attribute "patcher_title"
    t_symbol *patcher_title_prefix;  // attribute "patcher_title_prefix"
    char enablefind;              // attribute "enablefind"
    t_object *findmaster;         // view whose find bar drives this box; not owned; null when none
    char *findtext;               // text to search for (sysmem block), owned; null when none
    char frompatch;               // set while a load asked by the patch runs (its links pass)
    // Whose work asked for each page (workorigin.h): the page's events are
    // that work's. Null: a user's, or no document's. Not owned.
    const t_workorigin *origin;         // of url
    const t_workorigin *prevorigin;     // of prevurl
    const t_workorigin *pendingorigin;  // of pendingurl
} t_jweb;

// One visited page ("jweb_history" in "nobox").
typedef struct _jweb_history {
    t_object ob;
    t_symbol *url;         // the page URL; the empty symbol in a new entry
    t_symbol *title;       // the page title when last visited
    kro_int views;         // number of visits
    kro_int last_access;   // systime_seconds of the last visit, as a 32-bit long
} t_jweb_history;

KRO_EXTERN_C_BEGIN

// Sets up the "jweb" class (and the history class) once. Main thread.
void jweb_initclass(void);

// Loads url (null: nothing to load) in every component, for the work
// running now.
void jweb_read(t_jweb *x, t_symbol *url);
// Loads a file by name; the empty symbol opens the file dialog.
void jweb_readfile(t_jweb *x, t_symbol *name);
// Turns the text of a program link into atoms: kind 1 outputs "kromessage",
// kind 0 sends the message to "kro".
void jweb_kromessage(t_jweb *x, kro_int kind, const char *text);

// The callbacks of the bridge (the context is the box).
void jweb_titlecallback(void *x, const char *title);
void jweb_resourcecallback(void *x, kro_int total, kro_int completed, kro_int failed);
void jweb_historycallback(void *x, const char *url);
void jweb_errorcallback(void *x, const char *text);
void jweb_krourlcallback(void *x, kro_int kind, const char *text);

// Draws the placeholder (the unlocked look) into g for a box of that size.
void jweb_paintinfo(t_jweb *x, t_jgraphics *g, double width, double height);
// The resize step of a component whose watched canvas changed size.
void jweb_resizehack(t_jweb *x, t_object *view);

// History (jwebhistory.cpp).
void jweb_history_init(void);
// url: a writable text with room for one more character (a "/" may be appended).
t_jweb_history *jweb_history_add(t_jweb *x, char *url, t_symbol *title);
void jweb_history_pushtostack(t_jweb *x, t_jweb_history *entry);
void jweb_history_canback(t_jweb *x, kro_int *out);
void jweb_history_canforward(t_jweb *x, kro_int *out);
t_symbol *jweb_history_back(t_jweb *x);
t_symbol *jweb_history_forward(t_jweb *x);
void jweb_history_get(t_jweb *x);
void jweb_history_write(t_jweb *x, t_symbol *s, kro_int ac, t_atom *av);
int16_t jweb_history_getpath(void);
void jweb_history_free(t_jweb *x);
// Reads a history file back into a box that has a list already: "_default",
// "_documentation" or a plain name in the history folder, the open dialog
// without a symbol; each entry is recorded as a visit with its views and last
// access, then the list is sorted. Errors are reported on the box.
void jweb_history_read(t_jweb *x, t_symbol *s, kro_int ac, t_atom *av);
// Sorts the list by last access, oldest first (unsigned, stable).
void jweb_history_sort(t_jweb *x);

KRO_EXTERN_C_END

// Turns one piece of a link into an atom: a number when it reads as one
// (digits, "-" first only, one "."), else a symbol (exposed for tests).
void jweb_make_atom(t_atom *a, const std::string &piece);
// Valid UTF-8 of text, each invalid byte replaced by U+FFFD.
std::string jweb_utf8(const char *text);
