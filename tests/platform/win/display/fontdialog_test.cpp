// fontdialog_test.cpp - the font dialog as a floating panel: what it shows
// for its targets and the attributes its fields set at once.
#include <gtest/gtest.h>

#include <windows.h>

#include <commdlg.h>

#include <string>
#include <vector>

#include "dialog_helper.h"
#include "platform/win/fontdialog.h"

namespace {

// The panel: the targets' font and the attributes, with every set logged.
struct Panel {
    // Handed to the dialog as it stands; the setters do not change it, so it keeps what the test
    // put in.
    t_fontdialog_font targets;
    std::string name = "Liberation Sans";
    double size = 12;
    long face = 0;
    // One entry per setter call, in call order, so a set that should not happen shows up as well.
    std::vector<std::string> sets;
};

// The table's callbacks capture nothing, so the panel reaches them through the context pointer.
Panel *self(void *c) { return static_cast<Panel *>(c); }

// The table holds only a pointer to the panel, which must outlive it. Sizes are logged as whole
// numbers, while the size field keeps the fraction.
t_fontdialog_panel table(Panel *p)
{
    return {p,
            [](void *c) { return self(c)->targets; },
            [](void *c) { return self(c)->name; },
            [](void *c) { return self(c)->size; },
            [](void *c) { return self(c)->face; },
            [](void *c, const char *n) { self(c)->name = n, self(c)->sets.push_back(std::string("name ") + n); },
            [](void *c, double s) { self(c)->size = s, self(c)->sets.push_back("size " + std::to_string(int(s))); },
            [](void *c, long f) { self(c)->face = f, self(c)->sets.push_back("face " + std::to_string(f)); }};
}

void type_size(HWND dialog, const wchar_t *text)
{
    HWND combo = GetDlgItem(dialog, FONTDIALOG_SIZE);
    SetWindowTextW(combo, text);
    // Setting the text alone does not take the new size; the message that the field lost the focus
    // does.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(FONTDIALOG_SIZE, CBN_KILLFOCUS), reinterpret_cast<LPARAM>(combo));
}

TEST(WinFontDialog, FlagsLeaveOutWhatTheTargetsDisagreeOn)
{
    EXPECT_EQ(fontdialog_flags(0), DWORD(0x20849));
    // The argument is a bit mask of what differs: 4 drops the size choice, and 3, two bits
    // together, drops both face and style.
    EXPECT_EQ(fontdialog_flags(4), DWORD(0x20849 | CF_NOSIZESEL));
    EXPECT_EQ(fontdialog_flags(3), DWORD(0x20849 | CF_NOFACESEL | CF_NOSTYLESEL));
    EXPECT_EQ(fontdialog_sizetext(12.5), L"12.5");
    EXPECT_EQ(fontdialog_sizetext(12), L"12");
    t_fontdialog_font bolditalic;
    // Face 3 is bold and italic together, hence weight 700 and the italic flag below.
    bolditalic.face = 3;
    bolditalic.size = 12.9;
    LOGFONTW lf = fontpanel_makelogfont(bolditalic);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_TRUE(lf.lfItalic);
    // A negative lfHeight asks for a character height, a positive one for a cell height.
    EXPECT_LT(lf.lfHeight, 0);
}

TEST(WinFontDialog, SizesDifferSoNoneIsShownAndChoicesApplyAtOnce)
{
    Panel panel;
    panel.targets.name = "Liberation Sans";
    panel.targets.size = 12;
    panel.targets.differ = 4;  // targets of 12 and 18
    t_fontdialog_panel t = table(&panel);
    // These start at values opposite to the ones expected, so a step that never ran would fail the
    // checks.
    LRESULT selected = 0;
    bool okshown = true, topmost = false, stillopen = false;
    kro_wintest::answer_next_dialog([&](HWND d) {
        selected = SendDlgItemMessageW(d, FONTDIALOG_SIZE, CB_GETCURSEL, 0, 0);
        okshown = IsWindowVisible(GetDlgItem(d, IDOK)) != 0;
        topmost = (GetWindowLongW(d, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        type_size(d, L"14");
        type_size(d, L"14.02");  // within 0.05 of the size: nothing
        HWND style = GetDlgItem(d, FONTDIALOG_STYLE);
        // The style is looked up by its text, so the test does not depend on its place in the
        // list; -1 searches from the top.
        LRESULT bolditalic = SendMessageW(style, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(L"Bold Italic"));
        SendMessageW(style, CB_SETCURSEL, WPARAM(bolditalic), 0);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(FONTDIALOG_STYLE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(style));
        SetFocus(GetDlgItem(d, FONTDIALOG_FACE));
        SendMessageW(d, WM_COMMAND, IDOK, 0);  // Enter with a focused field moves on
        stillopen = IsWindowVisible(d) != 0;  // an ended dialog is hidden at once
        PostMessageW(d, WM_COMMAND, IDCANCEL, 0);  // after the style update the dialog posted itself
    });
    fontpanel_choosefont(&t);
    EXPECT_EQ(selected, CB_ERR);
    EXPECT_FALSE(okshown);
    EXPECT_TRUE(topmost);
    EXPECT_TRUE(stillopen);
    // "14" sets the size, 14.02 is only 0.02 away and sets nothing, and Bold Italic sets face 3.
    EXPECT_EQ(panel.sets, (std::vector<std::string>{"size 14", "face 3"}));
    EXPECT_EQ(fontdialog_window(), nullptr);
}

}  // namespace
