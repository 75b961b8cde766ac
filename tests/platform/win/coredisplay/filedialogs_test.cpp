// filedialogs_test.cpp - the file dialogs of kro/filedialog.h over the
// system's common dialogs, answered by the dialog helper as a user would:
// the patcher save dialog's binary flag follows the kept or picked type, and
// a cancelled folder chooser gives no folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <commdlg.h>

#include <cstdio>
#include <string>

#include "dialog_helper.h"
#include "files/win/filedialog.h"
#include "kro/filedialog.h"
#include "support/tempfolder.h"

namespace {

// Picks the filter of the 0-based entry as a user would.
void pick(HWND d, int entry)
{
    HWND types = GetDlgItem(d, 0x470 /* cmb1 */);
    SendMessageW(types, CB_SETCURSEL, WPARAM(entry), 0);
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELENDOK), reinterpret_cast<LPARAM>(types));
}

class WinNativeDialogTest : public kro_test::TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        filedialog_installnative();
    }

    void TearDown() override
    {
        filedialog_install(nullptr);
        TempFolder::TearDown();
    }
};

TEST_F(WinNativeDialogTest, ThePatcherSaveDialogGivesBinaryWhenKeptAndTextWhenPicked)
{
    struct Case {
        int pick;  // filter entry the user picks; -1 none
        const char *shown;
        int16_t flag;
    } cases[] = {{-1, "patch.pat", 2}, {2, "patch.pat", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pick);
        std::wstring shown;
        kro_wintest::answer_next_dialog([&](HWND d) {
            if (c.pick >= 0)
                pick(d, c.pick);
            wchar_t name[512] = L"";
            SendMessageW(d, CDM_GETSPEC, 512, reinterpret_cast<LPARAM>(name));
            shown = name;
            PostMessageW(d, WM_COMMAND, IDOK, 0);
        });
        saveasdialog_pathset(path_, 1);
        char name[KRO_FILENAME_MAX] = "patch.pat";
        int16_t path = 0, flag = 1;
        EXPECT_EQ(saveas_dialog(name, &path, &flag), 0);
        EXPECT_EQ(shown, L"patch.pat");
        EXPECT_EQ(std::string(name), c.shown);
        EXPECT_EQ(path, path_);
        EXPECT_EQ(flag, c.flag);
    }
}

TEST_F(WinNativeDialogTest, ACancelledFolderChooserAnswersMinusOneAndPathZero)
{
    kro_wintest::answer_next_dialog([](HWND d) { PostMessageW(d, WM_COMMAND, IDCANCEL, 0); });
    int16_t path = 7;
    EXPECT_EQ(getfolder(&path), -1);
    EXPECT_EQ(path, 0);
}

}  // namespace
