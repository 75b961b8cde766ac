// jpopupmenu_test.cpp - popup-menu records: the one hover listener, the
// reports of the highlighted item, and each menu's own look-and-feel.
// Items are drawn off-screen through the look-and-feel a menu is shown with,
// as the toolkit's menu window draws them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/jpopupmenu.h"
#include "graphics/jgraphics_internal.h"

namespace {

// What the item callback heard, one "id:text" per call.
std::vector<std::string> s_heard;

void hear(void *arg, const char *text, kro_int id, kro_int enabled, kro_int checked, kro_int separator)
{
    s_heard.push_back(std::string(static_cast<const char *>(arg)) + " " + std::to_string(id) + ":" + text +
                      (enabled ? "" : " disabled") + (checked ? " ticked" : ""));
}

juce::PopupMenu::Item item(int id, const char *text)
{
    juce::PopupMenu::Item i(text);
    i.itemID = id;
    return i;
}

// Draws one item of menu as its window would, highlighted or not.
void draw(t_jpopupmenu *menu, const juce::PopupMenu::Item &i, bool highlighted)
{
    juce::Image image(juce::Image::ARGB, 120, 20, true);
    juce::Graphics g(image);
    jpopupmenu_showinglookandfeel(menu).drawPopupMenuItemWithOptions(g, {0, 0, 120, 20}, highlighted, i,
                                                                     juce::PopupMenu::Options());
}

void flush(t_jpopupmenu *menu) { jpopupmenu_showinglookandfeel(menu).flushHoverReport(); }

TEST(PopupMenu, MenusShareOneListenerWhoseLatestCallbackHearsThemAll)
{
    t_jpopupmenu *a = jpopupmenu_create(), *b = jpopupmenu_create();
    ASSERT_EQ(a->listeners.size(), 1);
    EXPECT_EQ(a->listeners[0], b->listeners[0]);
    EXPECT_EQ(a->listeners[0], &jpopupmenu_listener());

    s_heard.clear();
    draw(a, item(1, "early"), true);  // no callback yet: nobody hears it
    static char first[] = "first", second[] = "second";
    jpopupmenu_setitemcallback(hear, first);
    jpopupmenu_setitemcallback(hear, second);  // the last caller wins
    draw(a, item(2, "two"), true);
    auto ticked = item(7, "seven");
    ticked.isTicked = true;
    draw(b, ticked, true);
    EXPECT_EQ(s_heard, (std::vector<std::string>{"second 2:two", "second 7:seven ticked"}));
    jpopupmenu_setitemcallback(nullptr, nullptr);
    jpopupmenu_destroy(a);
    jpopupmenu_destroy(b);
    jpopupmenu_destroy(nullptr);
}

TEST(PopupMenu, TheHighlightIsReportedOncePerChange)
{
    t_jpopupmenu *m = jpopupmenu_create();
    jpopupmenu_setcolors(m, {0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 1, 1});
    static char tag[] = "m";
    jpopupmenu_setitemcallback(hear, tag);
    s_heard.clear();
    draw(m, item(1, "one"), true);
    draw(m, item(1, "one"), true);   // drawn again: no change
    draw(m, item(1, "one"), false);  // the highlight moves down: the old item is drawn first,
    draw(m, item(2, "two"), true);   // then the new one, in the same paint
    flush(m);
    draw(m, item(2, "two"), false);  // the mouse leaves every item
    flush(m);
    flush(m);
    auto off = item(3, "off");
    off.isEnabled = false;
    draw(m, off, true);
    EXPECT_EQ(s_heard, (std::vector<std::string>{"m 1:one", "m 2:two", "m 0: disabled", "m 3:off disabled"}));
    jpopupmenu_setitemcallback(nullptr, nullptr);
    jpopupmenu_destroy(m);
}

TEST(PopupMenu, ColoursGiveOneMenuItsOwnLookAndFeelFreedAfterTheMenu)
{
    t_jpopupmenu *styled = jpopupmenu_create(), *plain = jpopupmenu_create();
    const t_jrgba red = {1, 0, 0, 1}, green = {0, 1, 0, 1}, blue = {0, 0, 1, 1}, grey = {0.5, 0.5, 0.5, 1};
    jpopupmenu_setcolors(styled, red, green, blue, grey);
    jpopupmenu_setheadercolor(styled, blue);
    ASSERT_NE(styled->lookandfeel, nullptr);
    EXPECT_EQ(plain->lookandfeel, nullptr);
    JPopupMenuLookAndFeel &look = *styled->lookandfeel;
    EXPECT_EQ(look.findColour(0x1000600), juce::Colour(255, 0, 0));
    EXPECT_EQ(look.findColour(0x1000700), juce::Colour(0, 255, 0));
    EXPECT_EQ(look.findColour(0x1000800), juce::Colour(0, 0, 255));
    EXPECT_EQ(look.findColour(0x1000900), juce::Colour(128, 128, 128));
    EXPECT_EQ(look.findColour(0x1000601), juce::Colour(0, 0, 255));
    EXPECT_EQ(&jpopupmenu_showinglookandfeel(styled), &look);
    EXPECT_NE(&jpopupmenu_showinglookandfeel(plain), &look);

    t_jfont *font = jfont_create("Liberation Serif", 0, 1, 20);
    jpopupmenu_setfont(plain, font);
    ASSERT_NE(plain->lookandfeel, nullptr);
    EXPECT_EQ(plain->lookandfeel->getPopupMenuFont(), *jfont_get_juce_font(font));
    jfont_destroy(font);

    const int alive = JPopupMenuLookAndFeel::getNumInstances();
    jpopupmenu_destroy(styled);
    EXPECT_EQ(JPopupMenuLookAndFeel::getNumInstances(), alive - 1);
    jpopupmenu_destroy(plain);
    EXPECT_EQ(JPopupMenuLookAndFeel::getNumInstances(), alive - 2);
}

}  // namespace
