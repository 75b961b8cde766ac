// extras.cpp - the Extras menu (shell/extras.h).
//
// Invariant: s_extras_entries describes the menu as last filled; entry n of
// the menu is s_extras_entries[n - 1]. The folder is searched for once.
#include "shell/extras.h"

#include <cstring>

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/locatefile.h"
#include "kro/onecopy.h"
#include "kro/objmethod.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "shell/jmenu.h"

namespace {

constexpr t_fourcc k_folder = KRO_FOURCC('f', 'o', 'l', 'd');  // type of a folder entry
constexpr int k_max_depth = 8;  // submenus within submenus at most

std::vector<t_extraentry> s_extras_entries;  // the last filling; main thread
int16_t s_extras_path = 0;                   // the extras folder, 0 for none
bool s_extras_searched = false;              // the folder was looked for

// The id of a folder named name inside a folder of the search path, or 0;
// the first in search order.
int16_t find_folder(const char *name)
{
    for (t_pathlink *link = g_path_pathlist_search; link; link = link->pl_next) {
        int16_t path = 0;
        if (path_getpath(link->pl_path, name, &path) == 0)
            return path;
    }
    return 0;
}

int16_t extras_folder()
{
    if (s_extras_searched)
        return s_extras_path;
    s_extras_searched = true;
    int16_t patches = find_folder("patches");
    int16_t extras = 0;
    if (!patches || path_getpath(patches, "extras", &extras) != 0)
        extras = find_folder("extras");
    s_extras_path = extras;
    return extras;
}

std::string without_suffix(const char *name)
{
    std::string text = name;
    size_t dot = text.rfind('.');
    return dot == std::string::npos || dot == 0 ? text : text.substr(0, dot);
}

// Lists one folder into the table, subfolders depth first.
void list_folder(int16_t path, const std::string &submenu, int depth)
{
    t_fourcc types[TYPELIST_SIZE];
    int16_t count = 0;
    typelist_make(types, TYPELIST_KROFILES, &count);
    t_folderstate *state = path_openfolder(path);
    if (!state)
        return;
    t_fourcc type = 0;
    char name[KRO_FILENAME_MAX];
    while (path_foldernextfile(state, &type, name, 0)) {
        if (name[0] == '.')
            continue;
        int16_t sub = 0;
        if (type == k_folder) {
            if (depth < k_max_depth && path_getpath(path, name, &sub) == 0)
                list_folder(sub, submenu.empty() ? name : submenu + "/" + name, depth + 1);
            continue;
        }
        if (typelist_included(type, types, count))
            s_extras_entries.push_back({submenu, without_suffix(name), name, path, type});
    }
    path_closefolder(state);
}

}  // namespace

void extras_enumerate(t_object *menu, t_symbol *command)
{
    s_extras_entries.clear();
    jmenu_clearenums(menu, command);
    int16_t folder = extras_folder();
    if (!folder)
        return;
    list_folder(folder, "", 0);
    // The menu layer shows the top level; submenus ("enumeratepath_" and the
    // folder name) come with the menu services.
    for (const t_extraentry &e : s_extras_entries)
        if (e.submenu.empty())
            jmenu_addenum(menu, command, e.text.c_str());
}

void extras_fromcmd(kro_int n)
{
    if (n < 1 || n > kro_int(s_extras_entries.size()))
        return;
    const t_extraentry &e = s_extras_entries[size_t(n - 1)];
    auto *patcher = static_cast<t_object *>(onecopy_fileload(e.file.c_str(), e.path));
    if (!patcher || object_classname(patcher) != gensym("jpatcher"))
        return;
    if (t_object *view = static_cast<t_object *>(object_method(patcher, gensym("getfirstview"))))
        object_attr_setlong(view, gensym("listwindow"), 0);
}

const std::vector<t_extraentry> &extras_entries() { return s_extras_entries; }

void extras_reset()
{
    s_extras_searched = false;
    s_extras_path = 0;
}
