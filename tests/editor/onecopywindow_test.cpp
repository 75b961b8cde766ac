// onecopywindow_test.cpp - a legacy patcher opened twice by single-copy
// loading: its window is found and shown again instead of a second copy.
#include <gtest/gtest.h>

#include "../objects/onecopy_fixture.h"

using namespace onecopy;

namespace {

TEST_F(OnecopyTest, OpeningTwiceGivesTheSamePatcherMadeVisible)
{
    auto *p = static_cast<t_object *>(onecopy_fileload("onecopy_legacy.txt", folder_));
    ASSERT_NE(p, nullptr);
    t_object *view = jpatcher_get_firstview(p);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(patcherview_get_visible(view), 1);
    show_in_window(p, "onecopy_legacy.txt");
    reinterpret_cast<t_jpatcherview *>(view)->visible = 0;  // the window was hidden meanwhile
    EXPECT_EQ(onecopy_fileload("onecopy_legacy.txt", folder_), p);
    EXPECT_EQ(jpatcher_get_firstview(p), view);
    EXPECT_EQ(patcherview_get_visible(view), 1);
    EXPECT_EQ(console_texts(), std::vector<std::string>{});
    EXPECT_EQ(onecopy_fileload("nosuch.txt", folder_), nullptr);
    object_free(p);
}

}  // namespace
