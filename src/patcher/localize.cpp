// localize.cpp - the table of interface texts by class name and key, read
// from "kroelements.json".
//
// Invariant: s_localize_classes maps each class name to its own table of
// key -> label symbol (plain data); replacing a class frees its old table.
// Tables live until the process ends. Main thread.
#include "kro/localize.h"

#include <cstdio>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/dictionary.h"
#include "kro/hashtab.h"
#include "kro/jpatcher.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "patcher/localize_internal.h"

static t_hashtab *s_localize_classes = nullptr;  // class name -> key table; made by localize_init

static t_hashtab *classes()
{
    if (!s_localize_classes)
        s_localize_classes = hashtab_new(0);
    return s_localize_classes;
}

void localize_init(void)
{
    int16_t path = 0;
    if (path_sysnameinpath("interfaces", &path) != 0)
        return;
    classes();
    localize_interface_fromfile("kroelements.json", path);
}

kro_int localize_interface_fromfile(const char *name, int16_t path)
{
    if (!name)
        return -1;
    char copy[512];
    std::snprintf(copy, sizeof copy, "%s", name);
    t_fileinfo info;
    if (path_fileinfo(copy, path, &info) != 0)
        return -1;
    return localize_interface_fromjsonfile(copy, path);
}

// The dictionaries among the atoms of key in d, each handed to fn.
template <class Fn>
static void localize_each_dictionary(t_dictionary *d, t_symbol *key, Fn fn)
{
    kro_int count = 0;
    t_atom *atoms = nullptr;
    if (dictionary_getatoms(d, key, &count, &atoms) != 0 || !atoms)
        return;
    for (kro_int i = 0; i < count; i++) {
        auto *o = static_cast<t_object *>(atoms[i].a_type == A_OBJ ? atoms[i].a_w.w_obj : nullptr);
        if (o && object_classname(o) == gensym("dictionary"))
            fn(reinterpret_cast<t_dictionary *>(o));
    }
}

kro_int localize_interface_fromjsonfile(const char *name, int16_t path)
{
    t_dictionary *d = nullptr;
    if (dictionary_read(name, path, &d) != 0 || !d) {
        if (d)
            object_free(d);
        return 0;
    }
    localize_each_dictionary(d, gensym("kroelements"), localize_class_fromdictionary);
    object_free(d);
    return 0;
}

void localize_class_fromdictionary(t_dictionary *d)
{
    t_symbol *name = nullptr;
    if (!d || dictionary_getsym(d, gensym("class"), &name) != 0 || !classes())
        return;
    t_hashtab *table = hashtab_new(0);
    if (!table)
        return;
    hashtab_flags(table, HASHTAB_FLAG_DATA);
    hashtab_store(s_localize_classes, name, reinterpret_cast<t_object *>(table));  // frees a replaced table
    localize_each_dictionary(d, gensym("elements"), [table](t_dictionary *element) {
        t_symbol *id = nullptr;
        t_symbol *label = nullptr;
        if (dictionary_getsym(element, gensym("id"), &id) != 0)
            return;
        if (dictionary_getsym(element, gensym("label"), &label) == 0)
            hashtab_store(table, id, reinterpret_cast<t_object *>(label));
    });
}

kro_int localize_lookupstring(t_symbol *classname, t_symbol *key, const char **text)
{
    t_object *table = nullptr;
    t_object *label = nullptr;
    if (s_localize_classes && classname && key && hashtab_lookup(s_localize_classes, classname, &table) == 0 &&
        table && hashtab_lookup(reinterpret_cast<t_hashtab *>(table), key, &label) == 0 && label) {
        if (text)
            *text = reinterpret_cast<t_symbol *>(label)->s_name;
        return 0;
    }
    if (text)
        *text = key ? key->s_name : "";
    return -1;
}
