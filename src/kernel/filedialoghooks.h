/*
 * filedialoghooks.h - the file dialogs (kro/filedialog.h of the files room),
 * as the ground floor reaches them: the open and the save dialog over the
 * path layer's folders and types.
 *
 * Provided by the file layer through kro_filedialoghooks (files/filehooks.h
 * fills it); see upcall.h. While the table is empty no dialog is shown and
 * every call answers -1, as a cancelled dialog does: callers use
 * kro_upcall_or(-1, ...), since 0 means a file was chosen.
 */
#ifndef KRO_KERNEL_FILEDIALOGHOOKS_H
#define KRO_KERNEL_FILEDIALOGHOOKS_H

#include "kernel/upcall.h"
#include "kro/kro_types.h"

struct t_filedialoghooks {
    /* The open dialog among the types (count 0: any): 0, name (KRO_FILENAME_MAX
     * bytes), *path and *type of the chosen file; non-zero when cancelled. */
    int16_t (*open_dialog)(char *name, int16_t *path, t_fourcc *type, const t_fourcc *types, int16_t count);
    /* The save dialog, name holding the default name: 0, the chosen name,
     * *path and *type; non-zero when cancelled. */
    int16_t (*saveasdialog_extended)(char *name, int16_t *path, t_fourcc *type, const t_fourcc *types,
                                     int16_t count);
};

extern t_filedialoghooks kro_filedialoghooks;

#endif
