// repaintpump_test.cpp - the pump that paints the windows' held repaints
// where no vertical blank comes (as under wine): it stops while nothing is
// asked for, and a repaint, or a window made, sets it going again, with the
// repaint painted.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "shell/win/repaintpump.h"
#include "support/pumping.h"

namespace {

// A top-level window that counts its paints.
struct CountedWindow : juce::Component {
    CountedWindow(int x)
    {
        setBounds(x, 40, 240, 120);
        addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        setVisible(true);
    }
    ~CountedWindow() override { removeFromDesktop(); }
    void paint(juce::Graphics &g) override
    {
        paints++;
        g.fillAll(juce::Colours::white);
    }
    int paints = 0;
};

bool stopped() { return !repaintpump_ticking(); }

TEST(RepaintPump, ItStopsWhileNothingIsAskedForAndARepaintOrANewWindowSetsItGoing)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    repaintpump_start();
    CountedWindow first(40);
    ASSERT_TRUE(kro_test::pump_for("the first window painted", [&] { return first.paints > 0; }));
    ASSERT_TRUE(kro_test::pump_for("the pump stopped", stopped));
    for (int round = 0; round < 2; round++) {
        const int before = first.paints;
        first.repaint();
        EXPECT_TRUE(repaintpump_ticking()) << "round " << round;
        ASSERT_TRUE(kro_test::pump_for("the repaint painted", [&] { return first.paints > before; }));
        ASSERT_TRUE(kro_test::pump_for("the pump stopped after the repaint", stopped));
    }
    // A window made wakes the pump, which then hears that window's repaints.
    auto second = std::make_unique<CountedWindow>(320);
    EXPECT_TRUE(repaintpump_ticking());
    ASSERT_TRUE(kro_test::pump_for("the second window painted", [&] { return second->paints > 0; }));
    ASSERT_TRUE(kro_test::pump_for("the pump stopped after the new window", stopped));
    const int before = second->paints;
    second->repaint();
    EXPECT_TRUE(repaintpump_ticking());
    ASSERT_TRUE(kro_test::pump_for("the second window's repaint painted", [&] { return second->paints > before; }));
}

}  // namespace
