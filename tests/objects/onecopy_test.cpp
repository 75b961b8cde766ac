// onecopy_test.cpp - a legacy patcher opened by single-copy loading: its
// boxes take their fonts from the legacy font numbers (the window found and
// shown again: tests/editor/onecopywindow_test.cpp).
#include "onecopy_fixture.h"

using namespace onecopy;

namespace {

TEST_F(OnecopyTest, LegacyBoxesTakeTheFontOfTheirFontNumber)
{
    auto *p = static_cast<t_object *>(onecopy_fileload("onecopy_legacy.txt", folder_));
    ASSERT_NE(p, nullptr);
    std::vector<std::string> classes;
    for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b)) {
        EXPECT_EQ(jbox_get_fontname(b), gensym("Geneva"));
        EXPECT_DOUBLE_EQ(jbox_get_fontsize(b), 9.0);
        t_object *o = jbox_get_object(b);
        classes.push_back(o ? object_classname(o)->s_name : "<none>");
    }
    EXPECT_EQ(classes, (std::vector<std::string>{"+", "onecopy"}));
    object_free(p);
}

}  // namespace
