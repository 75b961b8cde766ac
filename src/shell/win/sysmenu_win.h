// sysmenu_win.h - the Windows half of the native menu layer
// (shell/win/sysmenu.cpp) beyond the portable calls of shell/sysmenu.h: the
// application bar that every program window's bar copies, copying a menu,
// reading a menu's record, and the owner window of modal pop-ups.
//
// Main thread only (the thread that made the windows).
#pragma once

#include <windows.h>

#include "kro/kro_types.h"
#include "shell/sysmenu.h"

KRO_EXTERN_C_BEGIN

/* The application bar: one Win32 menu bar, made on first use, that every
 * program window's bar copies. */
t_sysmenu *sysmenu_appbar(void);
/* Copies every item of source (text, data, submenu, id) to the same place of
 * destination; items that cannot be read are skipped. */
void sysmenu_copymenu(t_sysmenu *source, t_sysmenu *destination);
/* The record of a menu made by sysmenu_new: 0 and the record (null for a menu
 * without one), -1 when the menu cannot be read. */
kro_int sysmenu_getdata(t_sysmenu *menu, void **record);
/* The shell's owner of modal pop-ups: the native window of the window the
 * pop-up is for, else the main frame (null: the foreground window). */
void sysmenu_setpopupowner(HWND (*owner)(void));
/* The shell's pictures of item icons (sysmenu_cmdid_seticonindex): a bitmap
 * the maker keeps for as long as the program runs, or null for none. */
void sysmenu_seticonbitmaps(HBITMAP (*bitmap)(kro_int icon));

KRO_EXTERN_C_END
