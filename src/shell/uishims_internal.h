// uishims_internal.h - the calls of kro/uishims.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/uishims.h"

KRO_EXTERN_C_BEGIN

/* Start-up: one screen device, then the box colour file's lines are sent to "kro". */
void boxcolor_init(void);
/* Replaces entry index (1..15 only) with color; save non-zero writes the file. */
void boxcolor_setcolor(kro_int index, const t_rgbcolor *color, kro_int save);
/* Writes the 16 lines "kro boxcolor i r g b 0;" (high bytes) to the file. */
void boxcolor_saveprefs(void);

void patcher_getcolor(t_object *ignored, kro_int index, t_rgbcolor *out);
/* Appends "#B" "color" index to b. */
void box_savecolor(struct binbuf *b, kro_int index);
/* Tests: the table back at its first values. Not exported. */
void boxcolor_reset(void);

kro_int c_usecolor(void);

/* The screen pixel at the global point (h, v) as 8-bit values; 0 0 0 when no
 * display holds the point. */
void color_getscreen(kro_int h, kro_int v, kro_int *red, kro_int *green, kro_int *blue);

/* Copies the 16-byte map of keys held now. */
void InterruptGetKeys(unsigned char *keymap);

kro_int AlphaLockDown(void);

/* Non-zero when, among key codes 32..63, exactly command and period are held. */
kro_int keymap_cmdperioddown(void);
/* Main thread: a key of the map pressed (down non-zero) or released. */
void keymap_setkey(kro_int code, kro_int down);
/* Main thread: every key let go (tests; focus lost). */
void keymap_clear(void);
/* Main thread: the map set from the toolkit's keys held now (Ctrl is the
 * command key, 55; the right mouse button the control key, 59; caps lock,
 * 57, while it is on; letters, digits and a few named keys by their classic
 * codes). */
void keymap_update_from_toolkit(void);


/* Start-up: asks the toolkit's queue three times for waiting events. */
void EventStartHack(void);
/* Shows (non-zero) or hides the menu bar; no system menu bar here: nothing. */
void ToggleMenuBar(kro_int show);
/* The pointer hidden or shown once ("hidecursor", "showcursor" of "kro"). */
void cursor_hide(void);
void cursor_show(void);

void arrowcursor(void);
void waitcursor(void);
void editcursor(void);
void handcursor(void);
void crosscursor(void);
void pencilcursor(void);
void blankcursor(void);
void fourgrowcursor(void);
void twogrowcursor(void);
void diaggrowcursor(void);
void nocursor(void);

kro_int patchline_color(void *line, kro_int index);

void StartCursorCheckTask(void);
void CursorVBL(void);
void StopCursorCheckTask(void);
void CallCrsr(void);

KRO_EXTERN_C_END

// Calls of kro/uishims.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Sixtieths of a second, strictly increasing from call to call. Any thread. */
kro_int UniqueTickCount(void);

KRO_EXTERN_C_END
