// krodebug_test.cpp - the debug value singleton: silent until its class is
// made and "enabledebug" is on, then one attribute per published name.
#include <gtest/gtest.h>

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrcalls.h"
#include "kro/krodebug.h"
#include "kro/symbol.h"
#include "obex/krodebug_internal.h"

namespace {

TEST(Krodebug, BeforeTheClassExistsNothingIsPublished)
{
    EXPECT_EQ(krodebug_setformat(gensym("jpatcher_instances"), "l", 3), 0);
    EXPECT_EQ(krodebug_setatoms(gensym("jpatcher_instances"), 0, nullptr), -1);
    EXPECT_EQ(krodebug_isenabled(), 0);
    EXPECT_EQ(gensym("krodebug")->s_thing, nullptr);
}

TEST(Krodebug, PublishingTwiceLeavesOneAttributeWithTheLastValue)
{
    krodebug_initclass();
    krodebug_makeinstance();
    t_object *x = gensym("krodebug")->s_thing;
    ASSERT_NE(x, nullptr);
    t_symbol *name = gensym("jpatcher_instances");
    EXPECT_EQ(krodebug_setformat(name, "l", 3), 0);  // off: nothing, 0
    EXPECT_EQ(object_attr_get(x, name), nullptr);  // not enabled yet
    object_attr_setlong(x, gensym("enabledebug"), 1);
    EXPECT_EQ(krodebug_isenabled(), 1);
    EXPECT_EQ(krodebug_setformat(name, "l", 3), 0);
    EXPECT_EQ(krodebug_setparse(name, "2"), 0);
    EXPECT_EQ(object_attr_getlong(x, name), 2);
    object_attr_setlong(x, gensym("enabledebug"), 0);
    krodebug_setformat(name, "l", 9);
    EXPECT_EQ(object_attr_getlong(x, name), 2);  // kept, not changed
}

}  // namespace
