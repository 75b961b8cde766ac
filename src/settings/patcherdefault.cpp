// patcherdefault.cpp - per-patcher default values: for each name a table
// from patcher (or the key -1, every patcher) to a copy of the atoms stored.
// A look-up walks from the patcher given through its "parentpatcher" chain and
// ends at the key -1. Values are copied in and out; nothing here is shared.
// Main thread only.
#include "kro/patcherdefault.h"

#include <algorithm>
#include <map>
#include <vector>

#include "kro/attr.h"
#include "kro/commonsyms.h"
#include "settings/patcherdefault_internal.h"

namespace {

using t_values = std::map<t_object *, std::vector<t_atom>>; // patcher (or -1) -> its value

std::map<t_symbol *, t_values> *s_names = nullptr; // name -> its values; made on first use, never freed

std::map<t_symbol *, t_values> &names()
{
    if (!s_names)
        s_names = new std::map<t_symbol *, t_values>;
    return *s_names;
}

// The stored value for name seen from patcher, or null.
const std::vector<t_atom> *find_value(t_object *patcher, t_symbol *name)
{
    auto n = names().find(name);
    if (n == names().end())
        return nullptr;
    const t_values &values = n->second;
    for (t_object *p = patcher; p && p != PATCHERDEFAULT_GLOBAL; p = object_attr_getobj(p, _common_symbols->s_parentpatcher)) {
        auto v = values.find(p);
        if (v != values.end())
            return &v->second;
    }
    auto global = values.find(PATCHERDEFAULT_GLOBAL);
    return global == values.end() ? nullptr : &global->second;
}

} // namespace

extern "C" {

void patcher_initdefault(void) { names(); }

kro_int patcher_setdefault(t_object *patcher, t_symbol *name, kro_int ac, const t_atom *av)
{
    if (!name)
        return -1;
    if (ac < 0 || (ac > 0 && !av))
        ac = 0;
    names()[name][patcher] = std::vector<t_atom>(av, av + ac);
    return 0;
}

kro_int patcher_getdefault_n(t_object *patcher, t_symbol *name, kro_int *ac, t_atom *av, kro_int room)
{
    const std::vector<t_atom> *value = name ? find_value(patcher, name) : nullptr;
    if (!value)
        return -1;
    if (ac)
        *ac = kro_int(value->size());
    if (av && room > 0)
        std::copy_n(value->begin(), std::min<size_t>(value->size(), size_t(room)), av);
    return 0;
}

kro_int patcher_getdefault(t_object *patcher, t_symbol *name, kro_int *ac, t_atom *av)
{
    // The caller promises room for the whole value: whole atoms are copied.
    return patcher_getdefault_n(patcher, name, ac, av, INT32_MAX);
}

kro_int patcher_removedefault(t_object *patcher, t_symbol *name)
{
    auto n = name ? names().find(name) : names().end();
    if (n == names().end())
        return -1;
    return n->second.erase(patcher) ? 0 : -1;
}

} // extern "C"
