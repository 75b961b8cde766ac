// appinfo_test.cpp - the program's names and the about window's version text
// on Windows come from the executable's resources (this program links the
// program's resource script), not from its file name.
#include <gtest/gtest.h>

#include "app/appinfo.h"

TEST(WinAppInfo, NameAndVersionComeFromTheResources)
{
    sysinfo_copyappname();
    EXPECT_STREQ(g_kro_appfilename, "rooms_display_tests.exe");
    EXPECT_STREQ(g_kro_appname, "kroplay");  // string 2176
    char text[256] = "x";
    sysabout_getversion(text);
    EXPECT_EQ(std::string(text), std::string("Version ") + KRO_PROJECT_VERSION + " (0)");
}
