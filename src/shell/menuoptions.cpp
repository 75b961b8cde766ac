// menuoptions.cpp - the "kro" object's "setoption": switches that text
// preference files and start-up scripts set by name.
//
// Invariant: an option name that is not known does nothing, whatever its value.
// Main thread.
#include "kro/preferences.h"

#include <cstring>

#include "kernel/krocontrol_internal.h"
#include "kro/atom.h"
#include "kro/attrargs.h"
#include "kro/attrcalls.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/loadbang.h"
#include "kro/locatefile.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "files/pathlist_internal.h"
#include "settings/preferences_internal.h"
#include "kernel/console_internal.h"

namespace {

t_object *kro_object(void)
{
    return _common_symbols && _common_symbols->s_kro ? _common_symbols->s_kro->s_thing : nullptr;
}

void set_kro_option(const char *name, kro_int value)
{
    if (t_object *x = kro_object())
        object_attr_setlong(x, gensym(name), value);
}

void cantclosetoplevelpatchers(kro_int v) { g_kro_cantclosetoplevelpatchers = v ? 1 : 0; }

void usesearchpath(kro_int v)
{
    if (v)
        path_getapppaths();
}

void searchformissingfiles(kro_int v) { g_collective_exclusive = v ? 0 : 1; }
void overdrive(kro_int v) { set_kro_option("overdrive", v); }
void allwindowsactive(kro_int v) { set_kro_option("allwindowsactive", v); }

void krowindowvisible(kro_int v)
{
    set_kro_option("kroatstartup", v);
    post_mayshow();
}

struct t_option {
    const char *name;       // the option's name
    void (*set)(kro_int);   // what it does with the value
};

const t_option s_options[] = {
    {"cantclosetoplevelpatchers", cantclosetoplevelpatchers},
    {"usesearchpath", usesearchpath},
    {"noloadbangdisable", noloadbangdisable_set},
    {"searchformissingfiles", searchformissingfiles},
    {"overdrive", overdrive},
    {"krowindowvisible", krowindowvisible},
    {"allwindowsactive", allwindowsactive},
};

}  // namespace

void menu_setoption(void *, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av || av[0].a_type != A_SYM)
        return;
    const kro_int value = ac > 1 ? atom_getlong(av + 1) : 0;
    for (const t_option &o : s_options)
        if (std::strcmp(o.name, av[0].a_w.w_sym->s_name) == 0)
            o.set(value);
}
