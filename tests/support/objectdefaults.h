// objectdefaults.h - entries of the object defaults' singleton made from texts,
// and attribute values read and written as numbers, for tests of the defaults.
#pragma once

#include <vector>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/defaults.h"
#include "kro/sysmem.h"
#include "settings/defaults_internal.h"

namespace kro_test {

// The object defaults' singleton.
inline t_object *defs() { return defaults_getinstance(); }

// Adds an entry made from texts to the singleton; the entry (null when refused).
inline t_object *define(const char *cls, const char *attr, const char *label, const char *value)
{
    t_object *entry = defaults_define_parse(cls, attr, label, nullptr, nullptr, value);
    if (entry)
        object_addattr(defs(), entry);
    return entry;
}

// The attribute's value as numbers (empty when x has no such attribute).
inline std::vector<double> value_of(t_object *x, t_symbol *name)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    std::vector<double> out;
    if (object_attr_getvalueof(x, name, &ac, &av) == 0)
        for (kro_int i = 0; i < ac; i++)
            out.push_back(atom_getfloat(&av[i]));
    sysmem_freeptr(av);
    return out;
}

// Sets the attribute to the numbers.
inline void set_value(t_object *x, t_symbol *name, std::vector<double> v)
{
    std::vector<t_atom> av(v.size());
    for (size_t i = 0; i < v.size(); i++)
        atom_setfloat(&av[i], v[i]);
    object_attr_setvalueof(x, name, kro_int(av.size()), av.data());
}

}  // namespace kro_test
