// jclue_internal.h - what the clue record (jclue.cpp) and the clue window
// (cluewindow.cpp) share. Main thread.
#pragma once

#include "kro/kro_types.h"
#include "kro/object.h"

// The clue window's colours, by role.
enum t_jclue_colour { JCLUE_USER_BG = 0, JCLUE_TEXT = 1, JCLUE_SYSTEM_BG = 2 };

// The colour of a role as red, green, blue, alpha (0..1).
void jclue_getcolour(t_jclue_colour which, double rgba[4]);
// The rectangle the next clue window opens at (x, y, width, height); writable.
double *jclue_defrect(void);

// The class "jclue" ("notify", "updatelookandfeel"); once.
void jcluewindow_initclass(void);
// When the window exists: shows the clue (background of its kind, both
// texts, the boxes laid out again once the window's view is listened to).
void jcluewindow_write(kro_int kind, const char *headline, const char *text);
// When the window exists and has a view: its rectangle into r -> true.
bool jcluewindow_getrect(double r[4]);
// A colour preference changed: the window follows at once when it shows it.
void jcluewindow_colourchanged(t_jclue_colour which);
// The window's patcher while it exists, or null (its boxes: the text box
// first, then the head box).
t_object *jcluewindow_getpatcher(void);
// Installs the window's hooks into the clue record (patcher/cluehooks.h):
// its class and preferences at jclue_initclass, and each write shown.
void cluewindow_install(void);
