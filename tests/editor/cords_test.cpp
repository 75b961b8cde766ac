// cords_test.cpp - cord views and the cord layer's image: hit tolerance by
// zoom, rectangles that contain a cord without asking it, a miss answered
// -1, the pulse, the glow, and how much a scroll or a zoom change repaints.
#include <gtest/gtest.h>

#include "document_fixture.h"
#include "kro/jpatchline.h"
#include "support/kernel_env.h"

using namespace kro_test;

namespace {

TEST(PatchlineToleranceTest, GrowsWithTheZoomFromOnePixel)
{
    // These values follow three pixels per unit of zoom with a floor of one: 0.25 gives 0.75 and
    // 0.1 gives 0.3, and both become 1.
    const struct {
        double zoom;
        int side;
    } cases[] = {{0.25, 1}, {1.0, 3}, {2.0, 6}, {0.1, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(PatchlineComponent::hitTolerance(c.zoom), c.side) << c.zoom;
}

class CordTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // Two boxes, one above the other, and the cord between them.
        load(grid_document(1, 2, 60, 22, 66, 100));
        make_view();
        // Checked before the first element is taken, so a document without its cord stops the
        // set-up instead of indexing an empty list.
        ASSERT_EQ(canvas()->getPatchlineComponents().size(), 1u);
        cord = canvas()->getPatchlineComponents()[0];
    }
    PatchlineComponent *cord = nullptr;
};

TEST_F(CordTest, HitOnTheCordMissBesideItAndContainedWithoutAsking)
{
    const juce::Rectangle<int> b = cord->getBounds();
    // 99 is a value no hit would give, so the checks can tell whether the segment was written at
    // all.
    int segment = 99;
    // The cord runs down the left of its bounds from the outlet to the inlet.
    t_rect bounds{};
    object_method(cord->getObject(), gensym("getbounds"), &bounds);
    // The bounds are in canvas units, so their centre is converted to world pixels, and the view's
    // own corner is then subtracted, because hitTest takes local coordinates.
    const juce::Point<int> middle = canvas()->canvasToWorld(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2);
    EXPECT_TRUE(cord->hitTest(middle.x - b.getX(), middle.y - b.getY(), &segment));
    EXPECT_EQ(segment, 0);
    segment = 99;
    // intersects takes its rectangle in the coordinates of getBounds, not relative to the view as
    // hitTest does.
    EXPECT_FALSE(cord->intersects({b.getX() - 50, b.getY() - 50, 10, 10}, &segment)) << "outside the bounds";
    EXPECT_TRUE(cord->intersects(b.expanded(5), &segment));
    EXPECT_EQ(segment, 99) << "a band containing the cord's view does not ask the cord";
}

using DiagonalCordTest = DocumentTest;

TEST_F(DiagonalCordTest, PointInsideTheBoundsButOffTheCordIsNoHit)
{
    // Two boxes far apart on a diagonal and the cord between them.
    load("{\"patcher\":{\"fileversion\":1,\"boxes\":["
         "{\"box\":{\"id\":\"obj-1\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,"
         "\"numoutlets\":1,\"patching_rect\":[20,20,60,22]}},"
         "{\"box\":{\"id\":\"obj-2\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,"
         "\"numoutlets\":1,\"patching_rect\":[300,250,60,22]}}],"
         "\"lines\":[{\"patchline\":{\"source\":[\"obj-1\",0],\"destination\":[\"obj-2\",0]}}]}}");
    make_view();
    ASSERT_EQ(canvas()->getPatchlineComponents().size(), 1u);
    PatchlineComponent *diagonal = canvas()->getPatchlineComponents()[0];
    const juce::Rectangle<int> b = diagonal->getBounds();
    // The view has to be wide enough for its top-right corner to lie well beyond the hit tolerance
    // of the cord.
    ASSERT_GT(b.getWidth(), 100);
    int segment = 99;
    // The top-right corner of the bounds lies far from a cord running top-left to bottom-right.
    EXPECT_FALSE(diagonal->intersects({b.getRight() - 4, b.getY() + 1, 2, 2}, &segment));
    // Unlike a rectangle wholly outside the bounds, this one overlaps them, so the cord itself
    // decides and 99 is overwritten.
    EXPECT_EQ(segment, -1) << "the cord was asked and answered -1";
    // The same corner again, now in local coordinates.
    EXPECT_FALSE(diagonal->hitTest(b.getWidth() - 3, 2, &segment));
}

TEST_F(CordTest, PulseStepsEveryTickAndStopsAtZero)
{
    auto *l = reinterpret_cast<t_jpatchline *>(cord->getObject());
    // The field alone starts nothing; updatePulsation reads it and starts or stops the pulse, here
    // and again below.
    l->pulsate = 1;
    cord->updatePulsation();
    EXPECT_TRUE(cord->isPulsing());
    std::vector<int> steps;
    for (int i = 0; i < 6; i++) {
        // The timer callback is called by hand, so the test neither waits for real ticks nor
        // depends on their timing.
        cord->timerCallback();
        steps.push_back(l->pulsestep);
    }
    // A cycle has six steps, and the sixth tick brings the counter back to 0.
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 0}));
    // Puts the pulse in mid-cycle, to show that stopping resets the step instead of leaving the
    // cord drawn part way.
    l->pulsestep = 3;
    l->pulsate = 0;
    cord->updatePulsation();
    EXPECT_FALSE(cord->isPulsing());
    EXPECT_EQ(l->pulsestep, 0);
}

