// resources_test.cpp - the resource script as the program reads it: strings
// by number and the version record, through the wide Win32 calls.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reads strings and the version record from the running executable and compares them with fixed
// names and with KRO_PROJECT_VERSION. string_resource turns a failed load into an empty string,
// which is how the test shows that 2177 has no text; version_record answers failure with an empty
// vector, so a caller must check for that before querying it.
std::wstring string_resource(UINT id)
{
    wchar_t buffer[256] = {};
    int n = LoadStringW(GetModuleHandleW(nullptr), id, buffer, 256);
    return std::wstring(buffer, size_t(n > 0 ? n : 0));
}

// This program's version record, or empty when it has none.
std::vector<char> version_record()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    DWORD size = GetFileVersionInfoSizeW(self, nullptr);
    std::vector<char> record(size);
    if (!size || !GetFileVersionInfoW(self, 0, size, record.data()))
        record.clear();
    return record;
}

}  // namespace

TEST(WinResources, StringsByNumberNameTheProgramAndItsPreferences)
{
    EXPECT_EQ(string_resource(2176), L"kroplay");
    EXPECT_EQ(string_resource(3001), L"kroplay Preferences");
    EXPECT_EQ(string_resource(2177), L"");
}

TEST(WinResources, TheVersionRecordHoldsTheProjectVersion)
{
    std::vector<char> record = version_record();
    ASSERT_FALSE(record.empty());
    wchar_t *text = nullptr;
    UINT length = 0;
    // text ends up pointing into record, so the vector must stay alive and unchanged while it is
    // read.
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void **>(&text), &length));
    std::string version(KRO_PROJECT_VERSION);
    EXPECT_EQ(std::wstring(text), std::wstring(version.begin(), version.end()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    unsigned major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(KRO_PROJECT_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
    // The high word is the major number and the low word the minor: 2.5 packs to 0x00020005.
    EXPECT_EQ(fixed->dwFileVersionMS, (major << 16) | minor);
    EXPECT_EQ(fixed->dwFileVersionLS >> 16, patch);
}
