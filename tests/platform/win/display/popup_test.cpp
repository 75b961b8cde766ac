// popup_test.cpp - the modal pop-up answers the chosen item's id, 0 when it
// is dismissed.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/win/menubar.h"
#include "shell/sysmenu.h"
#include "shell/win/sysmenu_win.h"

namespace {

// Opens a modal pop-up menu and answers it from the keyboard. The pop-up call blocks until the
// menu closes, so pop starts a timer first, and its tick posts the keys to the owner window while
// the menu's own message loop runs. The tick finds its window and keys in these two variables, so
// both must be set before it fires.
HWND s_owner = nullptr;
const int *s_keys = nullptr;  // the keys the next pop-up gets, 0-ended

void CALLBACK press_keys(HWND, UINT, UINT_PTR timer, DWORD)
{
    // Stopped on the first tick, so the keys are posted once per pop-up.
    KillTimer(nullptr, timer);
    for (const int *k = s_keys; *k; ++k)
        PostMessageW(s_owner, WM_KEYDOWN, WPARAM(*k), 0);
}

uint32_t pop(t_sysmenu *menu, const int *keys)
{
    // Only the pointer is kept, so the caller's array must live until the pop-up has closed.
    s_keys = keys;
    SetTimer(nullptr, 0, 300, press_keys);
    return sysmenu_cmdid_popup(menu, 100, 100, 0);
}

TEST(WinPopup, AnswersTheChosenIdOrNothing)
{
    s_owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(s_owner, nullptr);
    SetForegroundWindow(s_owner);
    sysmenu_setpopupowner([]() { return s_owner; });
    t_sysmenu *menu = sysmenu_new(400, "");
    for (const char *t : {"one", "two"})
        sysmenu_appenditem(menu, t);
    sysmenu_cmdid_set(menu, 1, 21);
    sysmenu_cmdid_set(menu, 2, 22);
    // The first Down selects "one", the second "two", and Return chooses it; items count from 1,
    // so item 2 answers 22.
    const int second[] = {VK_DOWN, VK_DOWN, VK_RETURN, 0};
    EXPECT_EQ(pop(menu, second), 22u);
    const int escape[] = {VK_ESCAPE, 0};
    EXPECT_EQ(pop(menu, escape), 0u);
    sysmenu_setpopupowner(nullptr);
    sysmenu_dispose(menu);
    DestroyWindow(s_owner);
}

}  // namespace
