// builtins_test.cpp - the built-in class registry bound to "#N": its entries,
// making objects by name, and names that nothing makes.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "kro/loader.h"
#include "kro/builtins.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/dispatch.h"
#include "kro/symbol.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/objmethod.h"
#include "objects/creators.h"
#include "support/atoms.h"
#include "support/console.h"
#include "files/loader_internal.h"
#include "obex/class_internal.h"
#include "objects/builtins_internal.h"

using kro_test::lng;

namespace {

// The registry is an object found through the symbol "#N"; sending it a message named after a
// class makes an object of that class. Reading the console texts also empties them, so the fixture
// reads them before and after each test to keep one test's lines out of the next.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { kro_test::console_texts(); }
    void TearDown() override { kro_test::console_texts(); }

    // The registry object, as the symbol "#N" gives it.
    static t_object *registry() { return gensym("#N")->s_thing; }
};

}  // namespace

TEST_F(Registry, HoldsTheBuiltInNamesInRegistrationOrder)
{
    std::vector<std::string> names;
    // A null name marks the end of the entries, as a null m_sym ends the message list below.
    for (kro_int i = 0; builtin_entry_name(i); i++)
        names.emplace_back(builtin_entry_name(i));
    ASSERT_EQ(names.size(), size_t(KRO_BUILTIN_ENTRY_COUNT));
    EXPECT_EQ(names.front(), "anything");
    ASSERT_NE(registry(), nullptr);
    EXPECT_EQ(registry(), g_kro_qnewobj);
    EXPECT_EQ(object_classname(registry()), gensym("#N"));
    std::vector<std::string> found;
    for (t_messlist *e = registry()->o_messlist; e->m_sym; e++)
        found.emplace_back(e->m_sym->s_name);
    EXPECT_EQ(found, names);
    // The class lies one entry before the message list its objects point to, so stepping back by
    // one reaches it.
    EXPECT_EQ(*qnew_getclass(), registry()->o_messlist - 1);
}

TEST_F(Registry, AnOperatorNameSentToTheRegistryMakesTheOperatorAndKeepsItAsNewest)
{
    t_atom one = lng(1);
    auto *x = static_cast<t_object *>(typedmess(registry(), gensym("+"), 1, &one));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_classname(x), gensym("+"));
    EXPECT_EQ(g_kro_newest, x);
    // The symbol holds the address of the variable, not the object, hence the extra dereference.
    EXPECT_EQ(*reinterpret_cast<t_object **>(gensym("g_kro_newest")->s_thing), x);
    EXPECT_TRUE(class_is_box(object_class(x)));
    // Freed before the console check, so a message printed while freeing would fail the test too.
    freeobject(x);
    EXPECT_TRUE(kro_test::console_texts().empty());
}

TEST_F(Registry, AnUnknownNameGoesToNewloadWhichSaysNoSuchObjectOnce)
{
    t_atom args[2] = {lng(1), lng(2)};
    EXPECT_EQ(newload(gensym("registry_test_nothing"), 2, args), nullptr);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"registry_test_nothing: No such object"});
    // The same name through the registry must also give one line; the check above has already
    // emptied the console.
    EXPECT_EQ(typedmess(registry(), gensym("registry_test_nothing"), 2, args), nullptr);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"registry_test_nothing: No such object"});
}

TEST_F(Registry, ARequiredArgumentLeftOutMakesNoObjectAndDrawsTheMissingArgumentsError)
{
    EXPECT_EQ(typedmess(registry(), gensym("send"), 0, nullptr), nullptr);
    std::vector<std::string> lines = kro_test::console_texts();
    ASSERT_EQ(lines.size(), 1u);
    // Matched as a part of the line, so other text around it is allowed.
    EXPECT_NE(lines[0].find("missing arguments for message \"send\""), std::string::npos) << lines[0];
}

// The key classes exist from start-up, before any key box is made, with
// their keyboard marker.
TEST_F(Registry, TheKeyClassesAreBuiltAtStartUpWithTheirKeyboardMarker)
{
    key_initclass();
    keyup_initclass();
    for (const char *name : {"key", "keyup"}) {
        SCOPED_TRACE(name);
        t_class *c = class_findbyname(gensym("box"), gensym(name));
        ASSERT_NE(c, nullptr);
        // The marker is a method entry under the name "(keyboard)", so it is looked up like a
        // message.
        EXPECT_NE(class_method(c, gensym("(keyboard)")), nullptr);
    }
}
