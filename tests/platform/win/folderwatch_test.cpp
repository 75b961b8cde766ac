// folderwatch_test.cpp - folder change notifications on Windows: a new file
// notifies the folder's subscribers, a removed subscription hears nothing
// more, and a missing folder cannot be watched.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/folderwatch.h"
#include "platform/win/wide.h"

namespace {

// The watch hands back `arg` untouched, here the address of a test's counter. The counter is
// atomic so a notice can add to it while the test thread polls it in heard().
void count(void *arg) { static_cast<std::atomic<int> *>(arg)->fetch_add(1); }

// Waits (at most 10 s) until the counter is above 0.
bool heard(const std::atomic<int> &n)
{
    for (int i = 0; i < 10000 && n.load() == 0; ++i)
        Sleep(1);
    return n.load() > 0;
}

// GetTempPathW ends its path with a backslash, so the leaf is appended directly. The process id
// keeps runs at the same time out of each other's folders.
std::wstring temp_folder(const wchar_t *leaf)
{
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    std::wstring folder = std::wstring(temp) + leaf + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// A failed ASSERT here returns from this helper only; the calling test goes on.
void touch(const std::wstring &name)
{
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, "x", 1, &written, nullptr);
    CloseHandle(h);
}

TEST(WinFolderwatch, ANewFileNotifiesEverySubscriberOfItsFolderOnly)
{
    // The space and the é in the name make the folder's path depend on a correct UTF-8 round trip.
    std::wstring folder = temp_folder(L"kro watch \x00e9 "), other = temp_folder(L"kro other ");
    std::atomic<int> first{0}, second{0}, elsewhere{0};
    int status = 0;
    folderwatch *a = folderwatch_add(wide_to_utf8(folder).c_str(), count, &first, &status);
    folderwatch *b = folderwatch_add(wide_to_utf8(folder).c_str(), count, &second, &status);
    folderwatch *c = folderwatch_add(wide_to_utf8(other).c_str(), count, &elsewhere, &status);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    touch(folder + L"\\new.txt");
    EXPECT_TRUE(heard(first));
    EXPECT_TRUE(heard(second));
    EXPECT_EQ(elsewhere.load(), 0);

    folderwatch_remove(a);
    first.store(0);
    second.store(0);
    touch(folder + L"\\later.txt");
    EXPECT_TRUE(heard(second));
    // Checked only after `second` was heard, so the change is known to have been delivered by
    // then. A zero read straight after touch() would prove nothing.
    EXPECT_EQ(first.load(), 0);
    folderwatch_remove(b);
    folderwatch_remove(c);
    folderwatch_remove(nullptr);
    Sleep(20);  // the reader frees the records
    // RemoveDirectoryW removes only empty folders, so both files go first.
    DeleteFileW((folder + L"\\new.txt").c_str());
    DeleteFileW((folder + L"\\later.txt").c_str());
    RemoveDirectoryW(folder.c_str());
    RemoveDirectoryW(other.c_str());
}

TEST(WinFolderwatch, AMissingFolderCannotBeWatched)
{
    std::atomic<int> n{0};
    int status = 0;
    EXPECT_EQ(folderwatch_add("C:\\no such folder here\\at all", count, &n, &status), nullptr);
    EXPECT_NE(status, 0);
    // `status` still holds the first failure's value, so only the null result is checked for the
    // empty name.
    EXPECT_EQ(folderwatch_add("", count, &n, &status), nullptr);
}

}  // namespace
