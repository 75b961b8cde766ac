// filedialog.cpp - the file dialogs (kro/filedialog.h) on Windows: the
// common open and save dialogs and the folder browser, with the filter
// list built from the suffix registry. Paths cross the dialog boundary as
// UTF-16 (path_topotentialunicodename, path_fromunicodepathname).
//
// Invariants: each dialog takes its folder preset (the save dialog also its
// selected type and auto-extension presets) whether confirmed or not; a
// cancelled dialog leaves the caller's name, folder and type untouched; a
// confirmed open or save dialog records its folder under the dialog key.
// The type of a saved file follows the chosen name's suffix, which picking
// a filter changes in the dialog (see saved_type).
//
// The dialogs run through the installed backend (files/filedialog.h); the
// program installs the native one. Main thread only; no lock.
#include "files/win/filedialog.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "files/dialogpaths.h"
#include "files/workgate.h"
#include "kro/fileformat.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "platform/mainget.h"
#include "platform/win/filedialog.h"
#include "platform/win/wide.h"
#include "files/path_internal.h"
#include "kernel/binbuf_internal.h"
#include "kernel/fileformat_internal.h"
#include "files/filedialog_internal.h"

namespace {

constexpr t_fourcc kBinary = KRO_FOURCC('k', 'r', 'o', 'b');
constexpr t_fourcc kText = KRO_FOURCC('T', 'E', 'X', 'T');
constexpr size_t kFolderMax = 2048;  // UTF-16 units of a first folder's name

// The dialogs' owner: the main frame window (null without a program window).
HWND dialog_owner() { return static_cast<HWND>(main_get_frame()); }

std::string lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// The full UTF-16 name of the first folder: the preset, else the folder
// remembered under the dialog key; empty when neither or too long.
std::wstring first_folder(int16_t preset)
{
    if (!preset && (!g_file_dialogkey || fileutils_getdialogpath(g_file_dialogkey, &preset) != 0))
        return std::wstring();
    uint16_t *units = nullptr;
    kro_int length = 0;
    if (!preset || path_topotentialunicodename(preset, "", &units, &length) != 0)
        return std::wstring();
    std::wstring folder;
    if (size_t(length) < kFolderMax)
        folder.assign(units, units + length);
    sysmem_freeptr(units);
    return folder;
}

// Open: folders, and files whose suffix (or compound suffix) is one of the
// listed types' suffixes, case ignored; everything without a type list.
bool offers(const filedialog_request *r, const char *native, bool isfolder)
{
    const filedialog_win *w = filedialog_winof(r);
    if (isfolder || w->types.empty())
        return true;
    const char *slash = std::strrchr(native, '\\');
    const char *leaf = slash ? slash + 1 : native;
    char suffix[FILEFORMAT_SUFFIX_MAX], compound[FILEFORMAT_SUFFIX_MAX];
    fileformat_suffix(leaf, suffix);
    fileformat_suffix2(leaf, compound);
    for (const t_filtertype &t : w->types)
        for (const std::string &s : t.suffixes)
            if ((suffix[0] && lower(s) == lower(suffix)) || (compound[0] && lower(s) == lower(compound)))
                return true;
    return false;
}

// Save: the name the dialog shows once the index-th listed type is picked,
// as the save dialog's hook changes it.
void retype(const filedialog_request *r, int index, const char *name, char *out)
{
    const filedialog_win *w = filedialog_winof(r);
    std::wstring changed = filterlist_typechanged(utf8_to_wide(name), w->filters, index + 2, w->defext);
    std::snprintf(out, KRO_FILENAME_MAX, "%s", changed.empty() ? name : wide_to_utf8(changed).c_str());
}

// The portable request over w: texts not copied, valid while the caller's.
filedialog_request request_of(filedialog_kind kind, filedialog_win &w, const char *title, const char *message,
                              const std::string &folder, const char *name)
{
    int selected = w.index >= 2 ? w.index - 2 : 0;
    return {kind, title, message, folder.c_str(), name, 0, nullptr, selected, 0, offers, retype, &w};
}

// Runs the dialog: the chosen path as UTF-16 (the native backend's own, or
// the scripted answer's), empty when cancelled, and the filter picked.
std::wstring run(filedialog_request &r, filedialog_win &w, int *index)
{
    filedialog_answer a;
    if (!filedialog_runbackend(&r, &a))
        return std::wstring();
    *index = w.chosenindex ? w.chosenindex : a.selected + 2;
    return w.chosen.empty() ? utf8_to_wide(a.path) : w.chosen;
}

// The type of a saved name: the picked filter's type when its suffixes hold
// the name's suffix (so a suffix that several types share follows the
// user's pick), else the type registered for the suffix, 0 when none.
t_fourcc saved_type(const filedialog_win &w, int index, const char *name)
{
    char suffix[FILEFORMAT_SUFFIX_MAX];
    fileformat_suffix(name, suffix);
    int entry = 2;  // the filter index of the next type with suffixes
    for (const t_filtertype &t : w.types) {
        if (t.suffixes.empty())
            continue;
        if (entry++ != index)
            continue;
        for (const std::string &s : t.suffixes)
            if (suffix[0] && lower(s) == lower(suffix))
                return t.type;
    }
    t_fourcc kind = 0;
    fileformat_type(name, &kind);
    return kind;
}

// The path id and name of a chosen path; false when it does not resolve.
bool split(const std::wstring &chosen, bool mustexist, int16_t *where, char *name)
{
    if (chosen.empty())
        return false;
    std::vector<uint16_t> units(chosen.begin(), chosen.end());
    units.push_back(0);
    return path_fromunicodepathname(units.data(), where, name, mustexist) == 0;
}

int native_run(const filedialog_request *r, filedialog_answer *)
{
    filedialog_win *w = filedialog_winof(r);
    switch (r->kind) {
    case FILEDIALOG_OPEN:
        return filedialog_open_run(dialog_owner(), w->filters, w->index, w->folder, w->title, &w->chosen);
    case FILEDIALOG_SAVE:
        return filedialog_save_run(dialog_owner(), w->filters, w->index, w->name, w->folder, w->title, w->defext,
                                   &w->chosen, &w->chosenindex);
    case FILEDIALOG_FOLDER:
        return filedialog_folder_run(dialog_owner(), &w->chosen);
    }
    return -1;
}

}  // namespace

