// textprefs_internal.h - reading a text preference file that may hold only
// messages of its own kind (the public part is kro/textprefs.h).
//
// A text preference file is message text evaluated line by line, so a line
// put into it by someone else could send any message to any bound object
// (open a web page, quit). Each reader of the program's own files names the
// messages its file holds; every other message is refused with a console
// line and not evaluated.
#pragma once

#include "kro/textprefs.h"
// Calls of kro/textprefs.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* preferences_path without creation, for the application's older folder
 * name ("kroplay Folder") when name is null or empty. */
int16_t preferences_oldpath(const char *name, int16_t *path);
/* Not exported. Tests: the folder that stands for the user's
 * application-data folder (copied); null goes back to the real one. */
void textpreferences_setfolder(const char *folder);

/* The buffer's text in a new handle (*h; caller frees with sysmem_freehandle)
 * and its length (*size); the buffer is freed. 0, or -1 with *h null and
 * *size 0 when memory runs out. */
int16_t textpreferences_closetohandle(t_binbuf *b, t_handle *h, kro_int *size);

/* The "kro" object's "recentfile" (type, full path name, time; 0: now), as
 * the saved lines send it: nothing is stored in the player edition. 0. */
kro_int recent_recentfile(t_symbol *type, t_symbol *pathname, kro_int time);
/* Fills the command's enumerated items of the menu (not owned) from the list,
 * reading "recentitems.txt" on first use; the list stays empty here, so the
 * items are only cleared. */
void recent_enumerate(t_object *menu, t_symbol *command);
/* The entry whose menu item number is item, or null; nothing is opened. */
t_recentfile *recent_fromcmd(kro_int item);
/* Shutdown step: the list is not written. */
void recent_save(void);

/* Appends "kro recentfile <type> <full path> <time>;\n" (type and path
 * spelled as message text) to h -> 0, or the status of the path look-up or
 * -1 when h cannot grow (nothing appended then). */
int16_t recent_writeline(const t_recentfile *entry, t_handle h);
/* Removes and frees the entry with the smallest time (the first of equal
 * ones) from the list (flags 4: entries are memory blocks). */
void recent_prune(t_linklist *list);
/* The entry of the same name, path id and type, or null. */
t_recentfile *recent_find(t_linklist *list, t_symbol *name, int16_t path, t_fourcc type);
/* 1 when a is newer than b (goes before it in the list). */
kro_int recent_isnewer(const t_recentfile *a, const t_recentfile *b);

KRO_EXTERN_C_END

// Whether one message of a settings file is one of its own: the ac atoms of
// the message (its semicolon not included), the receiver first.
using t_textprefs_allow = bool (*)(kro_int ac, const t_atom *av);

// textpreferences_read of the file `name` of the preferences folder (path
// 0, flags 0) that evaluates only the messages allow takes. A message it
// refuses, and every message with a comma or a dollar argument, is posted as
// "<name>: <receiver> <selector>: not a setting of this file, not run". 0, or
// -1 when nothing was read. Main thread.
int16_t textpreferences_readsome(const char *name, t_textprefs_allow allow);
