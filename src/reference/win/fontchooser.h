// fontchooser.h - the font panel's window on Windows: the system's font
// dialog (platform/win/fontdialog.h) over the panel's targets and the "kro"
// object's "fontpanelfontname", "fontpanelfontsize" and "fontpanelfontface".
//
// Showing the panel posts k_eventpump_choosefont to the application's event
// window, whose procedure then runs the modal dialog (fontchooser_run), so
// the caller returns at once; an open dialog is only brought to the front.
// Hiding closes the open dialog. While it runs, keys that stand for a menu
// shortcut go to the window that keyboard commands address. Main thread.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Runs the font dialog for the panel's targets until it is closed. Nothing
// while one is open.
void fontchooser_run(void);
// The application's event window (an HWND), which showing the panel posts
// to: asked of the function the application installs when it makes its
// event pump. Until then, or while it answers null, showing does nothing.
void fontchooser_seteventwindow(void *(*eventwindow)(void));

KRO_EXTERN_C_END
