// jpopupmenu_show_test.cpp - popup menus shown on the private X server: a
// dismissed menu, a choice made with keys, the one hover callback, colours of
// one menu, a submenu that outlives its record.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "graphics/jpopupmenu.h"
#include "kro/jgraphics.h"
#include "support/modalwait.h"
#include "graphics/jgraphics_internal.h"

namespace {

// The open menu's window: the component on the desktop that is modal now.
juce::Component *open_menu()
{
    auto &desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (desktop.getComponent(i)->isCurrentlyModal(false))
            return desktop.getComponent(i);
    return nullptr;
}

// Presses the keys, one by one, once the menu is open.
void when_open(std::vector<juce::KeyPress> keys)
{
    kro_test::when("the menu open", [] { return open_menu() != nullptr; }, [keys] {
        juce::Component *menu = open_menu();
        for (const auto &key : keys)
            menu->keyPressed(key);
    });
}

t_jrgba rgba(double r, double g, double b) { return {r, g, b, 1.0}; }

class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        menu = jpopupmenu_create();
        jpopupmenu_additem(menu, 7, "seven", nullptr, 0, 0, nullptr);
        jpopupmenu_additem(menu, 9, "nine", nullptr, 1, 0, nullptr);
    }
    void TearDown() override { jpopupmenu_destroy(menu); }

    t_jpopupmenu *menu = nullptr;
};

TEST_F(Menus, ADismissedMenuAnswersZero)
{
    when_open({juce::KeyPress(juce::KeyPress::escapeKey)});
    EXPECT_EQ(jpopupmenu_popup(menu, t_pt{100, 100}, 0), 0);
}

TEST_F(Menus, DownAndReturnChooseTheItem)
{
    when_open({juce::KeyPress(juce::KeyPress::downKey), juce::KeyPress(juce::KeyPress::returnKey)});
    EXPECT_EQ(jpopupmenu_popup(menu, t_pt{100.9, 100.2}, 0), 7);
}

int g_hovers = 0;
void count_hover(void *, const char *, kro_int, kro_int, kro_int, kro_int) { g_hovers++; }

TEST_F(Menus, TwoMenusShareOneHoverCallback)
{
    t_jpopupmenu *other = jpopupmenu_create();
    ASSERT_EQ(menu->listeners.size(), 1);
    ASSERT_EQ(other->listeners.size(), 1);
    EXPECT_EQ(menu->listeners[0], other->listeners[0]);
    g_hovers = 0;
    jpopupmenu_setitemcallback(count_hover, nullptr);
    other->listeners[0]->mouseOverMenuItem(other, "x", 1, true, false, false);
    menu->listeners[0]->mouseOverMenuItem(menu, "y", 2, true, false, false);
    jpopupmenu_setitemcallback(nullptr, nullptr);
    EXPECT_EQ(g_hovers, 2);
    jpopupmenu_destroy(other);
}

TEST_F(Menus, ColoursOfOneMenuLeaveTheOther)
{
    t_jpopupmenu *other = jpopupmenu_create();
    jpopupmenu_setcolors(menu, rgba(1, 0, 0), rgba(0, 1, 0), rgba(0, 0, 1), rgba(1, 1, 0));
    ASSERT_NE(menu->lookandfeel, nullptr);
    EXPECT_EQ(menu->lookandfeel->findColour(juce::PopupMenu::textColourId), juce::Colours::red);
    EXPECT_EQ(other->lookandfeel, nullptr);
    jpopupmenu_destroy(other);
}

TEST_F(Menus, ASubmenuStillWorksAfterItsRecordIsDestroyed)
{
    t_jpopupmenu *sub = jpopupmenu_create();
    jpopupmenu_additem(sub, 21, "deep", nullptr, 0, 0, nullptr);
    jpopupmenu_addseperator(menu);
    jpopupmenu_addsubmenu(menu, "more", sub, 0);
    jpopupmenu_destroy(sub);
    // Down to the submenu (past seven, nine), right into it, return on its item.
    when_open({juce::KeyPress(juce::KeyPress::downKey), juce::KeyPress(juce::KeyPress::downKey),
               juce::KeyPress(juce::KeyPress::downKey), juce::KeyPress(juce::KeyPress::rightKey)});
    // The submenu opens after a moment of its own: a second menu window.
    auto menus = [] {
        int n = 0;
        auto &desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); i++)
            n += desktop.getComponent(i)->isShowing() ? 1 : 0;
        return n;
    };
    const int before = menus();
    kro_test::when("the submenu open", [menus, before] { return open_menu() && menus() >= before + 2; }, [] {
        if (juce::Component *submenu = open_menu())
            submenu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    });
    EXPECT_EQ(jpopupmenu_popup(menu, t_pt{100, 100}, 0), 21);
}

}  // namespace
