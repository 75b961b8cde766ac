// atoms.h - making atoms in tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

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

// An atom as a short text that says its type and value, for comparing lists.
inline std::string describe(const t_atom &a)
{
    switch (a.a_type) {
    case A_LONG: return "long:" + std::to_string(a.a_w.w_long);
    case A_FLOAT: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "float:%g", double(a.a_w.w_float));
        return buf;
    }
    case A_SYM: return "sym:" + std::string(a.a_w.w_sym->s_name);
    case A_SEMI: return "semi";
    case A_COMMA: return "comma";
    case A_DOLLAR: return "dollar:" + std::to_string(a.a_w.w_long);
    case A_DOLLSYM: return "dollsym:" + std::string(a.a_w.w_sym->s_name);
    default: return "type:" + std::to_string(a.a_type);
    }
}

// The ac atoms at av, each as describe gives it.
inline std::vector<std::string> describe_all(kro_int ac, const t_atom *av)
{
    std::vector<std::string> out;
    for (kro_int i = 0; i < ac; i++)
        out.push_back(describe(av[i]));
    return out;
}

}  // namespace kro_test
