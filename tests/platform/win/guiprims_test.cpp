// guiprims_test.cpp - the Windows bodies of the window rooms' system
// services: files made for writing (exclusive or emptied, UTF-8 names, no
// text translation), the system's release, the executable's name, fonts
// through GDI's mapper and RCDATA resources.
#include <windows.h>

#include <gtest/gtest.h>

#include <io.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/guiprims.h"
#include "platform/win/wide.h"

namespace {

std::string temp_name(const char *leaf)
{
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    return wide_to_utf8(temp) + leaf + std::to_string(GetCurrentProcessId());
}

std::string contents(const std::string &name)
{
    std::ifstream in(utf8_to_wide(name.c_str()).c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WinGuiPrims, FilesAreMadeExclusiveOrEmptiedAndWrittenAsBytes)
{
    const std::string name = temp_name("kro gui \xc3\xa9t\xc3\xa9 ");
    int fd = guiprim_createfile(name.c_str(), true);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(_write(fd, "a\nb", 3), 3);
    _close(fd);
    EXPECT_EQ(contents(name), "a\nb");  // no CR added

    errno = 0;
    EXPECT_EQ(guiprim_createfile(name.c_str(), true), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(contents(name), "a\nb");  // the refused exclusive make left it alone

    fd = guiprim_createfile(name.c_str(), false);
    ASSERT_GE(fd, 0);
    _close(fd);
    EXPECT_EQ(contents(name), "");
    DeleteFileW(utf8_to_wide(name.c_str()).c_str());

    EXPECT_EQ(guiprim_createfile("", true), -1);
}

TEST(WinGuiPrims, ReleaseAndExecutableName)
{
    unsigned parts[3] = {0, 0, 0};
    ASSERT_TRUE(guiprim_systemrelease(parts));
    EXPECT_GE(parts[0], 5u);
    const std::string exe = guiprim_executablepath();
    ASSERT_GT(exe.size(), 4u);
    EXPECT_EQ(exe.substr(exe.size() - 4), ".exe");
    EXPECT_NE(exe.find('\\'), std::string::npos);
}

TEST(WinGuiPrims, FontNamesResolveThroughTheMapperToListedFaces)
{
    // The mapper answers an installed face for any name; only accepted ones count.
    std::string seen;
    const std::string found = guiprim_fontmatch("No Such Family", [&](const std::string &name) {
        seen = name;
        return true;
    });
    EXPECT_FALSE(found.empty());
    EXPECT_EQ(found, seen);
    EXPECT_EQ(guiprim_fontmatch("No Such Family", [](const std::string &) { return false; }), "");
    EXPECT_EQ(guiprim_fontmatch("", [](const std::string &) { return true; }), "");
    EXPECT_EQ(guiprim_fontmatch(std::string(40, 'x'), [](const std::string &) { return true; }), "");
}

TEST(WinGuiPrims, ModuleResourcesAreRcdataByName)
{
    const void *module = GetModuleHandleW(nullptr);
    std::vector<char> bytes;
    ASSERT_TRUE(guiprim_moduleresource(module, "PIXELS", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
    EXPECT_FALSE(guiprim_moduleresource(module, "EMPTY", bytes));
    EXPECT_FALSE(guiprim_moduleresource(module, "MISSING", bytes));
    EXPECT_FALSE(guiprim_moduleresource(nullptr, "PIXELS", bytes));
}

}  // namespace