TEST_F(CordTest, GlowMeterRunsFromGreenToRedAndNoGlowTakesTheEffectOff)
{
    // From -1 to 1 the hue is (1 - |value|) / 4: 0.5 gives 0.125 and both ends give 0, red. Past 1
    // that rule would go negative; 1.5 gets the separate hue 0.75.
    const struct {
        double value;
        float hue;
    } cases[] = {{0.0, 0.25f}, {0.5, 0.125f}, {-1.0, 0.0f}, {1.0, 0.0f}, {1.5, 0.75f}};
    for (const auto &c : cases) {
        cord->glowMeter(c.value);
        ASSERT_NE(cord->getGlowEffect(), nullptr);
        EXPECT_EQ(cord->getComponentEffect(), cord->getGlowEffect());
        // A JUCE colour stores eight bits per channel, so a hue read back from it is only close to
        // the one set, hence the tolerance.
        EXPECT_NEAR(cord->getGlowColour().getHue(), c.hue, 0.01f) << c.value;
    }
    cord->glow();
    EXPECT_EQ(cord->getGlowColour(), juce::Colours::limegreen);
    cord->noGlow();
    EXPECT_EQ(cord->getComponentEffect(), nullptr);
}


//==============================================================================
// The cord layer's image.

class CordCacheTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // Ten columns of 21 boxes have 20 gaps each, which makes the 200 cords. The view of 400 by
        // 300 shows only part of them, so visible and hidden cords can be told apart.
        load(grid_document(10, 21, 60, 22, 66, 40));  // 200 cords between neighbouring rows
        make_view(400, 300);
    }
    // The canvas painted as a window would paint it.
    void paint_canvas() { snapshot(*canvas()); }
    void scroll_by(int dy)
    {
        PatcherViewport *vp = canvas()->getViewport();
        vp->setViewPosition(vp->getViewPositionX(), vp->getViewPositionY() + dy, 0);
    }
    // How many cords cross r (content coordinates).
    int crossing(juce::Rectangle<int> r)
    {
        // Cord bounds are relative to the cord layer, so r is converted from the content component
        // first. Bounds are compared, not the drawn path, so a cord that only has its rectangle
        // touching r counts as well.
        const juce::Rectangle<int> area = canvas()->getCordLayer()->getLocalArea(canvas()->getPatcherContentComponent(), r);
        int n = 0;
        for (PatchlineComponent *c : canvas()->getPatchlineComponents())
            n += c->getBounds().intersects(area) ? 1 : 0;
        return n;
    }
    void reset_counts()
    {
        // Clears the count of each cord, so that the next cord_paints() covers only what was
        // painted since.
        for (PatchlineComponent *c : canvas()->getPatchlineComponents())
            c->resetPaintCount();
    }
};