std::vector<t_filtertype> filedialog_wintypes(const t_fourcc *types, int16_t count)
{
    std::vector<t_filtertype> out;
    for (int16_t i = 0; types && i < count; i++) {
        t_filtertype t = {types[i], {}, ""};
        t_symbol *found[FILEFORMAT_MAX_TYPESUFFIXES];
        kro_int n = FILEFORMAT_MAX_TYPESUFFIXES;
        fileformat_typetosuffix(types[i], found, &n);
        for (kro_int k = 0; k < n; k++)
            t.suffixes.emplace_back(found[k]->s_name);
        t_symbol *description = n > 0 ? fileformat_suffixtodesc(found[0]) : nullptr;
        if (description && description->s_name)
            t.description = description->s_name;
        out.push_back(t);
    }
    return out;
}

filedialog_win *filedialog_winof(const filedialog_request *r)
{
    // The bodies below pass their own, writable description as rules.
    return static_cast<filedialog_win *>(const_cast<void *>(r->rules));
}

void filedialog_installnative(void)
{
    static const filedialog_backend backend = {native_run};
    filedialog_install(&backend);
}

//==============================================================================
// The dialogs.

int16_t open_dialog(char *name, int16_t *path, t_fourcc *type, const t_fourcc *types, int16_t count)
{
    count = types && count > 0 ? count : 0;
    filedialog_win w;
    w.types = filedialog_wintypes(types, count);
    w.filters = filterlist_build(w.types, true);
    t_fourcc preselected = type ? *type : count ? types[0] : 0;
    w.index = filterlist_index(w.types, preselected);
    w.folder = first_folder(filedialog_takeopenfolder());
    w.title = utf8_to_wide(filedialog_openprompt());
    const std::string folder = wide_to_utf8(w.folder);
    filedialog_request r = request_of(FILEDIALOG_OPEN, w, filedialog_openprompt(), filedialog_openmessage(), folder, "");
    char chosen[KRO_FILENAME_MAX];
    int16_t where = 0;
    int index = 0;
    if (!split(run(r, w, &index), true, &where, chosen))
        return 1;
    t_fourcc kind = 0;
    if (count)
        fileformat_filetype(chosen, where, &kind, types, count, 1);
    else
        fileformat_type(chosen, &kind);
    return filedialog_confirmed(chosen, where, kind, name, path, type);
}

int16_t saveasdialog_extended(char *name, int16_t *path, t_fourcc *type, const t_fourcc *types, int16_t count)
{
    count = types && count > 0 ? count : 0;
    filedialog_win w;
    w.types = filedialog_wintypes(types, count);
    w.filters = filterlist_build(w.types, false);
    t_fourcc preselected = filedialog_takeselectedtype();
    filedialog_takeautoextension();  // the hook changes the suffix whatever this says
    if (!preselected)
        preselected = type && *type ? *type : count ? types[0] : 0;
    w.index = filterlist_index(w.types, preselected);
    w.folder = first_folder(filedialog_takesavefolder());
    const std::string given = name ? name : "";
    w.name = utf8_to_wide(given.c_str());
    char suffix[FILEFORMAT_SUFFIX_MAX];
    fileformat_typesuffix(given.c_str(), suffix, types, count);
    w.defext = utf8_to_wide(suffix[0] == '.' ? suffix + 1 : suffix);
    w.title = utf8_to_wide(filedialog_saveprompt());
    const std::string folder = wide_to_utf8(w.folder);
    filedialog_request r =
        request_of(FILEDIALOG_SAVE, w, filedialog_saveprompt(), filedialog_savemessage(), folder, given.c_str());
    char chosen[KRO_FILENAME_MAX];
    int16_t where = 0;
    int index = 0;
    if (!split(run(r, w, &index), false, &where, chosen) || !chosen[0])
        return 1;
    workgate_chosen(chosen, where);  // the user's own choice: its next write is the user's
    t_fourcc kind = saved_type(w, index, chosen);
    return filedialog_confirmed(chosen, where, kind, name, path, type);
}

int16_t saveas_dialog(char *name, int16_t *path, int16_t *binary)
{
    static const t_fourcc both[] = {kBinary, kText};
    t_fourcc type = binary && *binary ? kBinary : kText;
    int16_t result = saveasdialog_extended(name, path, &type, binary ? both : &kText, binary ? 2 : 1);
    if (result == 0 && binary)
        *binary = type == kBinary ? 2 : 0;
    return result;
}

int16_t getfolder(int16_t *path)
{
    filedialog_win w;
    const std::string nofolder;
    filedialog_request r = request_of(FILEDIALOG_FOLDER, w, "", "", nofolder, "");
    char leaf[KRO_FILENAME_MAX] = "";
    int16_t where = 0;
    int index = 0;
    if (!split(run(r, w, &index), true, &where, leaf) || leaf[0])
        where = 0;
    if (path)
        *path = where;
    return where ? 0 : -1;
}
