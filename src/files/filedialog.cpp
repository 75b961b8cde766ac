// filedialog.cpp - the file dialogs: the dialog key, the open dialog and the
// save dialog, which run through the backend the shell installs (filedialog.h).
//
// Invariant: a cancelled dialog leaves the caller's out-values untouched;
// the backend answers into copies that are handed out only on success.
//
// Main thread only; no lock.
#include "files/filedialog.h"

#include <cstdio>

#include "kro/path.h"

t_fourcc g_file_dialogkey = 0;

namespace {

// The default dialogs, without a display: cancelled.
int16_t open_cancelled(char *, int16_t *, t_fourcc *, const t_fourcc *, int16_t, t_fourcc) { return -1; }

filedialog_backend s_backend = {open_cancelled, open_cancelled};  // the dialog bodies in use; main thread

}  // namespace

void filedialog_install(const filedialog_backend *backend)
{
    s_backend.open = backend && backend->open ? backend->open : open_cancelled;
    s_backend.saveas = backend && backend->saveas ? backend->saveas : open_cancelled;
}

void dialog_setkey(t_fourcc key) { g_file_dialogkey = key; }

namespace {

using t_dialogbody = int16_t (*)(char *, int16_t *, t_fourcc *, const t_fourcc *, int16_t, t_fourcc);

// Runs a dialog body on copies of the out-values (chosen: the proposed name,
// kind: the proposed type) and hands them out only when it was not cancelled.
int16_t run_dialog(t_dialogbody body, char *chosen, t_fourcc kind, char *name, int16_t *path, t_fourcc *type,
                   const t_fourcc *types, int16_t count)
{
    int16_t folder = 0;
    if (body(chosen, &folder, &kind, count > 0 ? types : nullptr, count > 0 ? count : 0, g_file_dialogkey) != 0)
        return -1;
    chosen[KRO_FILENAME_MAX - 1] = 0;
    if (name)
        std::snprintf(name, KRO_FILENAME_MAX, "%s", chosen);
    if (path)
        *path = folder;
    if (type)
        *type = kind;
    return 0;
}

}  // namespace

int16_t open_dialog(char *name, int16_t *path, t_fourcc *type, const t_fourcc *types, int16_t count)
{
    char chosen[KRO_FILENAME_MAX] = "";
    return run_dialog(s_backend.open, chosen, 0, name, path, type, types, count);
}

int16_t saveasdialog_extended(char *name, int16_t *path, t_fourcc *type, const t_fourcc *types, int16_t count)
{
    char chosen[KRO_FILENAME_MAX] = "";
    if (name)
        std::snprintf(chosen, sizeof chosen, "%s", name);
    return run_dialog(s_backend.saveas, chosen, count > 0 && types ? types[0] : 0, name, path, type, types, count);
}
