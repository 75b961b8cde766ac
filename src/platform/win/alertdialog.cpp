// alertdialog.cpp - the alert dialog 3102 and its procedure.
#include "platform/win/alertdialog.h"

#include <cstdio>

#include "platform/win/wide.h"

namespace {

// The texts handed to the dialog procedure, each cut to its field.
struct AlertTexts {
    // An empty string in any field means "not given": the dialog procedure hides such a button, or
    // lowers the message when the explanation is missing.
    char buttons[3][128];
    char message[512];
    char explanation[512];
};

int16_t s_lastanswer = -1;  // the last button answer; the close box repeats it

void cut(char *out, size_t size, const char *text) { std::snprintf(out, size, "%s", text ? text : ""); }

// Returns TRUE for a message it has dealt with and FALSE to leave it to the dialog manager. The
// texts are reached only through lparam of WM_INITDIALOG, so all of them are copied into the
// controls there.
INT_PTR CALLBACK alert_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const auto *texts = reinterpret_cast<const AlertTexts *>(lparam);
        SetDlgItemTextW(dialog, ALERT_MESSAGE, utf8_to_wide(texts->message).c_str());
        if (!texts->explanation[0]) {
            HWND item = GetDlgItem(dialog, ALERT_MESSAGE);
            RECT r;
            GetWindowRect(item, &r);
            // GetWindowRect answers in screen coordinates, but SetWindowPos places a child in its
            // parent's client area, so both corners of the rectangle are mapped first.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
            SetWindowPos(item, nullptr, r.left, r.top + 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
        SetDlgItemTextW(dialog, ALERT_EXPLANATION, utf8_to_wide(texts->explanation).c_str());
        const int ids[3] = {ALERT_FIRST, ALERT_SECOND, ALERT_THIRD};
        for (int i = 0; i < 3; ++i) {
            SetDlgItemTextW(dialog, ids[i], utf8_to_wide(texts->buttons[i]).c_str());
            if (!texts->buttons[i][0])
                ShowWindow(GetDlgItem(dialog, ids[i]), SW_HIDE);
        }
        if (HWND owner = GetWindow(dialog, GW_OWNER)) {
            RECT o, d;
            GetWindowRect(owner, &o);
            GetWindowRect(dialog, &d);
            // Half the difference in size goes on each side: an owner from 100 to 900 and a dialog
            // 300 wide give 100 + (800 - 300) / 2 = 350.
            int x = o.left + ((o.right - o.left) - (d.right - d.left)) / 2;
            int y = o.top + ((o.bottom - o.top) - (d.bottom - d.top)) / 2;
            SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
        return FALSE;
    }
    case WM_COMMAND: {
        int answer = 0;
        switch (LOWORD(wparam)) {
        case ALERT_FIRST:
            answer = 1;
            break;
        case ALERT_SECOND:
            answer = 2;
            break;
        case ALERT_THIRD:
            answer = 3;
            break;
        default:
            return FALSE;
        }
        s_lastanswer = int16_t(answer);
        EndDialog(dialog, answer);
        return TRUE;
    }
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are masked off before
        // comparing. Ending the dialog here keeps the default handling from turning the close into
        // IDCANCEL, which would count as the third button.
        if ((wparam & 0xFFF0) == SC_CLOSE) {
            EndDialog(dialog, s_lastanswer);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

int winalert_ask(const shellhooks_alert *question, HWND owner)
{
    // Can live on this stack frame because DialogBoxParamA returns only after the dialog has
    // ended.
    AlertTexts texts;
    for (int i = 0; i < 3; ++i)
        cut(texts.buttons[i], sizeof texts.buttons[i], question->labels[i]);
    cut(texts.message, sizeof texts.message, question->message);
    cut(texts.explanation, sizeof texts.explanation, question->explanation);
    INT_PTR answer = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(ALERT_DIALOG), owner, alert_proc,
                                     reinterpret_cast<LPARAM>(&texts));
    return int(answer);
}
