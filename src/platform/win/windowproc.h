// windowproc.h - the window procedure that program windows get on Windows:
// menu commands, the update before a menu opens, the clue of the item under
// the mouse and the close box reach the program; the menu bar is kept on one
// line; floating tool windows stay above the document windows only while the
// application is active.
//
// What the program does with these is reached through a table of functions
// that the shell installs. Main thread only (the thread of the windows).
#pragma once

#include <windows.h>

#include "kro/kro_types.h"

struct t_jwind_procs {
    // A menu command (its item id) for the window's jwind.
    void (*process)(kro_int id, void *jwind);
    // The update pass before a menu (null: the window has no bar) of the
    // window's jwind opens.
    void (*updatemenu)(HMENU menu, void *jwind);
    // The clue of a command item under the mouse.
    void (*showclue)(kro_int id);
    // 0 when the jwind's window has no close button.
    kro_int (*hasclosebutton)(void *jwind);
    // -1 when the id has no menu item, else 0 (disabled) or 1.
    kro_int (*itemenabled)(kro_int id);
};

KRO_EXTERN_C_BEGIN

/* Installs the shell's functions (copied); null removes them. */
void jwind_setprocs(const t_jwind_procs *procs);
/* Subclasses window for jwind: the previous procedure and jwind are kept in
 * the window's "JWNDDATA" property until jwind_unsubclass or WM_DESTROY. */
kro_int jwind_subclass(HWND window, void *jwind);
/* Puts the previous procedure back and forgets the property. */
void jwind_unsubclass(HWND window);
/* Restacks the thread's tool windows just above its front window with a menu
 * bar, topmost only while the application is active. */
void jwind_restackfloaters(kro_int active);
/* The installed window procedure. */
LRESULT CALLBACK jwind_subclassproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
/* How many times the floaters were restacked (tests). */
kro_int jwind_restackcount(void);

KRO_EXTERN_C_END
