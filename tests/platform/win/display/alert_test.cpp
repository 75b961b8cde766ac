// alert_test.cpp - the alert dialog 3102: texts, hidden buttons, the message
// moved down without an explanation, answers by button and by close box.
#include <gtest/gtest.h>

#include <string>

#include "dialog_helper.h"
#include "platform/win/alertdialog.h"

namespace {

using kro_wintest::answer_next_dialog;

// Drives the alert dialog through winalert_ask, which returns only once the dialog is answered.
// Each test therefore arms answer_next_dialog with a step first and asks afterwards; the step
// reads the dialog and must also end it, because it runs once. What a step reads goes into the
// test's own variables and is checked after the call. Control texts are converted to UTF-8 here so
// that they compare with the narrow strings put into the question.
std::string text_of(HWND dialog, int id)
{
    wchar_t text[256] = L"";
    GetDlgItemTextW(dialog, id, text, 256);
    char utf8[512] = "";
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
}

// IsWindowVisible is also false when a parent is hidden; the helper passes on only visible
// dialogs, so false here means the control itself is hidden.
bool shown(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != 0; }

int top_of(HWND dialog, int id)
{
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    // The rectangle is in screen coordinates. Mapping its two corners into the dialog makes the
    // tops of two alerts comparable wherever each one opened.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    return r.top;
}

void close_box(HWND dialog) { SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }
// Needs no button window, only the id, so it also answers for a hidden button.
void press(HWND dialog, int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Runs first in this program: no alert has been answered yet.
TEST(WinAlert, CloseBoxAnswersThePreviousAnswer)
{
    shellhooks_alert question = {"first", "", {"OK", nullptr, nullptr}, 0, 0};
    answer_next_dialog(close_box);
    // The three calls share the remembered answer, so their order matters: -1 before any answer,
    // then 2 is chosen, then the close box gives 2 again.
    EXPECT_EQ(winalert_ask(&question, nullptr), -1);
    answer_next_dialog([](HWND d) { press(d, ALERT_SECOND); });
    question.labels[1] = "Second";
    EXPECT_EQ(winalert_ask(&question, nullptr), 2);
    answer_next_dialog(close_box);
    EXPECT_EQ(winalert_ask(&question, nullptr), 2);
}

TEST(WinAlert, ShowsTextsAndButtonsAndAnswersTheOneChosen)
{
    // The literal is split before "e" because a hex escape takes in every hex digit that follows,
    // and e is one.
    shellhooks_alert question = {"x 3", "gr\xc3\xbc\xc3\x9f" "e", {"Yes", "No", "Cancel"}, 3, 0};
    std::string message, explanation, labels[3];
    bool visible[3] = {};
    answer_next_dialog([&](HWND d) {
        message = text_of(d, ALERT_MESSAGE);
        explanation = text_of(d, ALERT_EXPLANATION);
        const int ids[3] = {ALERT_FIRST, ALERT_SECOND, ALERT_THIRD};
        for (int i = 0; i < 3; ++i) {
            labels[i] = text_of(d, ids[i]);
            visible[i] = shown(d, ids[i]);
        }
        press(d, ALERT_SECOND);
    });
    EXPECT_EQ(winalert_ask(&question, nullptr), 2);
    EXPECT_EQ(message, "x 3");
    EXPECT_EQ(explanation, "gr\xc3\xbc\xc3\x9f" "e");
    EXPECT_EQ(labels[0], "Yes");
    EXPECT_EQ(labels[1], "No");
    EXPECT_EQ(labels[2], "Cancel");
    EXPECT_TRUE(visible[0] && visible[1] && visible[2]);
}

TEST(WinAlert, MissingButtonsHideAndEmptyExplanationLowersTheMessage)
{
    shellhooks_alert question = {"m", "why", {"Yes", "No", nullptr}, 0, 0};
    int with = 0, without = 0;
    bool third = true;
    answer_next_dialog([&](HWND d) {
        with = top_of(d, ALERT_MESSAGE);
        third = shown(d, ALERT_THIRD);
        press(d, ALERT_FIRST);
    });
    EXPECT_EQ(winalert_ask(&question, nullptr), 1);
    EXPECT_FALSE(third);
    // Only the explanation changes between the two alerts, so the difference in the message's top
    // comes from that alone.
    question.explanation = "";
    answer_next_dialog([&](HWND d) {
        without = top_of(d, ALERT_MESSAGE);
        press(d, ALERT_THIRD);  // Escape answers 3 even with the button hidden
    });
    EXPECT_EQ(winalert_ask(&question, nullptr), 3);
    // Tops grow downwards, so a positive difference means the message sits 20 pixels lower.
    EXPECT_EQ(without - with, 20);
}

TEST(WinAlert, LongTextsAreCut)
{
    std::string long_text(2000, 'a');
    shellhooks_alert question = {long_text.c_str(), "", {long_text.c_str(), nullptr, nullptr}, 0, 0};
    size_t message = 0, label = 0;
    answer_next_dialog([&](HWND d) {
        // Larger than both expected lengths, so this read cannot be what cuts the 2000 characters.
        wchar_t text[1024];
        message = size_t(GetDlgItemTextW(d, ALERT_MESSAGE, text, 1024));
        label = size_t(GetDlgItemTextW(d, ALERT_FIRST, text, 1024));
        press(d, ALERT_FIRST);
    });
    EXPECT_EQ(winalert_ask(&question, nullptr), 1);
    EXPECT_EQ(message, 511u);
    EXPECT_EQ(label, 127u);
}

}  // namespace
