// windowsprefs_test.cpp - the preferences folder on Windows: the maker's
// folder "Borvane" in the application-data folder, the preferences folders
// named with " Files", and preference files replaced in place. Built on
// Windows only (Linux has textprefs_test.cpp).
#include "kernel/textprefs_internal.h"
#ifdef _WIN32

#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/path_internal.h"
#include "kernel/tempfile.h"
#include "kro/path.h"
#include "kro/sysfile.h"
#include "kro/textprefs.h"
#include "platform/fsprims.h"
#include "platform/win/wide.h"
#include "support/tempfolder.h"

namespace windowsprefs_test {
namespace {

namespace {

// Lists the direct entries of the folder in directory order, which is unspecified, so a whole-list
// comparison holds only where at most one name is expected.
std::vector<std::string> entries(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(fsprim_fspath(folder)))
        names.push_back(fsprim_fsname(e.path().filename()));
    return names;
}

// A failed lookup marks the test as failed but does not stop it; the comparison in the caller then
// runs on whatever name was left.
std::string folder_of(int16_t id)
{
    std::string native;
    EXPECT_TRUE(path_folder_native(id, native));
    return native;
}

// The temporary folder stands for the application-data folder.
class WindowsPrefs : public kro_test::TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        textpreferences_setfolder(dir_.c_str());
    }
    void TearDown() override { textpreferences_setfolder(nullptr); }
};

TEST_F(WindowsPrefs, AMissingFolderWithoutCreateIsMinusOneAndOnlyTheMakersFolderIsMade)
{
    int16_t id = 0;
    // A lookup without create still makes the maker's folder as a side effect; only the
    // preferences folder inside it is withheld.
    EXPECT_EQ(preferences_path("", 0, &id), -1);
    EXPECT_EQ(entries(dir_), std::vector<std::string>{"Borvane"});
    EXPECT_TRUE(entries(at("Borvane")).empty());
    // The maker's folder exists by now, and a named lookup must still add nothing to it.
    EXPECT_EQ(preferences_path("Spool", 0, &id), -1);
    EXPECT_TRUE(entries(at("Borvane")).empty());
}

TEST_F(WindowsPrefs, FoldersAreNamedWithFilesInsideTheMakersFolder)
{
    // The test program has no string resource 3001: the built-in name.
    struct Case {
        const char *name, *folder;
    } cases[] = {
        {nullptr, "Borvane\\Kro 5 Preferences Files"},
        {"", "Borvane\\Kro 5 Preferences Files"},
        {"Spool", "Borvane\\Spool Files"},
    };
    // Each name is asked for twice: with create 1, then with 0, which must find the same id. The
    // null and empty names share one folder, so the second case's create meets a folder that is
    // already there and must accept it.
    for (const Case &c : cases) {
        int16_t made = 0, found = 0;
        ASSERT_EQ(preferences_path(c.name, 1, &made), 0) << c.folder;
        EXPECT_EQ(folder_of(made), at(c.folder));
        EXPECT_EQ(preferences_path(c.name, 0, &found), 0) << c.folder;
        EXPECT_EQ(found, made);
    }
}

TEST_F(WindowsPrefs, APreferenceFileIsReplacedInPlaceAndNoTemporaryFileIsLeft)
{
    int16_t prefs = 0;
    ASSERT_EQ(preferences_path("", 1, &prefs), 0);
    // The first round makes the file, the second replaces it. The second text has 6 bytes against
    // 29, so a write over the old bytes without a cut would leave a visible tail.
    for (const char *text : {"first version, the longer one", "second"}) {
        int16_t err = file_replacein("settings.json", prefs, [&](t_filehandle f) {
            t_ptr_size n = t_ptr_size(strlen(text));
            return int16_t(sysfile_write(f, &n, text));
        });
        ASSERT_EQ(err, 0) << text;
        EXPECT_EQ(read("Borvane\\Kro 5 Preferences Files\\settings.json"), text);
    }
    // A leftover temporary file would show up here as a second name.
    EXPECT_EQ(entries(folder_of(prefs)), std::vector<std::string>{"settings.json"});
}

TEST(WindowsPrefsFolder, TheRealFolderIsInTheRoamingApplicationDataFolder)
{
    wchar_t appdata[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appdata), S_OK);
    std::string maker = wide_to_utf8(appdata) + "\\Borvane";
    std::string folder = maker + "\\Kro 5 Preferences Files";
    // Noted before the call below, which makes both folders when they are missing; afterwards the
    // user's own folders could not be told from the test's.
    bool had_maker = std::filesystem::exists(fsprim_fspath(maker));
    bool had_folder = std::filesystem::exists(fsprim_fspath(folder));
    int16_t id = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &id), 0);
    EXPECT_EQ(folder_of(id), folder);
    // Only what this test made goes.
    if (!had_folder)
        fsprim_rmdir(folder.c_str());
    // The maker's folder goes last because the preferences folder lies inside it.
    if (!had_maker)
        fsprim_rmdir(maker.c_str());
}

}  // namespace

}  // namespace
}  // namespace windowsprefs_test

#endif
