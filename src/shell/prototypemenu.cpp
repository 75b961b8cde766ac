// prototypemenu.cpp - menus of prototypes and templates: a class's prototype
// names as menu items, the templates folder as a menu that follows the
// folder's changes, and the chosen template's file; plus the old menu entry
// points of prototypes, which do nothing here. Declared in
// patcher/prototypemenu.h, where the kernel's "kro" commands find them.
// Main thread only.
#include "patcher/prototypemenu.h"

#include <cstdio>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/console.h"
#include "kro/hashtab.h"
#include "kro/jpatcher_accessors.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/prototype.h"
#include "shell/jmenu.h"
#include "kernel/console_internal.h"

namespace {

// The names of one class, handed to the menu one by one.
struct NameList {
    kro_int count = 0;
    t_atom *names = nullptr;
};

kro_int produce_name(kro_int index, void *arg, char *text, void **value)
{
    auto *list = static_cast<NameList *>(arg);
    if (index < 0 || index >= list->count)
        return 0;
    std::snprintf(text, 512, "%s", atom_getsym(&list->names[index])->s_name);
    if (value)
        *value = nullptr;
    return 1;
}

// The templates folder: looked for once.
struct Templates {
    bool looked = false;
    bool found = false;
    int16_t path = 0;
    t_hashtab *table = nullptr;  // owned; remade at every enumeration
};

Templates &templates()
{
    static Templates t;
    return t;
}

}  // namespace

kro_int prototype_enumerate(t_symbol *cls, t_object *menu, t_symbol *owner)
{
    NameList list;
    int16_t path = 0;
    if (prototype_getlist(cls, &path, &list.count, &list.names) != 0) {
        if (!prototype_getpath(cls, 0))
            return -1;
        list = NameList{};  // a class folder without prototypes: no items
    }
    jmenu_enumerate_data(menu, owner, 0, kro_native::as_method(produce_name), &list, nullptr);
    if (list.names)
        sysmem_freeptr(list.names);
    return 0;
}

t_object *patcher_firstselected(t_object *)
{
    // Boxes carry no selected flag here: the selection is each view's.
    return nullptr;
}

void patcher_listprototypes(t_object *patcher, t_object *menu, t_symbol *owner)
{
    t_object *box = patcher_firstselected(patcher);
    if (box && prototype_enumerate(jbox_get_kroclass(box), menu, owner) == 0)
        return;
    jmenu_clearenums(menu, owner);
}

void patcher_prototype(void) { bug("patcher_prototype: need to do"); }

void prototype_init(void) {}
void prototype_setmenu(void) {}
void patcher_protomenu(void) {}
void prototype_menuitem(void) {}
void prototype_apply(void) {}
kro_int prototype_menulookup(void) { return 0; }

void templates_enumerate(t_object *menu, t_symbol *owner)
{
    Templates &t = templates();
    const bool first = !t.looked;
    if (first) {
        t.looked = true;
        t.found = path_sysnameinpath("templates", &t.path) == 0;
    }
    if (!t.found)
        return;
    if (t.table)
        object_free(t.table);
    t.table = hashtab_new(0);
    jmenu_enumerate_path(menu, owner, t.path, 3, nullptr, 0, nullptr, reinterpret_cast<t_object *>(t.table));
    if (first)
        jcommand_watchpath(owner, t.path, 0);
}

kro_int templates_fromcmd(kro_int item, t_fourcc *type, char *name, int16_t *path)
{
    return jmenu_enumerate_getfile(reinterpret_cast<t_object *>(templates().table), item, type, name, path, nullptr);
}

kro_int templates_load(void) { return 0; }

void templates_forget(void)
{
    Templates &t = templates();
    if (t.table)
        object_free(t.table);
    t = Templates{};
}
