// filedialog.cpp - the file dialogs (kro/filedialog.h) over the toolkit's
// windows (Linux): what each dialog offers, how a save dialog's name follows
// its type menu, and how an answer becomes (name, path id, type). The
// presets and texts live in dialogpresets.cpp; Windows has its own bodies
// over the system's dialogs (win/filedialog.cpp).
//
// Invariants: a dialog takes and clears its one-shot presets whether it is
// confirmed or cancelled; a cancelled dialog leaves the caller's name and
// folder untouched (the backend answers into a copy); a confirmed one
// records its folder under the dialog key.
//
// The windows come from the backend the shell installs (files/filedialog.h).
// Main thread only; no lock.
#include "files/filedialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/dialogpaths.h"
#include "kro/fileformat.h"
#include "kro/symbol.h"
#include "files/typecodes.h"
#include "files/workgate.h"
#include "kernel/binbuf_internal.h"
#include "kernel/fileformat_internal.h"
#include "files/filedialog_internal.h"

namespace {

constexpr t_fourcc kBinary = KRO_FOURCC('k', 'r', 'o', 'b');
constexpr size_t kMaxSuffixes = 128;  // suffixes of a save dialog's types, in all
constexpr size_t kNameMax = 255;      // bytes of a file name a save dialog gives

// The types of one dialog and what the rules need of them.
struct TypeRules {
    std::vector<t_fourcc> types;          // the list, in order
    std::vector<std::string> names;       // the menu texts of the types
    std::vector<std::vector<std::string>> suffixes;  // the suffixes registered for each type
    std::vector<std::string> offered;     // every suffix of the listed types, lower case
    bool autoextension = false;
};

std::string lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

TypeRules make_rules(const t_fourcc *types, int16_t count, bool autoextension)
{
    TypeRules r;
    r.autoextension = autoextension;
    size_t total = 0;
    for (int16_t i = 0; types && i < count; i++) {
        r.types.push_back(types[i]);
        t_symbol *desc = fileformat_typetodesc(types[i]);
        char code[5];
        fileformat_typetostring(types[i], code);
        r.names.emplace_back(desc && desc->s_name[0] ? desc->s_name : code);
        t_symbol *found[FILEFORMAT_MAX_TYPESUFFIXES];
        kro_int n = 0;
        fileformat_typetosuffix(types[i], found, &n);
        r.suffixes.emplace_back();
        for (kro_int k = 0; k < n; k++) {
            r.offered.push_back(lower(found[k]->s_name));
            if (total++ < kMaxSuffixes)
                r.suffixes.back().emplace_back(found[k]->s_name);
        }
    }
    return r;
}

const TypeRules &rules_of(const filedialog_request *r) { return *static_cast<const TypeRules *>(r->rules); }

const char *leaf_of(const char *native)
{
    const char *slash = std::strrchr(native, '/');
    return slash ? slash + 1 : native;
}

bool offered(const TypeRules &rules, const char *suffix)
{
    return suffix[0] && std::find(rules.offered.begin(), rules.offered.end(), lower(suffix)) != rules.offered.end();
}

// The open dialog's filter: folders, and files whose suffix (or compound
// suffix) is registered for a listed type, case ignored; everything when no
// type is listed. Pure: the backend may ask from any thread.
bool offers(const filedialog_request *r, const char *native, bool isfolder)
{
    const TypeRules &rules = rules_of(r);
    if (isfolder || rules.types.empty())
        return true;
    char suffix[FILEFORMAT_SUFFIX_MAX], compound[FILEFORMAT_SUFFIX_MAX];
    fileformat_suffix(leaf_of(native), suffix);
    fileformat_suffix2(leaf_of(native), compound);
    return offered(rules, suffix) || offered(rules, compound);
}

// The save dialog's name once the type entry index is chosen: with
// auto-extension, a suffix registered for a listed type and not ambiguous
// goes, and the chosen type's first suffix comes.
void retype(const filedialog_request *r, int index, const char *name, char *out)
{
    const TypeRules &rules = rules_of(r);
    std::string result = name;
    if (rules.autoextension && index >= 0 && size_t(index) < rules.types.size() &&
        !rules.suffixes[size_t(index)].empty()) {
        char suffix[FILEFORMAT_SUFFIX_MAX];
        fileformat_typesuffix(name, suffix, rules.types.data(), int16_t(rules.types.size()));
        if (suffix[0] && !fileformat_suffixambiguous(gensym(suffix)))
            result.resize(result.size() - std::strlen(suffix));
        result += rules.suffixes[size_t(index)].front();
    }
    std::snprintf(out, KRO_FILENAME_MAX, "%s", result.c_str());
}

// The native name of the folder a dialog starts in: the preset, else the
// folder remembered for the key, else none; a folder that has gone counts
// as none.
std::string start_folder(int16_t preset)
{
    int16_t path = preset;
    if (!path && fileutils_getdialogpath(g_file_dialogkey, &path) != 0)
        return "";
    char native[KRO_PATH_MAX];
    return path_tofsref(path, nullptr, native) == 0 ? native : "";
}

const char *title_of(const char *prompt, const char *fallback)
{
    return prompt[0] ? prompt : fallback;
}

// The folder id and name of a confirmed answer; false when the folder does
// not resolve or the name is too long.
bool split_answer(const filedialog_answer &a, int16_t *path, char *name)
{
    char leaf[KRO_FILENAME_MAX];
    if (path_frompotentialpathname(a.path, path, leaf) != 0 || !leaf[0] || std::strlen(leaf) > kNameMax)
        return false;
    std::snprintf(name, KRO_FILENAME_MAX, "%s", leaf);
    return true;
}

}  // namespace

