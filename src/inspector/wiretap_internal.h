// wiretap_internal.h - what the Watchpoints window reads and changes of a
// watchpoint, and the history ring ("history") that keeps its atoms.
//
// A watchpoint's last message, count and history are written by the thread
// that sends through the watched cord and read by the main thread; every
// call here takes the watchpoint's own lock, so a reader never sees a half
// recorded message. Everything else is main thread only.
#pragma once

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/wiretap.h"
// The class set-up, run once by the program's start-up.
KRO_EXTERN_C_BEGIN

/* Registers "wiretap", the Watchpoints window's classes and "history" in
 * "nobox", binds "tapcontroller_show", defines "tapwindow_rect", installs the
 * cords' calls and makes the empty watchpoint list and id table. Once; called
 * by the patcher library's set-up. */
void wiretap_initclass(void);

KRO_EXTERN_C_END

KRO_EXTERN_C_BEGIN

/* ==== The history ring ===================================================== */

typedef struct _history t_history;

/* A new ring of capacity atoms (2048 when capacity is below 1); null when
 * memory runs out. Free with object_free. Not locked: the owner locks. */
t_history *history_new(kro_int capacity);
/* Appends the atoms oldest first; once full, each overwrites the oldest. */
void history_append(t_history *h, kro_int ac, const t_atom *av);
/* Position pos (0 = oldest) into *a: 0, or -1 outside 0..count-1. */
kro_int history_getatom(t_history *h, kro_int pos, t_atom *a);
kro_int history_count(t_history *h);
void history_clear(t_history *h);
/* The n atoms before the newest, newest first (n 0 means 3, above 16 means
 * 16), as text cut to size - 1 bytes and ended; empty below 2 atoms. */
void history_recenttext(t_history *h, kro_int n, char *text, kro_int size);
/* Every atom, oldest first, as text. With *text null: *text becomes a new
 * block (caller frees with sysmem_freeptr) and *length its length. With a
 * buffer: at most *length - 1 bytes and a zero; *length the bytes written. */
void history_wholetext(t_history *h, char **text, kro_int *length);

/* ==== A watchpoint as the window sees it =================================== */

/* The watchpoint at index i of the list (ascending id), or null. */
t_object *wiretap_getindex(kro_int i);
/* The name it is registered under in "nobox". */
t_symbol *wiretap_getname(t_object *w);
kro_int wiretap_getid(t_object *w);
kro_int wiretap_getflags(t_object *w);
/* The flags operation (re-registers the monitor, tells the cord), called
 * directly: attached rows are not told. */
void wiretap_changeflags(t_object *w, kro_int flags);
t_symbol *wiretap_getsenderclass(t_object *w);
t_object *wiretap_getpatcher(t_object *w);
struct _jpatchline *wiretap_getcord(t_object *w);
kro_int wiretap_getcount(t_object *w);
void wiretap_resetcount(t_object *w);
kro_int wiretap_gethistoryon(t_object *w);
void wiretap_sethistoryon(t_object *w, kro_int on);
kro_int wiretap_historycount(t_object *w);
void wiretap_clearhistory(t_object *w);
void wiretap_recenttext(t_object *w, kro_int n, char *text, kro_int size);
/* The whole history text: a new block (caller frees), *length its length. */
char *wiretap_wholetext(t_object *w, kro_int *length);

KRO_EXTERN_C_END

// The Watchpoints window's side, called by the watchpoints (tapwindow.cpp).
void tapwindow_initclasses(void);
void tapviewer_addwiretap(t_object *w, t_object *viewer);
void tapcontroller_redraw(void);
extern "C" void tapcontroller_show(void);
// The window's patcher and the table of the current viewer, or null.
t_object *tapcontroller_patcher(void);
struct _jdataview *tapviewer_dataview(void);
// The number badge of a watchpoint with flags and id in a cell width wide.
void tapviewer_paintbadge(struct _jgraphics *g, double width, kro_int flags, kro_int id);
