// filedialog_test.cpp - the real save dialog swapping the name's extension
// when another type is picked, and cancelled dialogs.
#include <gtest/gtest.h>

#include <windows.h>

#include <commdlg.h>

#include <string>

#include "dialog_helper.h"
#include "platform/win/filedialog.h"
#include "platform/win/filterlist.h"

namespace {

// Runs the real save dialog and folder chooser while a timed step acts as the user. In the save
// test the step picks types, notes the file name after each pick and then cancels, so nothing is
// saved; the notes are compared after the dialog has returned.
const t_fourcc JSON = 0x4A534F4E, TEXT = 0x54455854;

std::wstring spec(HWND d)
{
    wchar_t name[512] = L"";
    SendMessageW(d, CDM_GETSPEC, 512, reinterpret_cast<LPARAM>(name));
    return name;
}

// Picks the filter of the 0-based entry as a user would.
void pick(HWND d, int entry)
{
    HWND types = GetDlgItem(d, 0x470 /* cmb1 */);
    SendMessageW(types, CB_SETCURSEL, WPARAM(entry), 0);
    // CB_SETCURSEL does not notify the parent, so the notification a user's choice would cause is
    // sent by hand.
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELENDOK), reinterpret_cast<LPARAM>(types));
}

TEST(WinFileDialog, PickingTextTurnsTheNameIntoTxtAndAllFilesKeepsIt)
{
    std::wstring filters = filterlist_build({{JSON, {".kropat"}, ""}, {TEXT, {".txt"}, ""}}, false);
    std::wstring text_name, all_name, old_name;
    kro_wintest::answer_next_dialog([&](HWND d) {
        // Entry 2 gives .txt and entry 0 keeps the name, so one entry stands ahead of the two
        // types passed to filterlist_build.
        pick(d, 2);
        text_name = spec(d);
        pick(d, 0);
        all_name = spec(d);
        // The name field is control 1152 in some dialogs and 1148 in others, so the one that
        // exists is used.
        SendMessageW(d, CDM_SETCONTROLTEXT, GetDlgItem(d, 1152) ? 1152 : 1148, reinterpret_cast<LPARAM>(L"patch.old"));
        pick(d, 2);
        old_name = spec(d);
        // Posted, so the step returns before the dialog handles the cancel.
        PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    std::wstring path;
    int index = 0;
    EXPECT_EQ(filedialog_save_run(nullptr, filters, 2, L"patch.kropat", L"", L"", L"kropat", &path, &index), 1);
    EXPECT_EQ(text_name, L"patch.txt");
    EXPECT_EQ(all_name, L"patch.txt");
    // The listed .kropat was replaced, but .old belongs to no listed type, so it counts as part of
    // the name and .txt is added after it.
    EXPECT_EQ(old_name, L"patch.old.txt");
}

TEST(WinFileDialog, CancelledFolderBrowserAnswersMinusOne)
{
    kro_wintest::answer_next_dialog([](HWND d) { PostMessageW(d, WM_COMMAND, IDCANCEL, 0); });
    std::wstring path = L"untouched";
    EXPECT_EQ(filedialog_folder_run(nullptr, &path), -1);
    // A cancel leaves the caller's path as it was.
    EXPECT_EQ(path, L"untouched");
}

}  // namespace
