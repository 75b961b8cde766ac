// setoption_test.cpp - the "kro" object's "setoption" message: each option
// reaches the preference or the switch it names.
#include <gtest/gtest.h>

#include "kernel/krocontrol_internal.h"
#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/loadbang.h"
#include "kro/locatefile.h"
#include "kro/objmethod.h"
#include "kro/preferences.h"
#include "kro/symbol.h"

namespace {

// Sends option names and values as messages to the object bound to the kro symbol, then reads back
// the preference or global each one changes. The state is shared by the whole process, so several
// switches are put back to 0 once checked.
t_symbol *sym(const char *s) { return gensym(s); }

// Sends "setoption" name value to the "kro" object.
void setoption(const char *name, kro_int value)
{
    t_atom av[2];
    // The message carries two atoms in a fixed order, the option's name and then its value.
    atom_setsym(av, sym(name));
    atom_setlong(av + 1, value);
    typedmess(_common_symbols->s_kro->s_thing, sym("setoption"), 2, av);
}

TEST(Preferences, SetoptionReachesItsSwitches)
{
    // The option and its preference have different names: 0 here must show up under kroatstartup
    // and in g_kro_startupwind.
    setoption("krowindowvisible", 0);
    EXPECT_EQ(preferences_getlong(sym("kroatstartup")), 0);
    EXPECT_EQ(g_kro_startupwind, 0);
    setoption("krowindowvisible", 1);
    EXPECT_EQ(preferences_getlong(sym("kroatstartup")), 1);

    setoption("noloadbangdisable", 1);
    EXPECT_EQ(noloadbangdisable_get(), 1);
    setoption("noloadbangdisable", 0);
    // The sense is inverted: searching switched on (1) must leave g_collective_exclusive at 0.
    setoption("searchformissingfiles", 1);
    EXPECT_EQ(g_collective_exclusive, 0);
    setoption("cantclosetoplevelpatchers", 1);
    EXPECT_EQ(g_kro_cantclosetoplevelpatchers.load(), 1);
    setoption("cantclosetoplevelpatchers", 0);
    setoption("allwindowsactive", 1);
    EXPECT_EQ(preferences_getlong(sym("allwindowsactive")), 1);
    setoption("allwindowsactive", 0);
    setoption("no such option", 1);  // nothing
}

}  // namespace
