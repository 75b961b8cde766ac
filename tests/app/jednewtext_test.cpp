// jednewtext_test.cpp - the "kro" object's "newtext": a new text window titled
// from the untitled counter, without a file, hidden until shown, offering
// text files.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/krocontrol.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "reference/jed.h"
#include "support/kernel_env.h"
#include "kernel/krocontrol_internal.h"

namespace {

t_symbol *s(const char *text) { return gensym(text); }

// The text windows made by a test are freed after it.
class JedTest : public ::testing::Test {
protected:
    void SetUp() override { kro_test_patcher_api_init(); }
    void TearDown() override
    {
        while (t_object *ed = jed_latest())
            object_free(ed);
    }

    juce::ScopedJuceInitialiser_GUI toolkit;
};

TEST_F(JedTest, NewTextIsTitledFromTheUntitledCounterAndOffersTextFiles)
{
    krocontrol_init();
    t_atom rv;
    object_method_typed(gensym("kro")->s_thing, s("newtext"), 0, nullptr, &rv);
    t_object *ed = jed_latest();
    ASSERT_NE(ed, nullptr);
    const std::string title = object_attr_getsym(ed, s("title"))->s_name;
    EXPECT_EQ(title.rfind("Untitled", 0), 0u) << title;
    EXPECT_EQ(object_attr_getsym(ed, s("filename")), s(""));
    EXPECT_EQ(object_attr_getchar(ed, s("visible")), -1);  // 255 when shown
    char ext[16] = "";
    object_method(ed, s("getdefext"), ext);
    EXPECT_STREQ(ext, ".txt");
    int16_t count = 0;
    t_fourcc *types = nullptr;
    object_method(ed, s("gettypelist"), &count, &types);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(types[0], KRO_FOURCC('T', 'E', 'X', 'T'));
    sysmem_freeptr(types);
}

}  // namespace
