// jwindsize_test.cpp - a window object's native window is made at its
// owner's size: the system never sizes it to another width on its way to the
// owner's place (a window made at a default width and then narrowed would
// measure its menu bar and lay it out again).
#include <gtest/gtest.h>

#include <windows.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

#include "shell/toplevelwindow.h"
#include "shell/window_owner.h"

namespace {

std::map<HWND, std::vector<int>> s_widths;  // each window's widths as the system set them, in order

LRESULT CALLBACK record_sizes(int code, WPARAM wparam, LPARAM lparam)
{
    const auto *call = reinterpret_cast<const CWPRETSTRUCT *>(lparam);
    if (code == HC_ACTION && call->message == WM_WINDOWPOSCHANGED) {
        const auto *pos = reinterpret_cast<const WINDOWPOS *>(call->lParam);
        if (!(pos->flags & SWP_NOSIZE) && pos->cx > 0)
            s_widths[call->hwnd].push_back(pos->cx);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST(JWindSize, TheNativeWindowIsMadeAtItsOwnersWidthPlacedOrCascaded)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    const struct {
        double x, y;
    } cases[] = {{100, 100}, {0, 0}};  // a place of its own; a cascade place
    for (const auto &c : cases) {
        s_widths.clear();
        HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, record_sizes, nullptr, GetCurrentThreadId());
        ASSERT_NE(hook, nullptr);
        kro_test::OwnedWindow w(c.x, c.y, 440, 240);
        UnhookWindowsHookEx(hook);
        KroTopLevelWindow *window = w.wind()->window;
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->getPeer(), nullptr);
        EXPECT_EQ(window->getContentRect().getWidth(), 440) << "at " << c.x;
        auto *native = static_cast<HWND>(window->getPeer()->getNativeHandle());
        RECT outer{};
        ASSERT_TRUE(GetWindowRect(native, &outer));
        const std::vector<int> widths = s_widths[native];
        EXPECT_FALSE(widths.empty()) << "at " << c.x;
        EXPECT_EQ(widths, std::vector<int>(widths.size(), int(outer.right - outer.left))) << "at " << c.x;
    }
}

}  // namespace
