// patcherdefault_test.cpp - per-patcher default values: found up the chain
// of enclosing patchers, then under the system-wide key; removed per key.
#include <gtest/gtest.h>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objnew.h"
#include "kro/patcherdefault.h"
#include "kro/symbol.h"
#include "settings/patcherdefault_internal.h"

namespace patcherdefault_test {
namespace {

namespace {

// A stand-in patcher: only its "parentpatcher" matters here.
struct Nest {
    t_object ob;
    t_object *parent;
};

// The static initialiser builds and registers the class on the first call; later calls return the
// same pointer, so "pdnest" is registered once.
t_class *nest_class()
{
    static t_class *c = [] {
        t_class *k = class_new("pdnest", nullptr, nullptr, kro_int(sizeof(Nest)), nullptr, 0);
        // The attribute reads the parent field through its offset in the struct, so the plain
        // assignment in nest() is enough to link a patcher into a chain.
        class_addattr(k, attr_offset_new("parentpatcher", _common_symbols->s_object, 0, nullptr, nullptr,
                                         offsetof(Nest, parent)));
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    return c;
}

t_object *nest(t_object *parent)
{
    auto *n = static_cast<Nest *>(object_alloc(nest_class()));
    n->parent = parent;
    return &n->ob;
}

// Two sentinels keep the failures apart: -999 when the lookup fails, -998 when it succeeds with no
// atoms. The call passes no capacity for av, so a name looked up here may hold at most four
// values.
kro_int first_long(t_object *p, t_symbol *name)
{
    kro_int ac = 0;
    t_atom av[4];
    if (patcher_getdefault(p, name, &ac, av) != 0)
        return -999;
    return ac > 0 ? atom_getlong(&av[0]) : -998;
}

TEST(PatcherDefault, AValueIsFoundFromSubpatchersUnlessTheyHaveTheirOwn)
{
    t_symbol *name = gensym("pd_gain");
    t_object *top = nest(nullptr), *sub = nest(top), *subsub = nest(sub);
    t_atom v;
    atom_setlong(&v, 7);
    patcher_setdefault(top, name, 1, &v);
    EXPECT_EQ(first_long(subsub, name), 7);
    atom_setlong(&v, 8);
    patcher_setdefault(sub, name, 1, &v);
    EXPECT_EQ(first_long(subsub, name), 8);
    EXPECT_EQ(first_long(top, name), 7);
    // Removal takes only the patcher's own entry. Dropping sub's 8 uncovers top's 7 for subsub,
    // and a second removal answers -1 although top still holds a value.
    EXPECT_EQ(patcher_removedefault(sub, name), 0);
    EXPECT_EQ(first_long(subsub, name), 7);
    EXPECT_EQ(patcher_removedefault(sub, name), -1);
    // Innermost first, so no patcher is left pointing at a freed parent.
    for (t_object *o : {subsub, sub, top})
        object_free(o);
}

TEST(PatcherDefault, TheSystemWideValueAnswersWhenNoPatcherUpTheChainHasOne)
{
    t_symbol *name = gensym("pd_width");
    t_object *top = nest(nullptr), *sub = nest(top);
    // Has to come before the system-wide value is set, to show that the 10 found later comes from
    // there.
    EXPECT_EQ(first_long(sub, name), -999);
    t_atom v[3];
    for (int i = 0; i < 3; i++)
        atom_setlong(&v[i], 10 + i);
    patcher_setdefault(PATCHERDEFAULT_GLOBAL, name, 3, v);
    EXPECT_EQ(first_long(sub, name), 10);
    EXPECT_EQ(first_long(nullptr, name), 10);
    kro_int ac = 0;
    t_atom two[2];
    EXPECT_EQ(patcher_getdefault_n(sub, name, &ac, two, 2), 0);  // the room limits the copy
    // The count is that of the stored value, 3, not of the atoms copied, so only two[0] and two[1]
    // may be read.
    EXPECT_EQ(ac, 3);
    EXPECT_EQ(atom_getlong(&two[1]), 11);
    object_free(sub);
    object_free(top);
}

TEST(PatcherDefault, RemovingBeforeAnyValueAnswersMinusOne)
{
    EXPECT_EQ(patcher_removedefault(nullptr, gensym("pd_never")), -1);
}

}  // namespace

}  // namespace
}  // namespace patcherdefault_test
