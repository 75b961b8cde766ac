// lookandfeel_test.cpp - the program's look and feel painted off-screen.
#include <gtest/gtest.h>

#include "shell/lookandfeel.h"

namespace {

TEST(KroLookAndFeel, MenuHeadersAreGreyAndTheMenuFontIsBold)
{
    KroLookAndFeel look;
    EXPECT_EQ(look.findColour(juce::PopupMenu::headerTextColourId), juce::Colours::grey);
    EXPECT_TRUE(look.getPopupMenuFont().isBold());
    EXPECT_EQ(look.getPopupMenuFont().getHeight(), 14.0f);
}

TEST(KroLookAndFeel, ATooltipIsItsTextPlusAMargin)
{
    KroLookAndFeel look;
    const auto layout = KroLookAndFeel::layoutTooltip("a tip", juce::Colours::black);
    const auto bounds = look.getTooltipBounds("a tip", {10, 10}, {0, 0, 1000, 1000});
    EXPECT_EQ(bounds.getWidth(), int(layout.getWidth() + 8.0f));
    EXPECT_EQ(bounds.getHeight(), int(layout.getHeight() + 4.0f));
}

TEST(KroLookAndFeel, ASortedColumnShowsItsTriangle)
{
    KroLookAndFeel look;
    juce::TableHeaderComponent header;
    juce::Image image(juce::Image::ARGB, 100, 20, true);
    juce::Graphics g(image);
    look.drawTableHeaderColumn(g, header, "", 1, 100, 20, false, false, juce::TableHeaderComponent::sortedBackwards);
    // The triangle points down: dark near its apex (60% of the height), none above its base.
    EXPECT_GT(image.getPixelAt(92, 11).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(92, 5).getAlpha(), 0);
}

}  // namespace
