// filehooks.cpp - fills the ground floor's path service with the path layer,
// its file dialogs with the dialogs of this room, its gate of a document's
// own work with this room's (workgate.h), and adds the "kro" object's file
// messages.
#include "files/filehooks.h"

#include "files/krofiles.h"
#include "files/workgate.h"
#include "kernel/filedialoghooks.h"
#include "kernel/pathhooks.h"
#include "kernel/workgatehooks.h"
#include "kro/external.h"
#include "kro/filedialog.h"
#include "kro/locatefile.h"
#include "kro/path.h"
#include "files/path_internal.h"
#include "files/external_internal.h"

// 0 a file, 1 a folder, -1 nothing of that name.
static int16_t path_itemkind(const char *name, int16_t path)
{
    t_fileinfo info = {};
    if (path_fileinfo(name, path, &info) != 0)
        return -1;
    return (info.fi_flags & PATH_FILEINFO_FOLDER) ? 1 : 0;
}

static const t_pathhooks s_paths = {
    .path_opensysfile = path_opensysfile,
    .path_createsysfile = path_createsysfile,
    .path_createsysfilename = path_createsysfilename,
    .path_tonativename = path_tonativename,
    .path_topathname = path_topathname,
    .path_frompathname = path_frompathname,
    .path_frompotentialpathname = path_frompotentialpathname,
    .path_itemkind = path_itemkind,
    .locatefile_extended = locatefile_extended,
    .external_load = external_load,
};

static const t_filedialoghooks s_dialogs = {
    .open_dialog = open_dialog,
    .saveasdialog_extended = saveasdialog_extended,
};

static const t_workgatehooks s_workgate = {
    .outside = workgate_outside,
    .refuses = workgate_refuses,
    .writes = workgate_writes,
};

void files_install_hooks(void)
{
    kro_hooks_install(kro_pathhooks, &s_paths);
    kro_hooks_install(kro_filedialoghooks, &s_dialogs);
    kro_hooks_install(kro_workgatehooks, &s_workgate);
    krocontrol_addfamily(krofiles_methods);
}
