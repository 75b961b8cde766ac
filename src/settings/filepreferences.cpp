// filepreferences.cpp - the search-path slots as the File Preferences window
// shows them (kro/filepreferences.h): a slot's label, folder and flags on
// preference list 1, the user paths. The window itself is
// inspector/filepreferenceswindow.cpp.
//
// Invariant: a slot's folder, flags and label are stored together; changing
// one keeps the other two. When a slot's folder changes, the old folder
// leaves the search path and the new one joins it. Main thread only.
#include "kro/filepreferences.h"

#include "kro/symbol.h"
#include "settings/settingshooks.h"
#include "settings/filepreferences_internal.h"

namespace {

// Preference list 1, the user paths (PATHLIST_SEARCH of kro/pathlist.h).
constexpr kro_int k_search_list = 1;

t_symbol *none() { return gensym("<none>"); }

}  // namespace

t_symbol *pathslot_getname(kro_int slot)
{
    t_symbol *s = nullptr;
    settings_files().getpreflabel(k_search_list, slot, &s);
    return s ? s : none();
}

t_symbol *pathslot_getpath(kro_int slot)
{
    t_symbol *s = nullptr;
    settings_files().getprefstring(k_search_list, slot, &s);
    return s ? s : none();
}

kro_int pathslot_getflags(kro_int slot)
{
    kro_int flags = 0;
    settings_files().getprefflags(k_search_list, slot, &flags);
    return flags;
}

void pathslot_setname(kro_int slot, t_symbol *name)
{
    settings_files().setprefstring(k_search_list, slot, pathslot_getpath(slot), pathslot_getflags(slot), name);
}

void pathslot_setflags(kro_int slot, kro_int flags)
{
    settings_files().setprefstring(k_search_list, slot, pathslot_getpath(slot), flags, pathslot_getname(slot));
}

void pathslot_setpath(kro_int slot, t_symbol *path)
{
    if (!path)
        path = none();
    t_symbol *old = pathslot_getpath(slot);
    kro_int flags = pathslot_getflags(slot);
    settings_files().setprefstring(k_search_list, slot, path, flags, pathslot_getname(slot));
    t_symbol *now = pathslot_getpath(slot);  // conformed by the path list
    if (now == old)
        return;
    if (old != none())
        settings_files().removenamed(old->s_name);
    if (now != none())
        settings_files().addnamed(k_search_list, now->s_name, flags & 1);
}

kro_int pathslot_isreadonly(kro_int slot) { return slot < 3; }
