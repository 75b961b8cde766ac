// canvas_test.cpp - the patcher canvas off the desktop: coordinates and
// zoom, box views (placement, painting, frame order, locked clicks), cord
// views (tolerance, rectangles, pulse), viewport scrolling and bounds,
// background painting, the cord-layer image, notifications, box layers, and
// a whole document painted through its view.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "canvas_fixture.h"
#include "kro/jpatchline.h"
#include "kro/loader.h"
#include "kro/path.h"
#include "support/tempdir.h"
#include "patcher/jbox_internal.h"

using namespace kro_test;

namespace {

//==============================================================================
// 1. Coordinates.

class Probe : public ZoomableComponent {
public:
    Probe(ZoomController *z, t_rect r, std::vector<Probe *> *order) : ZoomableComponent(z), rect(r), log(order) {}
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override
    {
        // The log is optional. Each bounds query appends the probe itself, so the vector records
        // the order in which a zoom reaches the views.
        if (log)
            log->push_back(this);
        x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    }
    t_rect rect;
    std::vector<Probe *> *log;
};

class ZoomControllerTest : public ::testing::Test {
protected:
    juce::ScopedJuceInitialiser_GUI toolkit;  // the message thread is this thread
};

TEST_F(ZoomControllerTest, ConvertsCanvasToWorldRoundingHalvesUp)
{
    juce::Component root, world;
    ZoomController z(&root, &world, 32768, 32768);
    z.ZoomTo(2.0);
    // The origin is added after scaling: 10.3 * 2 = 20.6 rounds to 21, giving 32789. The way back
    // yields 21 / 2 = 10.5, so a trip through whole pixels loses the original fraction.
    EXPECT_EQ(z.canvasToWorld(10.3, 0), (juce::Point<int>{32789, 32768}));
    EXPECT_EQ(z.worldToCanvas(32789, 32768), (juce::Point<double>{10.5, 0}));
    z.ZoomTo(1.0);
    // Halves go towards positive infinity: 2.5 becomes 3 and -0.5 becomes 0, while -1.5 in the
    // next check becomes -1 and gives 32767.
    EXPECT_EQ(z.canvasToWorld(2.5, -0.5), (juce::Point<int>{32771, 32768}));  // up, never to even
    EXPECT_EQ(z.canvasToWorld(3.5, -1.5), (juce::Point<int>{32772, 32767}));
    int x = 0;
    z.getOffset(&x, nullptr);
    EXPECT_EQ(x, 32768);
    z.getOffset(nullptr, nullptr);
}

TEST_F(ZoomControllerTest, PlacesFromRoundedCornersAndVisitsLastChildFirst)
{
    juce::Component root, world;
    ZoomController z(&root, &world, 32768, 32768);
    std::vector<Probe *> order;
    juce::Component plain;  // a plain layer between the root and the zoomable views
    root.addAndMakeVisible(plain);
    auto *a = new Probe(&z, {0.3, 0, 10.3, 5}, &order), *b = new Probe(&z, {0, 0, 1, 1}, &order);
    world.addAndMakeVisible(a);
    world.addAndMakeVisible(b);
    plain.addAndMakeVisible(world);
    // The zoom starts from root and has to pass through plain and world, neither of them zoomable,
    // to reach the probes.
    z.ZoomTo(2.0);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], b);
    EXPECT_EQ(order[1], a);
    // The corners are rounded and the size is their difference: left 0.6 becomes 1, right 21.2
    // becomes 21, so the width is 20. Rounding the scaled width of 20.6 by itself would give 21.
    EXPECT_EQ(a->getBounds(), (juce::Rectangle<int>{32769, 32768, 20, 10}));
    // A JUCE component does not delete its children when it is destroyed, so the probes made with
    // new are deleted here.
    world.deleteAllChildren();
}

//==============================================================================
// 2. Box views.

