// menubar_test.cpp - a program window's menu bar kept on one line: narrowing
// moves the right-most items into ">>", widening brings them back.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win/menubar.h"
#include "shell/sysmenu.h"
#include "shell/win/sysmenu_win.h"

namespace {

std::vector<std::wstring> titles(HMENU menu)
{
    std::vector<std::wstring> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[256] = L"";
        GetMenuStringW(menu, UINT(i), text, 256, MF_BYPOSITION);
        out.push_back(text);
    }
    return out;
}

struct BarWindow {
    HWND window = nullptr;
    BarWindow()
    {
        window = CreateWindowExW(0, L"STATIC", L"bar", WS_OVERLAPPEDWINDOW, 0, 0, 900, 300, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        HMENU bar = CreateMenu();
        for (const wchar_t *t : {L"File", L"Edit", L"View", L"Object", L"Arrange", L"Options", L"Window",
                                 L"Extras", L"Help"})
            AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), t);
        SetMenu(window, bar);
        SetPropW(window, JWIND_PROPERTY, window);
    }
    ~BarWindow()
    {
        RemovePropW(window, JWIND_PROPERTY);
        DestroyWindow(window);
    }
};

TEST(WinMenuBar, NarrowingPushesItemsIntoOverflowAndWideningPopsThem)
{
    BarWindow w;
    ASSERT_NE(w.window, nullptr);
    HMENU bar = GetMenu(w.window);
    EXPECT_EQ(jwind_menubarwindows(), std::vector<HWND>{w.window});

    jwind_fitmenubar(w.window, 900, 300);
    EXPECT_EQ(jwind_getoverflowmenu(bar), nullptr);

    jwind_fitmenubar(w.window, 200, 300);
    HMENU overflow = jwind_getoverflowmenu(bar);
    ASSERT_NE(overflow, nullptr);
    std::vector<std::wstring> shown = titles(bar);
    std::vector<std::wstring> moved = titles(overflow);
    ASSERT_GE(moved.size(), 2u);
    EXPECT_EQ(shown.back(), L">>");
    EXPECT_EQ(moved.back(), L"Help");  // the last item moved first, so it ends at the bottom
    EXPECT_EQ(shown.size() - 1 + moved.size(), 9u);

    jwind_fitmenubar(w.window, 900, 300);
    EXPECT_EQ(jwind_getoverflowmenu(bar), nullptr);
    EXPECT_EQ(titles(bar), (std::vector<std::wstring>{L"File", L"Edit", L"View", L"Object", L"Arrange",
                                                       L"Options", L"Window", L"Extras", L"Help"}));
}

TEST(WinMenuBar, PushAndPopOneAtATime)
{
    BarWindow w;
    HMENU bar = GetMenu(w.window);
    EXPECT_EQ(jwind_menuoverflow_pop(w.window), 0);  // nothing to pop
    EXPECT_EQ(jwind_menuoverflow_push(w.window), 1);
    EXPECT_EQ(jwind_menuoverflow_push(w.window), 1);
    EXPECT_EQ(titles(jwind_getoverflowmenu(bar)), (std::vector<std::wstring>{L"Extras", L"Help"}));
    EXPECT_NE(jwind_menuoverflow_pop(w.window), 0);
    EXPECT_EQ(titles(bar).back(), L">>");
    EXPECT_NE(jwind_menuoverflow_pop(w.window), 0);
    EXPECT_EQ(titles(bar).back(), L"Help");
    EXPECT_EQ(jwind_getoverflowmenu(bar), nullptr);
}

}  // namespace

namespace {

TEST(WinMenuBar, DrawBarCopiesTheApplicationBarIntoEveryProgramWindow)
{
    BarWindow program;
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW, 0, 0, 900, 300, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    SetMenu(other, CreateMenu());
    sysmenu_appbar();
    t_sysmenu *file = sysmenu_new(500, "File"), *edit = sysmenu_new(501, "Edit");
    sysmenu_insert(file, 0);
    sysmenu_insert(edit, 0);  // each insert redraws the bars
    EXPECT_EQ(titles(GetMenu(program.window)), (std::vector<std::wstring>{L"File", L"Edit"}));
    EXPECT_TRUE(titles(GetMenu(other)).empty());  // not a program window
    sysmenu_clearbar();
    EXPECT_TRUE(titles(GetMenu(program.window)).empty());
    sysmenu_dispose(file);
    sysmenu_dispose(edit);
    DestroyWindow(other);
}

}  // namespace
