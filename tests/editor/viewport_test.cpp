// viewport_test.cpp - scrolling and the canvas size: the animated scroll
// with an injected millisecond counter, drag auto-scroll, the content size
// of an empty patcher and where canvas (0, 0) lies when boxes reach left
// and above it, as the boxes change after the view is made.
#include <gtest/gtest.h>

#include "canvas_fixture.h"
#include "kro/qelem.h"
#include "patcher/jpatcherview_internal.h"
#include "kernel/qelem_internal.h"

using namespace kro_test;

namespace {

// Checks how the viewport scrolls and where the canvas origin lies in the content component, on
// views made from boxes placed by each test. The scrolling tests put a box far out so that there
// is room to move, then call the timer or mouse handlers by hand and read the position. The origin
// tests place, move, free or hide boxes, run the size update at once or through the queue, and ask
// where canvas (0, 0) has gone.
class ViewportTest : public CanvasTest {
protected:
    void TearDown() override
    {
        // The counter is static, and the one a test injects reads now from this fixture, so it
        // must be replaced before the fixture is gone.
        PatcherViewport::millisecondCounter = [] { return juce::Time::getMillisecondCounter(); };
        CanvasTest::TearDown();
    }
    juce::uint32 now = 1000;  // the injected millisecond counter
};

TEST_F(ViewportTest, AnimatedScrollMovesInEqualStepsAndStopsOnTarget)
{
    make_box({2000, 1500, 60, 20});
    make_view(400, 300);
    PatcherViewport::millisecondCounter = [this] { return now; };
    PatcherViewport *vp = canvas()->getViewport();
    vp->setViewPosition(0, 0, 0);
    // The last argument is the duration in milliseconds; the 0 above moves at once and so fixes
    // the starting point.
    vp->setViewPosition(100, 0, 200);
    EXPECT_EQ(vp->getViewPositionX(), 100) << "reads give the target while scrolling";
    std::vector<int> xs;
    for (int tick = 0; tick < 6; tick++) {
        now += 33;
        vp->timerCallback();
        // getViewPosition() gives where the view really is, while getViewPositionX() already gives
        // the target.
        xs.push_back(vp->getViewPosition().x);
    }
    // Five equal steps of 20, not the 16.5 that 33 of 200 milliseconds would give; the sixth tick
    // stays on the target.
    EXPECT_EQ(xs, (std::vector<int>{20, 40, 60, 80, 100, 100}));
    EXPECT_FALSE(vp->isScrolling());
}

TEST_F(ViewportTest, DragOutsideScrollsByAFifthAtMostAHundred)
{
    make_box({3000, 2000, 60, 20});
    make_view(400, 300);
    PatcherViewport *vp = canvas()->getViewport();
    vp->enableDragAutoScroll(true);
    const int vw = vp->getMaximumVisibleWidth();
    // The step is a fifth of the distance outside: 30 / 5 = 6, while 600 / 5 = 120 is held to 100.
    // From 50, a step of -100 stops at 0, and a mouse exactly at vw is not outside yet.
    struct Case {
        int startX, mouseX, expectX;
    } const cases[] = {{0, vw + 30, 6}, {0, vw + 600, 100}, {50, -600, 0}, {0, vw, 0}};
    for (const Case &c : cases) {
        vp->setViewPosition(c.startX, 0, 0);
        vp->mouseDrag(event_at(*vp, c.mouseX, 50));
        EXPECT_EQ(vp->getViewPositionX(), c.expectX) << c.mouseX;
    }
    vp->enableDragAutoScroll(false);
    vp->mouseDrag(event_at(*vp, vw + 600, 50));
    // The last case left the view at 0, so any scrolling would show.
    EXPECT_EQ(vp->getViewPositionX(), 0);
}

TEST_F(ViewportTest, EmptyPatcherFillsTheWindowFromTheCanvasOrigin)
{
    make_view(400, 300);
    juce::Component *content = canvas()->getPatcherContentComponent();
    EXPECT_GE(content->getWidth(), 400);
    EXPECT_GE(content->getHeight(), 300);
    EXPECT_EQ(canvas()->canvasToComponentPosition(content, 0, 0), (juce::Point<int>{0, 0}));
}

TEST_F(ViewportTest, BoxesLeftAndAboveMoveTheCanvasOrigin)
{
    make_box({-50, -20, 60, 20});
    make_view(400, 300);
    juce::Component *content = canvas()->getPatcherContentComponent();
    // The box's corner at (-50, -20) becomes the content's corner, which puts the origin 50 right
    // and 20 down.
    EXPECT_EQ(canvas()->canvasToComponentPosition(content, 0, 0), (juce::Point<int>{50, 20}));
}

// Each change of the boxes reaches the canvas size, whether the size is
// updated at once or by the deferred update, and again after that.
TEST_F(ViewportTest, TheCanvasOriginFollowsBoxesMovedMadeFreedAndHidden)
{
    t_object *a = make_box({10, 10, 60, 20});
    make_view(400, 300);
    // The last step needs a locked view, where a hidden box does not count.
    ASSERT_TRUE(canvas()->getLocked());
    juce::Component *content = canvas()->getPatcherContentComponent();
    const auto origin = [&] { return canvas()->canvasToComponentPosition(content, 0, 0); };
    EXPECT_EQ(origin(), (juce::Point<int>{0, 0}));

    const t_rect moved{-80, -40, 60, 20};
    jbox_set_patching_rect(a, &moved);
    sched_dequeue();  // the deferred update
    EXPECT_EQ(origin(), (juce::Point<int>{80, 40})) << "a box moved";

    t_object *b = make_box({-150, -10, 60, 20});
    canvas()->doUpdateBounds();
    // Each axis takes its own extreme: 150 comes from b, 40 still from a.
    EXPECT_EQ(origin(), (juce::Point<int>{150, 40})) << "a box made, updated at once";
    sched_dequeue();
    canvas()->doUpdateBounds();
    EXPECT_EQ(origin(), (juce::Point<int>{150, 40})) << "and after the deferred update";

    // b is freed here and must not be used again; a alone now sets the origin.
    jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox *>(b));
    canvas()->doUpdateBounds();
    EXPECT_EQ(origin(), (juce::Point<int>{80, 40})) << "a box freed";
    sched_dequeue();
    EXPECT_EQ(origin(), (juce::Point<int>{80, 40}));

    jbox_set_hidden(a, 1);
    sched_dequeue();
    // No visible box is left, so the origin is back in the corner.
    EXPECT_EQ(origin(), (juce::Point<int>{0, 0})) << "a box hidden in the locked view";
}

TEST_F(ViewportTest, ScrollToShowKeepsAVisibleRectangleStill)
{
    make_box({1000, 800, 60, 20});
    make_view(400, 300);
    PatcherViewport *vp = canvas()->getViewport();
    const t_rect seen{10, 10, 50, 50};
    canvas()->scrollViewportToShow(&seen, false);
    EXPECT_EQ(vp->getViewPosition(), (juce::Point<int>{0, 0}));
    const t_rect far{1000, 800, 60, 20};
    canvas()->scrollViewportToShow(&far, false);
    const juce::Rectangle<int> shown = vp->getViewArea();
    // (1060, 820) is the far corner of the rectangle, 1000 + 60 and 800 + 20. A JUCE rectangle
    // excludes its right and bottom edges, so the point one pixel inside is tested.
    const juce::Point<int> corner = canvas()->canvasToComponentPosition(canvas()->getPatcherContentComponent(), 1060, 820);
    EXPECT_TRUE(shown.contains(corner - juce::Point<int>{1, 1}));
}

}  // namespace
