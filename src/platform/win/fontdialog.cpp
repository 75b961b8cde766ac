// fontdialog.cpp - ChooseFontW as the font panel's floating chooser.
#include "platform/win/fontdialog.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/win/wide.h"

namespace {

// Set in WM_INITDIALOG and cleared once ChooseFontW returns. It also keeps a second dialog from
// opening.
HWND s_dialog = nullptr;           // the open dialog
UINT s_updatestyle = 0;            // "FPUpdateStyleMsg", registered on the first dialog
// Borrowed from fontpanel_choosefont for as long as the dialog runs. The hook acts on commands
// only while it is set.
const t_fontdialog_panel *s_panel = nullptr;

// Returns the combo box's new text. On CBN_SELCHANGE the edit field still shows the old text, so
// the text comes from the list; on other notifications it is what the field holds. No selection,
// or a list entry longer than most characters, gives an empty string.
std::wstring combo_text(HWND dialog, int id, UINT notification, size_t most)
{
    HWND combo = GetDlgItem(dialog, id);
    std::wstring text(most + 1, L'\0');
    if (notification == CBN_SELCHANGE) {
        LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        if (at == CB_ERR || SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(at), 0) > LRESULT(most))
            return std::wstring();
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(&text[0]));
    } else {
        GetWindowTextW(combo, &text[0], int(most + 1));
    }
    // The buffer was made at full size, so the string is cut at its first zero. Without this the
    // comparison with the current name would include the padding.
    text.resize(std::wcslen(text.c_str()));
    return text;
}

// Selects text in a combo box, or shows it as the combo's text when the list
// does not hold it.
void select_or_set(HWND dialog, int id, const std::wstring &text)
{
    HWND combo = GetDlgItem(dialog, id);
    if (SendMessageW(combo, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str())) == CB_ERR)
        SetWindowTextW(combo, text.c_str());
}

// Applies the face when an entry is picked or the focus leaves the field, not at each keystroke.
// An empty or unchanged name is not set, so merely tabbing through the field does nothing.
void apply_face(HWND dialog, UINT notification)
{
    if (notification != CBN_SELCHANGE && notification != CBN_KILLFOCUS)
        return;
    std::wstring text = combo_text(dialog, FONTDIALOG_FACE, notification, 2048);
    std::string name = wide_to_utf8(text);
    if (!name.empty() && name != s_panel->getname(s_panel->context))
        s_panel->setname(s_panel->context, name.c_str());
}

void apply_size(HWND dialog, UINT notification)
{
    if (notification != CBN_SELCHANGE && notification != CBN_KILLFOCUS)
        return;
    std::wstring text = combo_text(dialog, FONTDIALOG_SIZE, notification, 256);
    float size = 0;
    // Text that does not start with a number is ignored and the font keeps its size.
    if (text.empty() || std::swscanf(text.c_str(), L"%f", &size) != 1)
        return;
    double current = s_panel->getsize(s_panel->context);
    // The tolerance absorbs rounding between the shown text, the float and the stored double: with
    // 12 set, 12.04 is ignored and 12.5 is applied.
    if (size > 0 && (size - current > 0.05 || current - size > 0.05))
        s_panel->setsize(s_panel->context, size);
}

// Hook of the font dialog, called before the dialog handles a message itself. Returning 0 lets the
// dialog go on with the message and 1 keeps it from doing so. It turns control notifications into
// calls of the panel's setters.
UINT_PTR CALLBACK fontpanel_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_INITDIALOG) {
        s_dialog = dialog;
        if (!s_updatestyle)
            s_updatestyle = RegisterWindowMessageW(L"FPUpdateStyleMsg");
        SetWindowLongW(dialog, GWL_EXSTYLE, GetWindowLongW(dialog, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
        // A popup must not carry WS_CHILD as well, so one bit is cleared as the other is set.
        SetWindowLongW(dialog, GWL_STYLE, LONG((DWORD(GetWindowLongW(dialog, GWL_STYLE)) & ~DWORD(WS_CHILD)) | WS_POPUP));
        // The buttons are hidden, not destroyed, so the Enter key still arrives as IDOK and Escape
        // as IDCANCEL.
        ShowWindow(GetDlgItem(dialog, IDOK), SW_HIDE);
        ShowWindow(GetDlgItem(dialog, IDCANCEL), SW_HIDE);
        SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        // s_dialog has to be set before this call, which does nothing without it.
        fontpanel_platform_update(s_panel);
        return 0;
    }
    if (message == WM_COMMAND && s_panel) {
        UINT notification = HIWORD(wparam);
        switch (LOWORD(wparam)) {
        case IDOK:
            // Enter moves the focus to the next control instead of closing the dialog. The field
            // left behind then sends CBN_KILLFOCUS, which applies a typed face or size. If no
            // window of this thread has the focus, the dialog handles OK as usual.
            if (GetFocus()) {
                PostMessageW(dialog, WM_NEXTDLGCTL, 0, 0);
                return 1;
            }
            return 0;
        case FONTDIALOG_FACE:
            apply_face(dialog, notification);
            return 0;
        case FONTDIALOG_STYLE:
            if ((notification == CBN_SELCHANGE || notification == CBN_KILLFOCUS) &&
                SendDlgItemMessageW(dialog, FONTDIALOG_STYLE, CB_GETCURSEL, 0, 0) != CB_ERR)
                PostMessageW(dialog, s_updatestyle, 0, 0);
            return 0;
        case FONTDIALOG_SIZE:
            apply_size(dialog, notification);
            return 0;
        default:
            return 0;
        }
    }
    // The message number is zero until registered, and zero is a valid message (WM_NULL), hence
    // the first test.
    if (s_updatestyle && message == s_updatestyle && s_panel) {
        LOGFONTW lf = {};
        SendMessageW(dialog, WM_CHOOSEFONT_GETLOGFONT, 0, reinterpret_cast<LPARAM>(&lf));
        // Bold adds 1 and italic adds 2, so weight 700 with italic gives 3, the same coding as
        // t_fontdialog_font::face.
        long face = (lf.lfWeight > 400 ? 1 : 0) + (lf.lfItalic ? 2 : 0);
        if (face != s_panel->getface(s_panel->context))
            s_panel->setface(s_panel->context, face);
        return 0;
    }
    return 0;
}

}  // namespace

