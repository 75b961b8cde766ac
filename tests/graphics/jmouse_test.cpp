// jmouse_test.cpp - the mouse position without a display.
#include <gtest/gtest.h>

#include "kro/jgraphics.h"

namespace {

TEST(JMouse, WithoutADisplayTheMouseIsAtTheOrigin)
{
    kro_int x = 5, y = 5;
    jmouse_getposition_global(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    jmouse_getposition_global(nullptr, nullptr);
}

}  // namespace
