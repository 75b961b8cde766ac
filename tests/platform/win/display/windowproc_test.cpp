// windowproc_test.cpp - program windows' procedure: commands, the close box,
// activation of the application and the floating windows' stacking.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win/menubar.h"
#include "platform/win/windowproc.h"

namespace {

// Sends window messages to real windows handled by jwind_subclass and checks what comes of them.
// The table kProcs is how that procedure calls back: its entries log into s_calls or answer from
// s_closebutton, and the fixture resets both and installs the table before each test. The later
// tests look at effects outside the table: the restack count, the topmost style and the number of
// bar layouts.
std::vector<std::string> s_calls;
kro_int s_closebutton = 1;

// The last entry answers 0 for id 7 and 1 for the others, which makes 7 the disabled command.
const t_jwind_procs kProcs = {
    [](kro_int id, void *) { s_calls.push_back("process " + std::to_string(id)); },
    [](HMENU m, void *) { s_calls.push_back(m ? "update menu" : "update none"); },
    [](kro_int id) { s_calls.push_back("clue " + std::to_string(id)); },
    [](void *) { return s_closebutton; },
    [](kro_int id) { return id == 7 ? kro_int(0) : kro_int(1); },
};

// The extended style tells the kinds of window apart: 0 for a document, WS_EX_TOOLWINDOW for a
// floater.
HWND make(DWORD exstyle)
{
    return CreateWindowExW(exstyle, L"STATIC", L"w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

struct Procs : ::testing::Test {
    void SetUp() override
    {
        s_calls.clear();
        s_closebutton = 1;
        jwind_setprocs(&kProcs);
    }
    void TearDown() override { jwind_setprocs(nullptr); }
};

TEST_F(Procs, CloseBoxIsIgnoredWithoutACloseButton)
{
    int jwind = 0;
    HWND w = make(0);
    ASSERT_EQ(jwind_subclass(w, &jwind), 0);
    // The callback is asked when the message arrives, so changing the variable between the two
    // sends is enough.
    s_closebutton = 0;
    SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(w));
    s_closebutton = 1;
    SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(Procs, CommandsReachTheProgramUnlessTheirItemIsDisabled)
{
    int jwind = 0;
    HWND w = make(0);
    jwind_subclass(w, &jwind);
    SendMessageW(w, WM_COMMAND, MAKEWPARAM(5, 0), 0);
    SendMessageW(w, WM_COMMAND, MAKEWPARAM(7, 0), 0);  // disabled: ignored
    HMENU popup = CreatePopupMenu();
    SendMessageW(w, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    // Command 5 logs "update none" and then itself. Command 7 logs only the update, so the menus
    // are updated before the item's state is asked. The opening popup logs "update menu" because
    // it brings a menu handle.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"update none", "process 5", "update none", "update menu"}));
    // The popup is attached to no window, so nothing else destroys it.
    DestroyMenu(popup);
    DestroyWindow(w);
}

TEST_F(Procs, ActivationRestacksOncePerChangeAndFloatersAreTopmostOnlyWhileActive)
{
    int jwind = 0;
    HWND document = make(0);
    SetMenu(document, CreateMenu());
    HWND floater = make(WS_EX_TOOLWINDOW);
    // Only the document is subclassed and sent messages; the floater's style changes as a result
    // of those.
    jwind_subclass(document, &jwind);
    // Compared as a difference, because earlier activity may already have raised the count.
    kro_int before = jwind_restackcount();
    SendMessageW(document, WM_ACTIVATEAPP, TRUE, 0);
    SendMessageW(document, WM_ACTIVATEAPP, TRUE, 0);
    // The second TRUE changes nothing and is not counted; the later FALSE is a change and makes it
    // two.
    EXPECT_EQ(jwind_restackcount(), before + 1);
    EXPECT_TRUE(GetWindowLongW(floater, GWL_EXSTYLE) & WS_EX_TOPMOST);
    SendMessageW(document, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(jwind_restackcount(), before + 2);
    EXPECT_FALSE(GetWindowLongW(floater, GWL_EXSTYLE) & WS_EX_TOPMOST);
    DestroyWindow(floater);
    DestroyWindow(document);
}

// The bar is measured (a WM_NCCALCSIZE of its own) only where a new size may
// no longer hold it on one row; every size change lays it out once itself.
TEST_F(Procs, AResizeMeasuresTheBarOnlyWhereItMayNoLongerFit)
{
    // The rows run in order on one window, each starting from the size the row before left: 900 to
    // 1000, the same width, down to 950, up to 1100. Only the step down adds a measuring layout to
    // the resize's own.
    struct Case {
        int width, height;  // the new outer size
        int layouts;        // WM_NCCALCSIZE messages the window gets
    };
    const Case cases[] = {
        {1000, 300, 1},  // wider
        {1000, 400, 1},  // as wide, taller
        {950, 400, 2},   // narrower: measured, and it still fits
        {1100, 400, 1},  // wider again
    };
    int jwind = 0;
    HWND w = make(0);
    HMENU bar = CreateMenu();
    for (const wchar_t *t : {L"File", L"Edit", L"View", L"Object", L"Arrange", L"Options", L"Window"})
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), t);
    SetMenu(w, bar);
    SetWindowPos(w, nullptr, 0, 0, 900, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Static because the procedure below must convert to a plain function pointer, which a lambda
    // with captures cannot do.
    static int s_layouts = 0;
    static WNDPROC s_previous = nullptr;
    s_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_NCCALCSIZE)
                ++s_layouts;
            return CallWindowProcW(s_previous, h, m, wp, lp);
        })));
    // Subclassed after the counter was put in, so the counter lies beneath and sees the messages
    // that the program's procedure passes on.
    jwind_subclass(w, &jwind);
    ASSERT_EQ(jwind_menubaronerow(w), 1);
    for (const Case &c : cases) {
        s_layouts = 0;
        SetWindowPos(w, nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(s_layouts, c.layouts) << c.width << " x " << c.height;
    }
    s_layouts = 0;
    SetWindowPos(w, nullptr, 0, 0, 200, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Only a lower bound, unlike the exact counts above: moving items into the overflow menu may
    // lay the bar out further times.
    EXPECT_GE(s_layouts, 2);  // measured: the bar no longer fits
    EXPECT_NE(jwind_getoverflowmenu(bar), nullptr);
    DestroyWindow(w);
}

}  // namespace
