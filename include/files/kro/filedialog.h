/*
 * filedialog.h - the file dialogs (open, save, choose a folder) and the
 * folders they remember.
 *
 * Callers describe the next dialog with one-shot presets (its folder, the
 * type selected in a save dialog's type menu, whether the file name's
 * suffix follows the chosen type), lasting texts (prompt and message) and a
 * four-character key that stays until it is set again ('mopn' the Open
 * command, 'otxt' opening a text file, 'msav' saving under a new name,
 * 'expi' exporting an image). A dialog without a folder preset starts in
 * the folder last confirmed under its key; a confirmed dialog records its
 * folder there. The remembered folders are read from "krodialogpaths.txt"
 * in the preferences folder at start-up and written back at quit.
 *
 * The dialogs are modal; without a display they answer cancel. The
 * scheduler's stop keys are not heeded while one is open.
 *
 * Threads: main thread only.
 */
#ifndef KRO_FILEDIALOG_H
#define KRO_FILEDIALOG_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* The key of the dialogs that follow; 0 at start. */
extern t_fourcc g_file_dialogkey;

/* ==== Presets and texts (exported) ======================================== */

/* Sets g_file_dialogkey; also reachable as the thing of the symbol
 * "dialog_setkey" once fileutils_init has run. */
void dialog_setkey(t_fourcc key);
/* Presets the next save dialog's folder when force is non-zero or the "kro"
 * object's option "setdlgtofilepath" is on; otherwise nothing. */
void saveasdialog_pathset(int16_t path, int16_t force);
/* Replace the kept copy of a text (null: empty); each stays until set again.
 * A prompt titles the dialog's window ("Open", "Save" or "Choose Folder"
 * without one); a message is shown above its list. */
void saveas_promptset(const char *text);
void open_promptset(const char *text);
void open_messageset(const char *text);
void saveas_messageset(const char *text);
/* One-shot presets of the next save dialog: whether choosing a type changes
 * the file name's suffix, and the type selected at the start. */
void saveas_autoextension(char flag);

/* ==== Dialogs (exported) ================================================== */

/*
 * The open dialog: the user chooses one existing file of the types (count
 * 0: any), offered by suffix (case ignored) with every folder. 0 when one
 * was chosen: name (KRO_FILENAME_MAX bytes) its name, *path its folder, *type
 * its type told from its suffix and contents; -1 when cancelled, the
 * out-values unchanged.
 */
int16_t open_dialog(char *name, int16_t *path, t_fourcc *type, const t_fourcc *types, int16_t count);
/*
 * The save dialog: name (KRO_FILENAME_MAX bytes) holds the default file name
 * and gets the chosen one (at most 255 bytes). With more than one type, a
 * menu of the types ("format descriptions", else the four characters) lets
 * the user choose; with auto-extension on, choosing a type changes the
 * name's suffix to that type's first one. 0 when confirmed: *path the
 * folder, *type the chosen type (the only one of a single-type list); 1 when
 * cancelled: name and *path unchanged, *type the preselected type or 0.
 */
int16_t saveasdialog_extended(char *name, int16_t *path, t_fourcc *type, const t_fourcc *types, int16_t count);
/* The older save dialog for patchers: types {'krob', 'TEXT'} with a flag
 * pointer ({'TEXT'} without), *binary 2 for 'krob' and 0 otherwise on
 * confirmation. 0 confirmed, 1 cancelled. */
int16_t saveas_dialog(char *name, int16_t *path, int16_t *binary);
/* The folder chooser: 0 and the chosen folder's id, or -1 when cancelled. */
int16_t getfolder(int16_t *path);

KRO_EXTERN_C_END

#endif /* KRO_FILEDIALOG_H */
