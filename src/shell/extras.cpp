// extras.cpp - the Extras menu (shell/extras.h).
//
// Invariant: s_extras_table holds one record per file item of the menu as
// last filled, under the item's numeric id. The folder is searched for once.
#include "shell/extras.h"

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/hashtab.h"
#include "kro/jpatcher_accessors.h"
#include "kro/locatefile.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/onecopy.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "shell/jmenu.h"

namespace {

constexpr kro_int k_folder_menu = 3;  // subfolders as submenus, suffixes stripped

t_hashtab *s_extras_table = nullptr;  // numeric id -> the item's file; owned
int16_t s_extras_path = 0;            // the extras folder, 0 for none
bool s_extras_searched = false;       // the folder was looked for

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

void forget_table()
{
    if (s_extras_table)
        object_free(s_extras_table);
    s_extras_table = nullptr;
}

}  // namespace

void extras_enumerate(t_object *menu, t_symbol *command)
{
    forget_table();
    s_extras_table = hashtab_new(0);
    int16_t folder = extras_folder();
    if (!folder) {
        jmenu_clearenums(menu, command);
        return;
    }
    t_fourcc types[TYPELIST_SIZE];
    int16_t count = 0;
    typelist_make(types, TYPELIST_KROFILES, &count);
    jmenu_enumerate_path(menu, command, folder, k_folder_menu, nullptr, count, types,
                         reinterpret_cast<t_object *>(s_extras_table));
}

void extras_fromcmd(kro_int n)
{
    t_fourcc type = 0;
    char name[KRO_PATH_MAX] = "";
    int16_t path = 0;
    if (jmenu_enumerate_getfile(reinterpret_cast<t_object *>(s_extras_table), n, &type, name, &path, nullptr) != 0)
        return;
    auto *patcher = static_cast<t_object *>(onecopy_fileload(name, path));
    if (!patcher || object_classname(patcher) != gensym("jpatcher"))
        return;
    if (t_object *view = jpatcher_get_firstview(patcher))
        object_attr_setlong(view, gensym("listwindow"), 0);
}

void extras_reset()
{
    forget_table();
    s_extras_searched = false;
    s_extras_path = 0;
}
