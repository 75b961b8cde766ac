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

// Checks that a menu bar stays on one row by moving items from its right end into an overflow menu
// titled ">>", and that they return in their old order. BarWindow supplies a window with nine
// items, marked by JWIND_PROPERTY; the tests fit, push or pop, then read both menus back as lists
// of texts. CountedLayouts sits in front of a window's procedure to show whether fitting laid the
// bar out again. The last test changes the application's bar through the sysmenu calls and looks
// at which windows received it.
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

// Owns the window for one test. The window is never shown, and DestroyWindow also destroys the
// menu attached to it, so the bar needs no cleanup of its own.
struct BarWindow {
    HWND window = nullptr;
    explicit BarWindow(int width = 900)
    {
        window = CreateWindowExW(0, L"STATIC", L"bar", WS_OVERLAPPEDWINDOW, 0, 0, width, 300, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        HMENU bar = CreateMenu();
        for (const wchar_t *t : {L"File", L"Edit", L"View", L"Object", L"Arrange", L"Options", L"Window",
                                 L"Extras", L"Help"})
            AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), t);
        SetMenu(window, bar);
        // The property marks the window as a program window; jwind_menubarwindows finds it by
        // this.
        SetPropW(window, JWIND_PROPERTY, window);
    }
    ~BarWindow()
    {
        // Windows expects a window's properties to be removed before the window is destroyed.
        RemovePropW(window, JWIND_PROPERTY);
        DestroyWindow(window);
    }
};

TEST(WinMenuBar, NarrowingPushesItemsIntoOverflowAndWideningPopsThem)
{
    BarWindow w;
    ASSERT_NE(w.window, nullptr);
    HMENU bar = GetMenu(w.window);
    // The list must hold exactly this window, so no other marked window may be left over from
    // another test.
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
    // The ">>" item is not one of the nine, so it is taken off: with three items left and six
    // moved, 4 - 1 + 6 = 9.
    EXPECT_EQ(shown.size() - 1 + moved.size(), 9u);

    jwind_fitmenubar(w.window, 900, 300);
    EXPECT_EQ(jwind_getoverflowmenu(bar), nullptr);
    EXPECT_EQ(titles(bar), (std::vector<std::wstring>{L"File", L"Edit", L"View", L"Object", L"Arrange",
                                                       L"Options", L"Window", L"Extras", L"Help"}));
}

// The WM_NCCALCSIZE messages a window gets while a counter lives: each lays
// its bar out (under wine that makes the menu fonts again).
struct CountedLayouts {
    // Static because a window procedure receives no object. Two counters alive at once would share
    // the count and the saved procedure, so only one may exist at a time.
    static inline int s_layouts = 0;
    static inline WNDPROC s_previous = nullptr;
    HWND window;
    static LRESULT CALLBACK count(HWND w, UINT message, WPARAM wparam, LPARAM lparam)
    {
        if (message == WM_NCCALCSIZE)
            ++s_layouts;
        // The message is passed on whether counted or not, so the window behaves as it did before.
        return CallWindowProcW(s_previous, w, message, wparam, lparam);
    }
    explicit CountedLayouts(HWND w) : window(w)
    {
        s_layouts = 0;
        s_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(count)));
    }
    // Puts the old procedure back, which has to happen while the window still exists; in the test
    // the inner scope sees to that.
    ~CountedLayouts() { SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_previous)); }
};

TEST(WinMenuBar, ANewBarOnOneRowIsLeftAsLaidOutAndAWrappingOneIsFitted)
{
    // The same nine items fit on one row at 900 pixels and wrap at 200, which gives both cases at
    // once.
    BarWindow wide(900), narrow(200);
    EXPECT_EQ(jwind_menubaronerow(wide.window), 1);
    EXPECT_EQ(jwind_menubaronerow(narrow.window), 0);
    {
        CountedLayouts counted(wide.window);
        jwind_fitnewmenubar(wide.window);
        EXPECT_EQ(CountedLayouts::s_layouts, 0);  // neither measured nor drawn again
    }
    EXPECT_EQ(jwind_getoverflowmenu(GetMenu(wide.window)), nullptr);
    EXPECT_EQ(titles(GetMenu(wide.window)).size(), 9u);

    jwind_fitnewmenubar(narrow.window);
    HMENU overflow = jwind_getoverflowmenu(GetMenu(narrow.window));
    ASSERT_NE(overflow, nullptr);
    EXPECT_EQ(titles(GetMenu(narrow.window)).size() - 1 + titles(overflow).size(), 9u);
    EXPECT_EQ(jwind_menubaronerow(narrow.window), 1);  // drawn again on one row
}

TEST(WinMenuBar, PushAndPopOneAtATime)
{
    BarWindow w;
    HMENU bar = GetMenu(w.window);
    EXPECT_EQ(jwind_menuoverflow_pop(w.window), 0);  // nothing to pop
    EXPECT_EQ(jwind_menuoverflow_push(w.window), 1);
    // The first push moves Help, the second puts Extras in front of it, so the overflow menu reads
    // in bar order.
    EXPECT_EQ(jwind_menuoverflow_push(w.window), 1);
    EXPECT_EQ(titles(jwind_getoverflowmenu(bar)), (std::vector<std::wstring>{L"Extras", L"Help"}));
    // The first pop returns Extras and leaves ">>" in place for Help; the second returns Help, and
    // the emptied overflow menu goes away with its item.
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
    // This window has a menu but not the property, so its bar must stay empty.
    SetMenu(other, CreateMenu());
    sysmenu_appbar();
    t_sysmenu *file = sysmenu_new(500, "File"), *edit = sysmenu_new(501, "Edit");
    // Position 0 adds at the end: File and then Edit come out in that order.
    sysmenu_insert(file, 0);
    sysmenu_insert(edit, 0);  // each insert redraws the bars
    EXPECT_EQ(titles(GetMenu(program.window)), (std::vector<std::wstring>{L"File", L"Edit"}));
    EXPECT_TRUE(titles(GetMenu(other)).empty());  // not a program window
    sysmenu_clearbar();
    EXPECT_TRUE(titles(GetMenu(program.window)).empty());
    // The menus are disposed of only after sysmenu_clearbar has taken them off the bar.
    sysmenu_dispose(file);
    sysmenu_dispose(edit);
    DestroyWindow(other);
}

}  // namespace
