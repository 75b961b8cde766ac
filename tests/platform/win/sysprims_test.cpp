// sysprims_test.cpp - the Windows bodies of the small system services:
// names in UTF-8 (folders, files, temporary files), dates and processors.
#include <windows.h>

#include <gtest/gtest.h>

#include <io.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/sysprims.h"
#include "platform/win/wide.h"

namespace {

// A fresh folder under the user's temporary folder, removed with its files.
class WinFolder : public ::testing::Test {
protected:
    // The accented letters in the name send every test's paths through the UTF-8 to UTF-16
    // conversion, and the process id keeps parallel runs apart. A folder of the same name left by
    // an earlier process makes sysprim_mkdir fail here, so no test starts on old files.
    void SetUp() override
    {
        wchar_t temp[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        folder = wide_to_utf8(temp) + "kro sysprims \xc3\xa9t\xc3\xa9 " + std::to_string(GetCurrentProcessId());
        ASSERT_EQ(sysprim_mkdir(folder.c_str()), 0);
    }
    void TearDown() override
    {
        // RemoveDirectoryW takes only an empty folder, so the files go first. The search also
        // finds "." and "..", on which DeleteFileW fails without harm. The search handle is closed
        // before the removal because an open one keeps the folder in use.
        WIN32_FIND_DATAW found;
        std::wstring wide = utf8_to_wide(folder.c_str());
        HANDLE h = FindFirstFileW((wide + L"\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do
                DeleteFileW((wide + L"\\" + found.cFileName).c_str());
            while (FindNextFileW(h, &found));
            FindClose(h);
        }
        RemoveDirectoryW(wide.c_str());
    }
    std::string folder;
};

TEST_F(WinFolder, NamesAreToldApartByKind)
{
    std::string file = folder + "\\a\xe2\x82\xac.txt";
    HANDLE h = CreateFileW(utf8_to_wide(file.c_str()).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    struct Case {
        std::string name;
        int kind;
    } cases[] = {
        {folder, SYSPRIM_FOLDER},
        {file, SYSPRIM_FILE},
        {folder + "\\missing", SYSPRIM_MISSING},
        {"", SYSPRIM_MISSING},
    };
    // The flag makes no difference to any of these names, so both values must give the same kind.
    // An empty name counts as missing, not as the current folder.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sysprim_kind(c.name.c_str(), true), c.kind);
        EXPECT_EQ(sysprim_kind(c.name.c_str(), false), c.kind);
    }
    EXPECT_EQ(sysprim_mkdir(folder.c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
}

TEST_F(WinFolder, ATemporaryFileIsNewAndNamedFromItsPattern)
{
    // sysprim_mktempfile writes the name it chose back into its argument. Both calls start from
    // the same pattern, so differing names show that the second call did not reuse the first file.
    std::string first = folder + "\\.doc.XXXXXX", second = first;
    int a = sysprim_mktempfile(first, nullptr);
    int b = sysprim_mktempfile(second, nullptr);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find("XXXXXX"), std::string::npos);
    EXPECT_EQ(_write(a, "abc", 3), 3);
    EXPECT_EQ(sysprim_sync(a, false), 0);
    _close(a);
    _close(b);
    EXPECT_EQ(sysprim_kind(first.c_str(), true), SYSPRIM_FILE);
    std::string bad = folder + "\\no pattern";
    EXPECT_EQ(sysprim_mktempfile(bad, nullptr), -1);
}

TEST_F(WinFolder, TheModificationDateCountsFrom1970)
{
    std::string file = folder + "\\dated";
    HANDLE h = CreateFileW(utf8_to_wide(file.c_str()).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 1 January 1970 00:00:01 UTC, in 100 ns steps from 1601.
    ULARGE_INTEGER t;
    // The first number is 11644473600 seconds, the span from 1601 to 1970, in 100 ns steps. The
    // second is 10000000 steps, or one second, so the expected answer below is 1000000000 ns.
    t.QuadPart = 116444736000000000ull + 10000000ull;
    FILETIME ft{t.LowPart, t.HighPart};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
    uint64_t ns = 0;
    ASSERT_TRUE(sysprim_mtime_ns(file.c_str(), &ns));
    EXPECT_EQ(ns, 1000000000ull);
    EXPECT_FALSE(sysprim_mtime_ns((folder + "\\missing").c_str(), &ns));
}

TEST_F(WinFolder, TheResolvedNameOfAFolderIsItsFullName)
{
    std::string resolved;
    // The added "\.\" must vanish in resolving. Only the folder's own part of the name is looked
    // for, because the path above it may come back spelt differently from what GetTempPathW gave.
    ASSERT_TRUE(sysprim_realpath((folder + "\\.\\").c_str(), resolved));
    EXPECT_EQ(sysprim_kind(resolved.c_str(), true), SYSPRIM_FOLDER);
    EXPECT_NE(resolved.find("kro sysprims \xc3\xa9t\xc3\xa9"), std::string::npos);
    EXPECT_FALSE(sysprim_realpath((folder + "\\missing").c_str(), resolved));
}

TEST(WinSysprims, ProcessorsZoneNumbersAndEnvironment)
{
    EXPECT_GE(sysprim_processorcount(), 1);
    int64_t offset = sysprim_utcoffset(0);
    EXPECT_GE(offset, -14 * 3600);
    EXPECT_LE(offset, 14 * 3600);
    char *end = nullptr;
    EXPECT_DOUBLE_EQ(sysprim_strtod_c("2.5x", &end), 2.5);
    EXPECT_EQ(*end, 'x');
    ASSERT_EQ(sysprim_setenv("KRO_SYSPRIM_TEST", "\xc3\xa9"), 0);
    wchar_t value[8] = {};
    // The count returned leaves out the terminator, so 1 means that the two UTF-8 bytes C3 A9
    // became the single UTF-16 unit 00E9.
    ASSERT_EQ(GetEnvironmentVariableW(L"KRO_SYSPRIM_TEST", value, 8), 1u);
    EXPECT_EQ(value[0], 0xe9);
    // The bounds are the lowest address and a size, so a local variable must lie strictly between
    // low and low + size.
    uintptr_t low = 0, size = 0;
    int local = 0;
    ASSERT_TRUE(sysprim_stackbounds(&low, &size));
    EXPECT_LT(low, reinterpret_cast<uintptr_t>(&local));
    EXPECT_GT(low + size, reinterpret_cast<uintptr_t>(&local));
}

}  // namespace
