// script_drive.h - what the benchmarks that build patchers through "script"
// share: a ready patcher library, a new empty patcher, and the two script
// messages they send ("newdefault" of a "+ 1" box, "connect").
#pragma once

#include <string>
#include <vector>

#include "app/startup.h"
#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/jpatcher.h"
#include "kro/jpatcherscript.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherscript_internal.h"

namespace kro_bench {

// The kernel and the patcher classes, started once.
inline void script_ready()
{
    static const bool done = [] {
        kro_startup_kernel();
        jpatcher_api_init();
        return true;
    }();
    (void)done;
}

// A new empty patcher (caller frees it with object_free).
inline t_jpatcher *script_patcher()
{
    return static_cast<t_jpatcher *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
}

inline void script_send(t_jpatcher *p, std::vector<t_atom> av)
{
    jpatcher_script(p, gensym("script"), kro_int(av.size()), av.data());
}

inline t_atom script_sym(const std::string &s)
{
    t_atom a;
    atom_setsym(&a, gensym(s.c_str()));
    return a;
}

inline t_atom script_long(kro_int v)
{
    t_atom a;
    atom_setlong(&a, v);
    return a;
}

// "script newdefault <name> <x> <y> + 1".
inline void script_newadder(t_jpatcher *p, const std::string &name, kro_int x, kro_int y)
{
    script_send(p, {script_sym("newdefault"), script_sym(name), script_long(x), script_long(y), script_sym("+"),
                    script_long(1)});
}

// "script connect <from> <outlet> <to> <inlet>".
inline void script_connect(t_jpatcher *p, const std::string &from, kro_int outlet, const std::string &to, kro_int inlet)
{
    script_send(p, {script_sym("connect"), script_sym(from), script_long(outlet), script_sym(to), script_long(inlet)});
}

}  // namespace kro_bench
