// krowindow.h - the console window, its object "jkrowindow" (the table of
// lines is kroviewer.h): drains the console's ring
// into rows of its table box, at most once per 200 ms while texts keep coming,
// joining partial lines; shows the console patcher "Kro"; saves its rows as
// text; remembers its column widths in "krowindow.kropref".
//
// Main thread, except the hooks the console queue calls from posting threads
// (which only set the flush element or the delay clock).
#pragma once

#include "kro/kro_types.h"
#include "kro/krowindow.h"
#include "kro/object.h"

struct _jkrowindow;
typedef struct _jkrowindow t_jkrowindow;
struct _postrow;

// Registers the classes "jkrowindow", "kroviewer" and "postrow" and installs
// the console queue's shell hooks (draining, showing, weak references).
void jkrowindow_initclass(void);
// The console, made on first use; null when it cannot be made.
t_jkrowindow *jkrowindow_get(void);
// The console object, or null before the first show.
t_jkrowindow *jkrowindow_instance(void);
// Shows the console (making it on first use) and lets queued texts in.
void jkrowindow_show(void);
// The flush: moves up to 10,000 waiting texts into rows.
void jkrowindow_qfn(t_jkrowindow *x);
// Writes the visible cells of every row, joined by ": ", each row ended by a
// carriage return, to a new file: 0, or non-zero (and an error line) when the
// file cannot be made.
kro_int jkrowindow_saveto(t_jkrowindow *x, const char *filename, int16_t path);
// Runs a console command ("cut", "copy", "clr", "selectall", "sortbytime",
// "kroclearall", "reveal" and "dialog" of the one selected row's object): 1
// when handled, -1 for "reveal" and "dialog" without a table or a selected
// row, else 0.
kro_int jkrowindow_command(t_jkrowindow *x, t_symbol *command);
// Whether the command is enabled now.
kro_int jkrowindow_commandenabled(t_jkrowindow *x, t_symbol *command);
// The console window was closed: remember its column widths; when not
// quitting, the console stops opening at start-up.
void jkrowindow_windowclosed(t_jkrowindow *x);
// At quit: writes the column widths to "krowindow.kropref" and frees the
// console.
void jkrowindow_shutdown(void);
// The console font: a size > 0 and a name replace the stored ones; with a
// console its table takes them and the row height of the font. Null console:
// only the stored values change (used at the next creation).
void jkrowindow_setfont(t_jkrowindow *x, t_symbol *name, double size);
// The stored window rectangle (x, y, width, height) and font.
void jkrowindow_getrect(double rect[4]);
t_symbol *jkrowindow_getfontname(void);
double jkrowindow_getfontsize(void);
// Reveals the first object's patcher (opening its window) and sends its view
// "inspector" with the boxes ("#B") of the objects that have one.
KRO_EXTERN_C_BEGIN
void object_inspect(kro_int count, t_object **objects);
KRO_EXTERN_C_END
// The console's table box is losing a view: when it is the last one, the
// console keeps the column widths it shows.
struct _kroviewer;
void jkrowindow_tableviewgoing(struct _kroviewer *table);
// The row the current line continues, or null (tests).
struct _postrow *jkrowindow_currentrow(t_jkrowindow *x);

KRO_EXTERN_C_BEGIN
// The view that shows the object's patcher (for a box, its object's), or
// null; with open set, the patcher's window is shown first.
t_object *object_reveal(t_object *o, kro_int open);
// "tinge" to the view with the objects (at most 259; a longer list is cut).
void object_tinge(t_object *view, kro_int count, t_object **objects);
// Reveals the first object (opening its window) and tinges them all.
void object_show(kro_int count, t_object **objects);
// The same without opening a window.
void object_show_ifvisible(kro_int count, t_object **objects);
KRO_EXTERN_C_END
