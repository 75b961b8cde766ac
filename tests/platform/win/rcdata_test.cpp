// rcdata_test.cpp - RCDATA resources of the test program
// (fixtures/resources.rc).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "platform/win/rcdata.h"

namespace {

// Looks up named resources in the running program and checks that success gives 0 with bytes and
// size, failure -1.
TEST(WinRcdata, FoundByNameAndEmptyOnesAreNot)
{
    const void *module = GetModuleHandleA(nullptr);
    const void *bytes = nullptr;
    kro_int size = 0;
    ASSERT_EQ(sysres_rcdata(module, "PIXELS", &bytes, &size), 0);
    ASSERT_EQ(size, 3);
    EXPECT_EQ(std::memcmp(bytes, "abc", 3), 0);
    EXPECT_EQ(sysres_rcdata(module, "EMPTY", &bytes, &size), -1);
    // bytes still held the PIXELS address, so null shows that the failed call cleared it.
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(sysres_rcdata(module, "MISSING", &bytes, &size), -1);
    EXPECT_EQ(sysres_rcdata(nullptr, "PIXELS", &bytes, &size), -1);
}

}  // namespace