LOGFONTW fontpanel_makelogfont(const t_fontdialog_font &font)
{
    LOGFONTW lf = {};
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height without internal leading, as point sizes are
    // meant. At 96 dots per inch, size 12 gives -16, and 12.9 is cut to 12 first and gives the
    // same.
    lf.lfHeight = -MulDiv(int(font.size), GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    lf.lfWeight = (font.face == 1 || font.face == 3) ? 700 : 0;
    lf.lfItalic = (font.face == 2 || font.face == 3) ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::wstring face = utf8_to_wide(font.name.c_str());
    // lfFaceName holds LF_FACESIZE characters including the zero, so a longer name is cut to fit
    // before the copy, which takes the zero along.
    face.resize(std::min<size_t>(face.size(), LF_FACESIZE - 1));
    std::memcpy(lf.lfFaceName, face.c_str(), (face.size() + 1) * sizeof(wchar_t));
    return lf;
}

DWORD fontdialog_flags(int differ)
{
    // The differ bits add up: 5 (names and sizes) leaves both the face and the size unselected,
    // but still selects a style.
    DWORD flags = CF_SCREENFONTS | CF_ENABLEHOOK | CF_INITTOLOGFONTSTRUCT | CF_NOVECTORFONTS | CF_SCALABLEONLY;
    if (differ & 1)
        flags |= CF_NOFACESEL;
    if (differ & 2)
        flags |= CF_NOSTYLESEL;
    if (differ & 4)
        flags |= CF_NOSIZESEL;
    return flags;
}

std::wstring fontdialog_sizetext(double size)
{
    wchar_t text[65];
    std::swprintf(text, 65, L"%f", size);
    std::wstring s = text;
    // Zeros are stripped only after a point, so whole digits survive: 12.5 prints as "12.500000"
    // and becomes "12.5", and 10 becomes "10.", then "10".
    if (s.find(L'.') != std::wstring::npos) {
        while (!s.empty() && s.back() == L'0')
            s.pop_back();
        if (!s.empty() && s.back() == L'.')
            s.pop_back();
    }
    return s;
}

HWND fontdialog_window(void) { return s_dialog; }

void fontpanel_platform_update(const t_fontdialog_panel *panel)
{
    if (!s_dialog || !panel)
        return;
    t_fontdialog_font font = panel->target(panel->context);
    LOGFONTW lf = fontpanel_makelogfont(font);
    // Index -1 clears the selection, so a value on which the targets disagree shows as blank.
    // Selecting by message sends no CBN_SELCHANGE, so showing a font does not set it again through
    // the panel.
    if (font.differ & 1)
        SendDlgItemMessageW(s_dialog, FONTDIALOG_FACE, CB_SETCURSEL, WPARAM(-1), 0);
    else
        select_or_set(s_dialog, FONTDIALOG_FACE, lf.lfFaceName);
    if (font.differ & 4)
        SendDlgItemMessageW(s_dialog, FONTDIALOG_SIZE, CB_SETCURSEL, WPARAM(-1), 0);
    else
        select_or_set(s_dialog, FONTDIALOG_SIZE, fontdialog_sizetext(font.size));
    if (!(font.differ & 2)) {
        SendMessageW(s_dialog, WM_CHOOSEFONT_SETLOGFONT, 0, reinterpret_cast<LPARAM>(&lf));
    } else {
        SendDlgItemMessageW(s_dialog, FONTDIALOG_STYLE, CB_SETCURSEL, WPARAM(-1), 0);
        // The dialog is told of the cleared style by hand, since CB_SETCURSEL does not notify. The
        // hook sees this command too, but finds no selection and posts no style update.
        SendMessageW(s_dialog, WM_COMMAND, MAKEWPARAM(FONTDIALOG_STYLE, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(s_dialog, FONTDIALOG_STYLE)));
    }
}

void fontpanel_choosefont(const t_fontdialog_panel *panel)
{
    if (!panel || s_dialog)
        return;
    t_fontdialog_font font = panel->target(panel->context);
    LOGFONTW lf = fontpanel_makelogfont(font);
    CHOOSEFONTW cf = {};
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = &lf;
    cf.lpfnHook = fontpanel_dlgproc;
    cf.Flags = fontdialog_flags(font.differ);
    // Must be set before ChooseFontW, because WM_INITDIALOG arrives inside that call and already
    // reads the panel.
    s_panel = panel;
    // The result is not needed: each change was applied through the setters while the dialog was
    // open, so closing it neither confirms nor undoes anything.
    ChooseFontW(&cf);
    s_panel = nullptr;
    s_dialog = nullptr;
}
