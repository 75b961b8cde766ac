// startupload.cpp - the start-up folders "extensions" and "init": every
// external and patcher in them is loaded while the kernel starts.
//
// Invariant: an entry is loaded at most once per call and only by the road
// its type names; anything else in the folder is left alone. The reports of
// the original about-box log ("External: ...", "Patcher: ...") go nowhere in
// this system: the loaders post their own failures. Main thread only.
#include "app/startupload.h"

#include "app/appinfo.h"
#include "files/loader.h"
#include "kro/fileformat.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kernel/fileformat_internal.h"
#include "files/loader_internal.h"
#include "files/external_internal.h"

namespace {

constexpr t_fourcc k_unknown = KRO_FOURCC('?', '?', '?', '?');
constexpr t_fourcc k_ilaf = KRO_FOURCC('i', 'L', 'a', 'F');
constexpr t_fourcc k_ilax = KRO_FOURCC('i', 'L', 'a', 'X');
constexpr t_fourcc k_json = KRO_FOURCC('J', 'S', 'O', 'N');
constexpr t_fourcc k_text = KRO_FOURCC('T', 'E', 'X', 'T');
constexpr t_fourcc k_krob = KRO_FOURCC('k', 'r', 'o', 'b');

bool is_external(t_fourcc type) { return type == k_unknown || type == k_ilaf || type == k_ilax; }
bool is_document(t_fourcc type) { return type == k_json || type == k_text || type == k_krob; }

// Loads one entry of a start-up folder by its type.
void load_entry(const char *name, int16_t path, t_fourcc type)
{
    if (is_external(type)) {
        t_symbol *objectname = nullptr;
        nametab_objectname(name, &objectname);
        external_load(name, path, objectname);
    } else if (is_document(type)) {
        startupfile(name, path, type);
    }
    sysabout_post();
}

}  // namespace

void startup_load(const char *foldername)
{
    if (!foldername)
        return;
    int16_t folder = 0;
    if (path_sysnameinpath(foldername, &folder) != 0)
        return;
    t_folderstate *state = path_openfolder(folder);
    if (!state)
        return;
    char name[KRO_FILENAME_MAX];
    t_fourcc type = 0;
    while (path_foldernextfile(state, &type, name, 0))
        load_entry(name, folder, type);
    path_closefolder(state);
}