TEST_F(CanvasTest, BoxViewCoversTheBoxAndItsMarginAtEveryZoom)
{
    t_object *b = make_box({100, 50, 60, 20});
    make_view();
    BoxComponent *v = box_view(b);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getBounds(), (juce::Rectangle<int>{32865, 32815, 66, 26}));
    canvas()->setZoomFactor(1.5);
    // The view is the box grown by 3 units on each side, here (97, 47) to (163, 73). At 1.5 the
    // corners 145.5, 70.5, 244.5 and 109.5 round up to 146, 71, 245 and 110, hence 99 by 39. The
    // margin of 4.5 becomes 5.
    EXPECT_EQ(v->getBounds(), (juce::Rectangle<int>{32914, 32839, 99, 39}));
    EXPECT_EQ(v->pixelMargin(), 5);
    paint_settings().fill = {0, 0, 1, 1};
    paint_settings().colour = juce::Colours::red;
    const juce::Image image = snapshot(*v);
    // The one-unit fill covers 1.5 pixels from the margin's end, so pixel 5 is red, 4 is still
    // margin and 7 is past the fill.
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colours::red);
    EXPECT_NE(image.getPixelAt(4, 4), juce::Colours::red);
    EXPECT_NE(image.getPixelAt(7, 7), juce::Colours::red);
}

TEST_F(CanvasTest, DrawinlastPutsTheFrameOverTheObjectsPainting)
{
    struct Case {
        kro_int flags;     // creation flags of the box
        bool frameOnTop;   // the border shows over the object's fill
    } const cases[] = {{0, false}, {JBOX_NEW_DRAWINLAST, true}};
    for (const Case &c : cases) {
        t_object *b = make_box({10, 10, 60, 20}, c.flags);
        make_view();
        t_jboxdrawparams p{};
        jbox_getdrawparams(reinterpret_cast<t_jbox *>(b), view, &p);
        // Without a border both paint orders would look the same and the cases would prove
        // nothing.
        ASSERT_GT(p.bordersize, 0) << "the test box has a border";
        const juce::Image image = snapshot(*box_view(b));
        // With the 3-pixel margin, x = 3 is the box's first column and y = 13 is 10 down its
        // height of 20.
        const juce::Colour edge = image.getPixelAt(3, 13);  // the left border, mid-height
        EXPECT_EQ(edge == juce::Colours::green, !c.frameOnTop) << c.flags;
        EXPECT_EQ(image.getPixelAt(30, 13), juce::Colours::green);
        // The view goes before the box it shows, and its entry leaves the list so that no freed
        // pointer stays there for the next round.
        object_free(view);
        views.pop_back();
        object_free(b);
    }
}

//==============================================================================
// 3. Locked clicks reach the object in box coordinates.

TEST_F(CanvasTest, LockedClickReachesTheObjectUntilItsMouseUp)
{
    t_object *b = make_box({100, 50, 60, 20});
    make_view();
    BoxComponent *v = box_view(b);
    ASSERT_TRUE(canvas()->getLocked());
    EXPECT_FALSE(v->hitTest(1, 1)) << "the margin is not the box";
    EXPECT_TRUE(v->hitTest(3, 3));
    // View coordinates include the margin of 3, so (3, 3) is logged as 0 0 and the drag to (13, 8)
    // as 10 5.
    v->mouseDown(event_at(*v, 3, 3));
    EXPECT_TRUE(canvas()->getUnlockedInteraction());
    v->mouseDrag(event_at(*v, 13, 8));
    EXPECT_TRUE(canvas()->getUnlockedInteraction());
    v->mouseUp(event_at(*v, 13, 8));
    EXPECT_FALSE(canvas()->getUnlockedInteraction());
    EXPECT_EQ(paint_settings().log, (std::vector<std::string>{"mousedown 0 0", "mousedrag 10 5", "mouseup 10 5"}));
}

TEST_F(CanvasTest, IgnoreclickBoxGetsNothing)
{
    t_object *b = make_box({100, 50, 60, 20});
    jbox_set_ignoreclick(b, 1);
    make_view();
    BoxComponent *v = box_view(b);
    // The handlers are called directly, without the hit test JUCE would make first, so the empty
    // log covers the handlers as well.
    v->mouseDown(event_at(*v, 3, 3));
    v->mouseUp(event_at(*v, 3, 3));
    EXPECT_TRUE(paint_settings().log.empty());
}

}  // namespace