//==============================================================================
// The dialogs.

int16_t open_dialog(char *name, int16_t *path, t_fourcc *type, const t_fourcc *types, int16_t count)
{
    int16_t preset = filedialog_takeopenfolder();
    TypeRules rules = make_rules(types, count > 0 ? count : 0, false);
    std::string folder = start_folder(preset);
    filedialog_request r = {FILEDIALOG_OPEN, title_of(filedialog_openprompt(), "Open"),
                            filedialog_openmessage(), folder.c_str(), "", 0, nullptr, 0, 0, offers, retype,
                            &rules};
    filedialog_answer a;
    char chosen[KRO_FILENAME_MAX];
    int16_t where = 0;
    if (!filedialog_runbackend(&r, &a) || !split_answer(a, &where, chosen))
        return -1;
    t_fourcc kind = 0;
    fileformat_filetype(chosen, where, &kind, rules.types.data(), int16_t(rules.types.size()), 1);
    return filedialog_confirmed(chosen, where, kind, name, path, type);
}

int16_t saveasdialog_extended(char *name, int16_t *path, t_fourcc *type, const t_fourcc *types, int16_t count)
{
    int16_t preset = filedialog_takesavefolder();
    t_fourcc preselected = filedialog_takeselectedtype();
    TypeRules rules = make_rules(types, count > 0 ? count : 0, filedialog_takeautoextension());
    if (type)
        *type = preselected;
    std::string defaultname = name ? name : "";
    std::string folder = start_folder(defaultname.empty() ? 0 : preset);
    std::vector<const char *> menu;
    int selected = 0;
    for (size_t i = 0; i < rules.types.size(); i++) {
        menu.push_back(rules.names[i].c_str());
        if (rules.types[i] == preselected && preselected)
            selected = int(i);
    }
    filedialog_request r = {FILEDIALOG_SAVE, title_of(filedialog_saveprompt(), "Save"),
                            filedialog_savemessage(), folder.c_str(), defaultname.c_str(),
                            rules.types.size() > 1 ? int(menu.size()) : 0, menu.data(), selected, 0, offers, retype,
                            &rules};
    filedialog_answer a;
    char chosen[KRO_FILENAME_MAX];
    int16_t where = 0;
    if (!filedialog_runbackend(&r, &a) || !split_answer(a, &where, chosen))
        return 1;
    dialogpath_record(g_file_dialogkey, where);
    workgate_chosen(chosen, where);
    if (name)
        std::snprintf(name, KRO_FILENAME_MAX, "%s", chosen);
    if (path)
        *path = where;
    if (type && !rules.types.empty())
        *type = rules.types.size() > 1 && a.selected >= 0 && size_t(a.selected) < rules.types.size()
                    ? rules.types[size_t(a.selected)]
                    : rules.types.front();
    return 0;
}

int16_t saveas_dialog(char *name, int16_t *path, int16_t *binary)
{
    static const t_fourcc both[] = {kBinary, k_text};
    static const t_fourcc text[] = {k_text};
    t_fourcc type = 0;
    int16_t result = binary ? saveasdialog_extended(name, path, &type, both, 2)
                            : saveasdialog_extended(name, path, &type, text, 1);
    if (result == 0 && binary)
        *binary = type == kBinary ? 2 : 0;
    return result;
}

int16_t getfolder(int16_t *path)
{
    std::string folder = start_folder(0);
    TypeRules rules;
    filedialog_request r = {FILEDIALOG_FOLDER, "Choose Folder", "", folder.c_str(), "", 0, nullptr, 0, 0, offers,
                            retype, &rules};
    filedialog_answer a;
    char ignored[KRO_FILENAME_MAX];
    int16_t where = 0;
    if (!filedialog_runbackend(&r, &a) || path_frompathname(a.path, &where, ignored) != 0 || ignored[0])
        return -1;
    dialogpath_record(g_file_dialogkey, where);
    if (path)
        *path = where;
    return 0;
}
