// tooltip_test.cpp - the tooltip window: the search for the component
// under the mouse across desktop windows, the tip that follows the mouse
// while tracking, and the first move that hides it otherwise.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/trackingtooltipwindow.h"

namespace {

struct Tip : juce::Component, juce::TooltipClient {
    explicit Tip(const char *t) : tip(t) {}
    juce::String getTooltip() override { return tip; }
    juce::String tip;
};

// A desktop window at (x, y) with the given tip.
std::unique_ptr<Tip> window(int x, int y, int w, int h, const char *tip)
{
    auto t = std::make_unique<Tip>(tip);
    t->setBounds(x, y, w, h);
    t->addToDesktop(0);
    t->setVisible(true);
    return t;
}

TEST(Tooltip, TheSearchFallsThroughEmptyTipsToWhatLiesBeneath)
{
    TrackingTooltipWindow tips(nullptr, 700);
    auto back = window(100, 100, 300, 200, "back");
    Tip under("under"), empty(""), top("top");
    under.setBounds(10, 10, 100, 100);
    empty.setBounds(10, 10, 100, 100);  // above "under", no tip
    top.setBounds(150, 10, 100, 100);
    back->addAndMakeVisible(under);
    back->addAndMakeVisible(empty);
    back->addAndMakeVisible(top);
    EXPECT_EQ(tips.getTooltipComponent(100 + 160, 100 + 20), &top);
    EXPECT_EQ(tips.getTooltipComponent(100 + 20, 100 + 20), &under);
    empty.setBounds(10, 120, 100, 50);
    EXPECT_EQ(tips.getTooltipComponent(100 + 20, 100 + 130), back.get());  // the ancestor
    EXPECT_EQ(tips.getTooltipComponent(10, 10), nullptr);
    // A window in front without tips hides the one behind.
    auto front = window(90, 90, 100, 100, "");
    EXPECT_EQ(tips.getTooltipComponent(100 + 20, 100 + 20), nullptr);
    EXPECT_EQ(tips.getTooltipComponent(100 + 160, 100 + 20), &top);
}

TEST(Tooltip, TrackingKeepsTheTipWhileTheMouseMoves)
{
    TrackingTooltipWindow tips(nullptr, 700);
    auto target = window(300, 300, 100, 100, "the hint");
    tips.startTracking();
    tips.trackMouse(target.get());
    EXPECT_TRUE(tips.isVisible());
    EXPECT_EQ(tips.getTipText(), "the hint");
    tips.poll({320, 320}, false, 1000);
    tips.poll({330, 325}, true, 1100);
    EXPECT_TRUE(tips.isVisible());
    tips.stopTracking();
    EXPECT_FALSE(tips.isVisible());
    // Not tracking: the tip shows after the mouse rests, and a move hides it.
    tips.poll({340, 340}, false, 2000);
    EXPECT_FALSE(tips.isVisible());
    tips.poll({340, 340}, false, 2600);
    EXPECT_FALSE(tips.isVisible());
    tips.poll({340, 340}, false, 2710);
    EXPECT_TRUE(tips.isVisible());
    tips.poll({341, 340}, false, 2800);
    EXPECT_FALSE(tips.isVisible());
    // Starting to track hides a tip that shows.
    tips.showFor(target.get(), {340, 340});
    tips.startTracking();
    EXPECT_FALSE(tips.isVisible());
}

}  // namespace
