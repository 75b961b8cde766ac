// menubar.h - the Win32 menu bars of program windows: which windows carry a
// copy of the application bar (shell/win/sysmenu_win.h), and keeping a bar on
// one line by moving the items that do not fit into a last submenu titled
// ">>".
//
// Main thread only (the thread that made the windows).
#pragma once

#include <windows.h>

#include <vector>

#include "kro/kro_types.h"

// The window property that marks a subclassed program window.
#define JWIND_PROPERTY L"JWNDDATA"

// The calling thread's top-level windows that are program windows (they
// carry JWIND_PROPERTY), in z-order from the top.
std::vector<HWND> jwind_menubarwindows();

KRO_EXTERN_C_BEGIN

/* Keeps the bar of window on one line for a window of that outer size:
 * pushes the right-most items into ">>" while the bar wraps, or pops them
 * back while it fits. Each try measures the bar laid out for that size.
 * 0 when no item moved (and without a bar); else 1 when the last item moved
 * went into ">>", -1 when it came back. */
kro_int jwind_fitmenubar(HWND window, kro_int width, kro_int height);
/* 1 when the bar's present layout puts every item on one row: the layout
 * the system made at the window's last frame change (a new size, SetMenu,
 * DrawMenuBar). 0 when it does not, when an item has no place in it yet,
 * and without a bar. Nothing is laid out again. */
kro_int jwind_menubaronerow(HWND window);
/* After SetMenu (which lays the bar out for the window's present size):
 * a bar on one row is left as it is, nothing measured or drawn; otherwise
 * jwind_fitmenubar for the window's size, and the bar drawn again when
 * items moved. */
void jwind_fitnewmenubar(HWND window);
/* The overflow submenu of a bar: its last item when titled ">>" with a
 * submenu; null otherwise. */
HMENU jwind_getoverflowmenu(HMENU bar);
/* Moves the last item before ">>" to the top of the overflow submenu (made
 * when missing); 1 when an item moved. */
kro_int jwind_menuoverflow_push(HWND window);
/* Moves the first overflow item back in front of ">>"; ">>" goes with its
 * last item. Non-zero when an item moved. */
kro_int jwind_menuoverflow_pop(HWND window);

KRO_EXTERN_C_END
