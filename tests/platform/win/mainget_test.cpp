// mainget_test.cpp - the application services on Windows: names of the
// running executable and its support folder, and the library search path.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "platform/mainget.h"

namespace {

// The size test comes first because `text.size() - n` is unsigned and would wrap for a shorter
// text.
std::string ends(const std::string &text, size_t n) { return text.size() < n ? text : text.substr(text.size() - n); }

TEST(WinMainGet, NamesOfTheRunningProgram)
{
    EXPECT_EQ(main_get_instance(), static_cast<void *>(GetModuleHandleW(nullptr)));
    ASSERT_NE(main_get_appname(), nullptr);
    EXPECT_STREQ(main_get_appname(), "kroplay");  // string resource 2176
    std::string app = main_get_appfilename();
    // 19 is the length of the expected ending: the backslash, 14 letters of the name and 4 for
    // ".exe".
    EXPECT_EQ(ends(app, 19), "\\platform_tests.exe");
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(app[0]))) << app;
    std::string folder = app.substr(0, app.rfind('\\'));
    EXPECT_EQ(std::string(main_get_supportfolder()), folder + "\\support");
    EXPECT_NE(std::strstr(main_get_commandline(), "platform_tests"), nullptr);
    // Compares the two pointers, not the texts.
    EXPECT_EQ(main_get_appname(), main_get_appname());  // kept, not made anew
}

TEST(WinMainGet, TheSupportFolderComesFirstInThePath)
{
    // 32767 characters is the system's limit for a variable. The call returns the length without
    // the terminator, so resize() cuts the buffer to the text itself.
    std::string before(32767, '\0');
    before.resize(GetEnvironmentVariableA("path", before.data(), 32767));
    main_setdllsearchpath();
    std::string after(32767, '\0');
    after.resize(GetEnvironmentVariableA("path", after.data(), 32767));
    EXPECT_EQ(after, std::string(main_get_supportfolder()) + ";" + before);
    // Both the path variable and the DLL directory belong to the whole process, so they are put
    // back for the tests that follow.
    SetEnvironmentVariableA("path", before.c_str());
    SetDllDirectoryW(nullptr);
}

}  // namespace
