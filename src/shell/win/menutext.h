// menutext.h - the texts and keys of Windows menu items: item labels with
// their "&" mnemonic and accelerator text, the Windows reading of a command's
// shortcut text (function keys included), the plain text of a label, and the
// accelerator entry of a shortcut.
//
// Pure functions (VkKeyScanA aside); main thread or any.
#pragma once

#include <windows.h>

#include "shell/jmenu.h"

// Labels and item texts are built and read in buffers of this many bytes.
#define JMENU_LABELMAX 512

// Shortcut kinds; a function key keeps its number in the reserved field.
enum { JSHORTCUT_NONE = 0, JSHORTCUT_CHAR = 1, JSHORTCUT_FKEY = 2 };
// The key of a function-key shortcut.
#define JSHORTCUT_FKEYCODE 16

KRO_EXTERN_C_BEGIN

/* The label of an item into dest (JMENU_LABELMAX bytes, always terminated):
 * the text with "&" before the first character equal to navkey (0: none),
 * then a tab and the accelerator text of the shortcut (null: none): "Del"
 * for the delete key, else "Ctrl+" (a character key always shows it),
 * "Shift+", "Alt+" and the key or "F<n>". */
void jmenu_getlabelstring(char *dest, kro_int navkey, const char *text, const t_jshortcut *shortcut);
/* The Windows reading of a shortcut text: "shift" sets Shift, "alt" or "opt"
 * Alt; "F" and a decimal number is a function key (F0: no shortcut); else a
 * character key, the delete key when the text holds "del". */
void jmenu_parseshortcut_win(const char *text, t_jshortcut *out);
/* The accelerator entry of an item id's shortcut; 0 when the shortcut has no
 * kind or no key (out untouched), else 1. */
kro_int jmenu_shortcut_toaccel(const t_jshortcut *shortcut, kro_int id, ACCEL *out);
/* The plain text of a label into dest (JMENU_LABELMAX bytes): up to the first
 * tab, each "&" dropped and the character after it kept ("&&" gives "&", a
 * final lone "&" stays). */
void jmenu_label_plaintext(const char *label, char *dest);
/* text with every "&" doubled, cut by whole characters to fit
 * JMENU_LABELMAX bytes with its terminator. */
void sysmenu_doubleamps(const char *text, char *dest);

/* Builds the process's accelerator table from count (item id, shortcut)
 * pairs: one entry per shortcut with a kind and a key, in order. The table
 * (and its entry count) becomes the current one, replacing any earlier. 0, or
 * -1 when the table cannot be made. */
kro_int jmenu_buildaccelerators(const kro_int *ids, const t_jshortcut *shortcuts, kro_int count);
/* The current accelerator table (null: none) and its entry count. */
HACCEL jmenu_accelerators(kro_int *count);

KRO_EXTERN_C_END
