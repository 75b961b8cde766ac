// atoms.h - making atoms in tests.
#pragma once

#include "kro/atom.h"
#include "kro/symbol.h"

namespace kro_test {

inline t_atom lng(kro_int v)
{
    t_atom a;
    atom_setlong(&a, v);
    return a;
}

inline t_atom flt(double v)
{
    t_atom a;
    atom_setfloat(&a, v);
    return a;
}

inline t_atom sym(const char *text)
{
    t_atom a;
    atom_setsym(&a, gensym(text));
    return a;
}

inline t_atom obj(t_object *o)
{
    t_atom a;
    atom_setobj(&a, o);
    return a;
}

}  // namespace kro_test