TEST_F(CordCacheTest, CordsAreNotRepaintedWhileNothingMoved)
{
    ASSERT_EQ(canvas()->getPatchlineComponents().size(), 200u);
    ASSERT_TRUE(canvas()->getCordLayer()->getBufferComponentAndChildrenToImage());
    paint_canvas();
    const int first = cord_paints();
    // Something has to be painted the first time, or the zero after the second paint would prove
    // nothing.
    EXPECT_GT(first, 0);
    reset_counts();
    paint_canvas();
    EXPECT_EQ(cord_paints(), 0) << "nothing moved: the image stands";
}

TEST_F(CordCacheTest, ScrollPaintsOnlyTheExposedStripAndZoomEveryVisibleCord)
{
    // Fills the layer's image before the scroll; without it the next paint would have to draw
    // every visible cord.
    paint_canvas();
    const int first = cord_paints();
    PatcherViewport *vp = canvas()->getViewport();
    scroll_by(10);
    // Taken after the scroll: moving the view down by 10 exposes the bottom 10 rows of the new
    // view area.
    const int strip = crossing({vp->getViewPositionX(), vp->getViewPositionY() + vp->getViewHeight() - 10,
                                vp->getViewWidth(), 10});
    reset_counts();
    // This paint serves twice: its count is checked against the strip, and its pixels are compared
    // with an uncached paint below.
    const juce::Image cached = snapshot(*canvas());
    EXPECT_GT(strip, 0);
    EXPECT_EQ(cord_paints(), strip) << "only the cords crossing the strip that came into view";
    EXPECT_LT(cord_paints(), first);
    PatcherLayerComponent *layer = canvas()->getCordLayer();
    // With the image switched off the cords are drawn straight to the snapshot, at the same scroll
    // position. The setting is restored at once, because the zoom check below needs the image
    // again.
    layer->setBufferComponentAndChildrenToImage(false);
    const juce::Image direct = snapshot(*canvas());
    layer->setBufferComponentAndChildrenToImage(true);
    int differ = 0;
    for (int y = 0; y < direct.getHeight(); y++)
        for (int x = 0; x < direct.getWidth(); x++)
            differ += cached.getPixelAt(x, y) != direct.getPixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(differ, 0) << "the shifted image shows what a direct paint shows";
    paint_canvas();  // the image again, at this zoom
    reset_counts();
    // An image made at another scale cannot be shifted into place, so all the cords in the view
    // are drawn anew. The expected number is worked out after the zoom, when the cords and the
    // view area have their new coordinates.
    canvas()->setZoomFactor(1.25);
    paint_canvas();
    EXPECT_EQ(cord_paints(), crossing(vp->getViewArea())) << "a zoom change repaints every visible cord";
}

TEST_F(CordCacheTest, NoImageWhenEveryCordIsHiddenOrInPresentation)
{
    for (PatchlineComponent *c : canvas()->getPatchlineComponents())
        jpatchline_set_hidden(c->getObject(), 1);
    // Hiding a cord does not by itself settle whether the layer keeps an image; the bounds update
    // does, and one visible cord is enough to bring the image back.
    canvas()->doUpdateBounds();
    EXPECT_FALSE(canvas()->getCordLayer()->getBufferComponentAndChildrenToImage());
    jpatchline_set_hidden(canvas()->getPatchlineComponents()[0]->getObject(), 0);
    canvas()->doUpdateBounds();
    EXPECT_TRUE(canvas()->getCordLayer()->getBufferComponentAndChildrenToImage());
    // Here no bounds update is called by the test: setting the attribute must be enough to drop
    // the image, even though one cord is still not hidden.
    object_attr_setlong(view, gensym("presentation"), 1);
    EXPECT_FALSE(canvas()->getCordLayer()->getBufferComponentAndChildrenToImage());
}

}  // namespace
