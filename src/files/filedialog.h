// filedialog.h - the file dialogs, as far as they are built: the open dialog
// and the save dialog, and the key under which the dialogs that follow remember
// their folder.
//
// The dialog windows belong to the application shell, a higher room; this
// module reaches them through a small backend that the shell installs at
// start-up (and tests install to script answers). Until one is installed
// the open dialog answers cancel, as every dialog does without a display.
//
// Threads: main thread only; dialogs are modal. No lock.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* The four-character key of the dialogs that follow ('mopn' the Open
 * command, 'otxt' opening a text file, 'msav' saving under a new name, 'expi'
 * exporting an image); 0 at start. It stays until it is set again. */
extern t_fourcc g_file_dialogkey;

/* Sets g_file_dialogkey. */
void dialog_setkey(t_fourcc key);

/*
 * The open dialog: lets the user choose one existing file of the types
 * (count 0: any type). 0 when a file was chosen: name (KRO_FILENAME_MAX
 * bytes) gets its name, *path its folder's id and *type its type; -1 when
 * cancelled, the out-values left as they were.
 */
int16_t open_dialog(char *name, int16_t *path, t_fourcc *type, const t_fourcc *types, int16_t count);

/*
 * The save dialog: lets the user name a file to write, proposing name (in:
 * the proposed name, out: the chosen one, KRO_FILENAME_MAX bytes) and one of
 * the types (count 0: any). 0 when confirmed, with *path the folder's id and
 * *type the chosen type; -1 when cancelled, the out-values left as they were.
 */
int16_t saveasdialog_extended(char *name, int16_t *path, t_fourcc *type, const t_fourcc *types, int16_t count);

KRO_EXTERN_C_END

// The dialog bodies that the shell installs; a null member keeps the default,
// which answers cancel.
struct filedialog_backend {
    // Runs the open dialog for the types (not owned; count 0: any type) under
    // the dialog key: 0 with name (KRO_FILENAME_MAX bytes), *path and *type
    // set, or -1 when cancelled.
    int16_t (*open)(char *name, int16_t *path, t_fourcc *type, const t_fourcc *types, int16_t count,
                    t_fourcc key);
    // Runs the save dialog the same way; name holds the proposed name on entry.
    int16_t (*saveas)(char *name, int16_t *path, t_fourcc *type, const t_fourcc *types, int16_t count,
                      t_fourcc key);
};

// Installs the backend (copied); null restores the default. Main thread.
void filedialog_install(const filedialog_backend *backend);
