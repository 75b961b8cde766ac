// jpatchermethods_test.cpp - small messages of the patcher: the colour of the
// newest cord, the document extension for a buffer of each size, and a box
// chosen for text editing before the patcher has a window.
#include <gtest/gtest.h>

#include <string>

#include "kro/jpatcher.h"
#include "kro/jpatcherscript.h"
#include "kro/jundo.h"
#include "kro/legacypatcher.h"
#include "edit_fixture.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/jundo_internal.h"
#include "patcher/jpatcherscript_internal.h"
#include "patcher/legacypatcher_internal.h"

using namespace kro_test;

namespace {

class Methods : public EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        jundo_initclass();  // the kept window messages are a command group
    }
};

TEST_F(Methods, LcolorColoursTheNewestCordOnly)
{
    jpatcher_lcolor(patcher, 1);  // no cord yet: nothing happens
    t_jbox *a = box(0, 0), *b = box(0, 100);
    ASSERT_EQ(jpatcher_connectobj(patcher, &a->b_ob, 0, &b->b_ob, 0, 0, 0, 0), 0);
    auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_getpatchline(patcher, &a->b_ob, 0, &b->b_ob, 0));
    ASSERT_NE(l, nullptr);
    jpatcher_lcolor(patcher, 1);
    t_jrgba c{};
    jpatchline_getcolor(l, &c);
    EXPECT_NEAR(c.red, 0.6667, 1e-6);
    EXPECT_NEAR(c.blue, 0.6667, 1e-6);
    EXPECT_EQ(c.alpha, 1);
    jpatcher_lcolor(patcher, 0);  // the patcher's default cord colour
    jpatchline_getcolor(l, &c);
    EXPECT_EQ(c.red, patcher->default_plcolor.red);
    EXPECT_FALSE(l->owncolor);
}

TEST_F(Methods, TheExtensionNeedsEightBytes)
{
    for (kro_int size : {7, 8, 64}) {
        char text[64] = "unchanged";
        jpatcher_extension(patcher, text, size);
        EXPECT_EQ(std::string(text), size >= 8 ? ".kropat" : "") << size;
    }
}

TEST_F(Methods, SelectboxWithoutAWindowWaitsForTheFirstView)
{
    t_jbox *a = box(0, 0);
    t_atom at = id(a), none = sym("obj-999");
    jpatcher_selectbox(patcher, gensym("selectbox"), 1, &none);
    EXPECT_EQ(patcher->vismessages, nullptr);
    jpatcher_selectbox(patcher, gensym("selectbox"), 1, &at);
    ASSERT_NE(patcher->vismessages, nullptr);
    ASSERT_EQ(jundo_commandgroup_numcommands(patcher->vismessages), 1);
    t_object *entry = nullptr;
    jundo_commandgroup_getindex(patcher->vismessages, 0, &entry);
    auto *cmd = reinterpret_cast<t_jundo_command *>(entry);
    EXPECT_EQ(jundo_command_getmessage(cmd), gensym("selectbox"));
    kro_int ac = 0;
    t_atom *av = nullptr;
    jundo_command_getargs(cmd, &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(jpatcher_objectformoniker(patcher, static_cast<t_object *>(atom_getobj(&av[0]))), &a->b_ob);  // names the box
}

}  // namespace
