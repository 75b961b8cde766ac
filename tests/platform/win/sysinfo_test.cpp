// sysinfo_test.cpp - what the Windows build says about the system: the file
// version from the program's resource, later Windows versions as
// unrecognised, and no media library behind the system query.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/sysinfo.h"

namespace {

TEST(WinSysinfo, TheFileVersionIsTheProjectVersion)
{
    kro_int parts[4] = {-1, -1, -1, -1};
    ASSERT_EQ(sysinfo_fileversion(parts), 0);
    int major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(KRO_PROJECT_VERSION, "%d.%d.%d", &major, &minor, &patch), 3);
    EXPECT_EQ(parts[0], major);
    EXPECT_EQ(parts[1], minor);
    EXPECT_EQ(parts[2], patch);
}

TEST(WinSysinfo, TheSystemQueryAnswersZeroWithoutAMediaLibrary)
{
    kro_int value = 12345;
    EXPECT_EQ(sysinfo_query(0x73797376 /* 'sysv' */, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(sysinfo_query(0, nullptr), 0);
}

TEST(WinSysinfo, WindowsLaterThanXpIsNotASupportedOldVersion)
{
    // The test runs on Windows 7 or later (as wine reports itself): code 0.
    kro_int code = -1, sub = -1;
    sysinfo_get_osversion(&code, &sub);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(sub, 0);
    EXPECT_FALSE(sysinfo_is_supported_os());
    EXPECT_FALSE(sysinfo_iswinxp());
    EXPECT_FALSE(sysinfo_iswin2k());
}

}  // namespace
