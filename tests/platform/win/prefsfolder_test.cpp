// prefsfolder_test.cpp - the preferences folder's Windows parts with the
// program's own resources, and the library search path of collectives.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/prefsfolder.h"
#include "platform/sysmodule.h"
#include "platform/win/wide.h"

namespace {

// Checks the folder name built from a given name, the maker, the application data path and an
// addition to the search path. A null or empty name falls back to the program's own resource text,
// and " Files" follows the name: "Spool" gives "Spool Files".
TEST(WinPrefsFolder, TheApplicationsFolderIsNamedByStringResource3001)
{
    struct Case {
        const char *name, *folder;
    } cases[] = {
        {nullptr, "kroplay Preferences Files"},
        {"", "kroplay Preferences Files"},
        {"Spool", "Spool Files"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(prefsfolder_name(c.name), c.folder) << (c.name ? c.name : "null");
    EXPECT_STREQ(prefsfolder_maker(), "Borvane");
    wchar_t appdata[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appdata), S_OK);
    EXPECT_EQ(prefsfolder_appdata(), wide_to_utf8(appdata));
}

TEST(WinPrefsFolder, ASearchFolderIsAppendedToPath)
{
    std::wstring before(32767, L'\0');
    before.resize(GetEnvironmentVariableW(L"path", before.data(), 32767));
    sysmodule_addsearchfolder("C:\\temp\\k\u00e9-qzt");
    std::wstring after(32767, L'\0');
    after.resize(GetEnvironmentVariableW(L"path", after.data(), 32767));
    // The environment belongs to the whole process, so the old path goes back before the
    // comparison, whatever its result.
    SetEnvironmentVariableW(L"path", before.c_str());
    EXPECT_EQ(after, before + L";C:\\temp\\k\u00e9-qzt");
}

}  // namespace
