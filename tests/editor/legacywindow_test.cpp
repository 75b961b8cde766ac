// legacywindow_test.cpp - the window messages of a legacy patcher reaching
// its first view, the waiting ones replayed when the view is made.
#include <gtest/gtest.h>

#include "../objects/legacytext_fixture.h"
#include "patcher/jpatcherview_internal.h"

using namespace legacytext;

namespace {

TEST_F(LegacyTest, WindowMessagesReachTheFirstViewAndWaitingOnesAreReplayedOnShow)
{
    send("window flags grow");
    auto *view = reinterpret_cast<t_jpatcherview *>(jpatcher_vis(p));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowcount, 1);  // the waiting message, replayed
    EXPECT_EQ(view->lastwindow, gensym("grow"));
    send("window exec");
    EXPECT_EQ(view->windowcount, 2);
    EXPECT_EQ(view->lastwindow, gensym("exec"));
    EXPECT_EQ(p->inwindowexec, 0);
    object_free(view);
}

}  // namespace
