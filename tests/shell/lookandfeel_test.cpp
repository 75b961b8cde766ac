// lookandfeel_test.cpp - the program's look and feel painted off-screen.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "shell/lookandfeel.h"

namespace {

// What the toolkit writes to standard error while it lives: the assertion
// failures of a debug build (each names the toolkit's source file).
class ToolkitReports {
public:
    ToolkitReports() : kept(std::cerr.rdbuf(text.rdbuf())) {}
    ~ToolkitReports() { std::cerr.rdbuf(kept); }
    std::string str() const { return text.str(); }

private:
    std::ostringstream text;
    std::streambuf *kept;
};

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

// A drop shadow around a component 2 pixels wide or high or less ran the
// toolkit's blur past the end of the component's image (a heap corruption,
// a toolkit assertion in a debug build): a scrollbar 2 pixels high is what a
// document that sizes its window to 40 x 20 shows. The shadowed components of
// both looks, and the shadow the canvas markers and badges use, are painted at
// each size (the old-school scrollbar's thumb, outlined 1 pixel inside it,
// has its own harmless assertion at 1 pixel thick).
TEST(KroLookAndFeel, ShadowedComponentsPaintAtAnySize)
{
    OldSchoolLookAndFeel oldSchool;
    KroLookAndFeel program;
    juce::LookAndFeel *const looks[] = {&oldSchool, &program};
    KroDropShadowEffect markerShadow(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {}));
    const struct {
        int w, h;
    } sizes[] = {{18, 2}, {2, 18}, {1, 1}, {2, 2}, {40, 1}, {1, 40}, {3, 3}, {300, 16}};
    for (const auto &size : sizes) {
        ToolkitReports reports;
        juce::ScrollBar bar(size.w < size.h);
        juce::Slider slider;
        juce::Component marker;
        marker.setComponentEffect(&markerShadow);
        juce::Component *const parts[] = {&bar, &slider, &marker};
        for (juce::LookAndFeel *look : looks) {
            bar.setLookAndFeel(look);
            slider.setLookAndFeel(look);
            ASSERT_NE(bar.getComponentEffect(), nullptr);
            ASSERT_NE(slider.getComponentEffect(), nullptr);
            for (juce::Component *c : parts) {
                c->setSize(size.w, size.h);
                juce::Image image(juce::Image::ARGB, size.w, size.h, true);
                juce::Graphics g(image);
                c->paintEntireComponent(g, false);
            }
        }
        bar.setLookAndFeel(nullptr);
        slider.setLookAndFeel(nullptr);
        const std::string text = reports.str();
        EXPECT_EQ(text.find("DropShadowEffect"), std::string::npos) << size.w << " x " << size.h << ":\n" << text;
    }
}

}  // namespace
