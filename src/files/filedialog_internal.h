// filedialog_internal.h - the calls of kro/filedialog.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/filedialog.h"

KRO_EXTERN_C_BEGIN

/* Presets the next open dialog's folder. Not exported. */
void opendialog_pathset(int16_t path);

void saveas_setselectedtype(t_fourcc type);

/* Start-up: binds "dialog_setkey", empties the list and reads
 * "krodialogpaths.txt" (its lines reach fileutils_setdialogpath through the
 * "kro" object's "setdialogpath"). */
void fileutils_init(void);
/* Records the folder (a full path name) for the key made of the symbol's
 * first four characters, padded with spaces; a name that does not resolve to
 * a folder is ignored. */
void fileutils_setdialogpath(t_symbol *key, t_symbol *folder);
/* The folder recorded for the key: 0 and *path, or -1. */
int16_t fileutils_getdialogpath(t_fourcc key, int16_t *path);
/* Quit: writes the records whose folders still exist to
 * "krodialogpaths.txt" ("kro setdialogpath <key> <folder>;" each). */
void fileutils_saveprefs(void);
/* An empty text; nothing calls it. */
const char *file_errorstring(void);
/* Does nothing; nothing calls it. */
void fileouch(void);

KRO_EXTERN_C_END
