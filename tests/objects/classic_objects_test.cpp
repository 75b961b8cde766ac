// classic_objects_test.cpp - the object creator as the classic calls see it:
// its header, and the box classes obj_new installs when a patcher makes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/obex.h"
#include "kro/symbol.h"
#include "support/console.h"
#include "obex/class_internal.h"
#include "kernel/classic_internal.h"

namespace classic_objects_test {
namespace {

using kro_native::as_method;

// Makes boxes and looks at the class they leave behind. A test fills g_next_name and g_next_inlet,
// then passes describe_inlets to box_obj_new, which reports the class through a t_messlist
// location that class_at reads back from its m_sym. The second test looks at g_kro_qnewobj itself,
// by its magic, class name, symbol binding and registration.
t_class *class_at(t_messlist *location) { return location ? reinterpret_cast<t_class *>(location->m_sym) : nullptr; }

void *some_method(void *x) { return x; }

// The class described by describe_inlets.
const char *g_next_name = nullptr;
kro_int g_next_inlet = 0;

void describe_inlets(void)
{
    c_new(gensym(g_next_name), nullptr, sizeof(t_object), 0, 0);
    // Both inlet methods go to the same inlet number, taken from the global because a class
    // description function has no parameters.
    addinx(as_method(some_method), g_next_inlet);
    addftx(as_method(some_method), g_next_inlet);
}

std::vector<std::string> taken_lines() { return kro_test::console_texts(); }

class ClassicCreatorTest : public ::testing::Test {
protected:
    void SetUp() override { taken_lines(); }
    void TearDown() override { taken_lines(); }
};

TEST_F(ClassicCreatorTest, BoxObjNewInstallsABoxClassWithSendboxInTheBoxNameSpace)
{
    t_messlist *location = nullptr;
    // The globals must hold the name and inlet before box_obj_new is called, since describe_inlets
    // reads them when it runs.
    g_next_name = "classic_boxobj";
    g_next_inlet = 2;
    t_object *x = static_cast<t_object *>(box_obj_new(&location, as_method(describe_inlets)));
    ASSERT_NE(x, nullptr);
    t_class *c = class_at(location);
    EXPECT_EQ(c->c_flags & CLASS_FLAG_BOX, CLASS_FLAG_BOX);
    EXPECT_EQ(class_getifloaded(_common_symbols->s_box, gensym("classic_boxobj")), c);
    t_messlist *sendbox = class_mess(c, _common_symbols->s_sendbox);
    ASSERT_NE(sendbox, nullptr);
    EXPECT_EQ(sendbox->m_type[0], A_GIMME);
    freeobject(x);

    // Made inside a patcher: the extension table hangs in a placeholder first
    // inlet, which freeobject frees with the object.
    gensym("#P")->s_thing = g_kro_qnewobj;
    x = static_cast<t_object *>(box_obj_new(&location, as_method(describe_inlets)));
    // The binding is global, so it is cleared as soon as the box exists; otherwise objects made
    // later would still find a patcher under #P.
    gensym("#P")->s_thing = nullptr;
    ASSERT_NE(x, nullptr);
    EXPECT_NE(x->o_inlet, nullptr);
    t_object *patcher = nullptr;
    // A result of 0 means the lookup succeeded, so the object bound to #P during creation can be
    // read back from the new box.
    EXPECT_EQ(object_obex_lookup(x, gensym("#P"), &patcher), 0);
    EXPECT_EQ(patcher, g_kro_qnewobj);
    freeobject(x);
    EXPECT_EQ(taken_lines(), std::vector<std::string>{});
}

TEST_F(ClassicCreatorTest, TheObjectCreatorIsALiveHeaderOfClassHashNBoundToHashN)
{
    ASSERT_NE(g_kro_qnewobj, nullptr);
    EXPECT_EQ(g_kro_qnewobj->o_magic, OBJ_MAGIC);
    EXPECT_EQ(object_classname(g_kro_qnewobj), gensym("#N"));
    EXPECT_EQ(gensym("#N")->s_thing, g_kro_qnewobj);
    EXPECT_EQ(class_getifloaded(_common_symbols->s_nobox, gensym("#N")), object_class(g_kro_qnewobj));
    EXPECT_EQ(newinstance(nullptr, 0, nullptr), nullptr);
}

}  // namespace
}  // namespace classic_objects_test
