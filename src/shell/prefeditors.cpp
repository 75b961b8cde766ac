// prefeditors.cpp - the preference editors: patchers kept in the folder
// "preference-editors" of the search path, listed in a menu and opened from it.
//
// Invariant: the table maps each menu item made by the last enumeration to
// its file; it is replaced whole by the next enumeration.
// Main thread.
#include "kro/preferences.h"

#include <cstring>
#include <string>
#include <vector>

#include "kro/console.h"
#include "kro/onecopy.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "shell/jmenu.h"
#include "settings/preferences_internal.h"

namespace {

// One patcher of the folder, as the menu shows it.
struct t_prefeditor {
    kro_int item;      // the menu item's number
    std::string name;  // the file's name in the folder
};

constexpr const char *kFolder = "preference-editors";
const char *const kSuffixes[] = {".kropat", ".krohelp", ".pat", ".qzb"};  // patcher files

std::vector<t_prefeditor> s_editors;  // the last enumeration's items
int16_t s_folder = 0;                 // the folder's path id, 0 until found
bool s_looked = false;                // the search path was searched for it

// The name without its patcher suffix, or empty when it is no patcher.
std::string patcher_title(const std::string &name)
{
    for (const char *suffix : kSuffixes) {
        const size_t n = std::strlen(suffix);
        if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0)
            return name.substr(0, name.size() - n);
    }
    return {};
}

}  // namespace

void prefeditors_enumerate(t_object *menu, t_symbol *command)
{
    if (!s_looked) {
        s_looked = true;
        if (nameinpath(kFolder, &s_folder) != 0)
            s_folder = 0;
    }
    s_editors.clear();
    if (!s_folder)
        return;
    jmenu_clearenums(menu, command);
    t_folderstate *folder = path_openfolder(s_folder);
    char name[KRO_FILENAME_MAX];
    t_fourcc type = 0;
    while (folder && path_foldernextfile(folder, &type, name, 0)) {
        const std::string title = patcher_title(name);
        if (type == PATH_TYPE_FOLDER || title.empty() || title.find("DSP Status") != std::string::npos)
            continue;
        s_editors.push_back({jmenu_addenum(menu, command, (title + "...").c_str()), name});
    }
    path_closefolder(folder);
}

void prefeditors_fromcmd(kro_int n)
{
    post("prefeditors_fromcmd cmd %lx", static_cast<unsigned long>(static_cast<uint32_t>(n)));
    for (const t_prefeditor &e : s_editors)
        if (e.item == n) {
            onecopy_fileload(e.name.c_str(), s_folder);
            return;
        }
}
