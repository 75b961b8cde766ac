// cords_test.cpp - cord views and the cord layer's image: hit tolerance by
// zoom, rectangles that contain a cord without asking it, a miss answered
// -1, the pulse, and how much a scroll or a zoom change repaints.
#include <gtest/gtest.h>

#include "document_fixture.h"
#include "kro/jpatchline.h"

using namespace kro_test;

namespace {

TEST(PatchlineToleranceTest, GrowsWithTheZoomFromOnePixel)
{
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
        ASSERT_EQ(canvas()->getPatchlineComponents().size(), 1u);
        cord = canvas()->getPatchlineComponents()[0];
    }
    PatchlineComponent *cord = nullptr;
};

TEST_F(CordTest, HitOnTheCordMissBesideItAndContainedWithoutAsking)
{
    const juce::Rectangle<int> b = cord->getBounds();
    int segment = 99;
    // The cord runs down the left of its bounds from the outlet to the inlet.
    t_rect bounds{};
    object_method(cord->getObject(), gensym("getbounds"), &bounds);
    const juce::Point<int> middle = canvas()->canvasToWorld(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2);
    EXPECT_TRUE(cord->hitTest(middle.x - b.getX(), middle.y - b.getY(), &segment));
    EXPECT_EQ(segment, 0);
    segment = 99;
    EXPECT_FALSE(cord->intersects({b.getX() - 50, b.getY() - 50, 10, 10}, &segment)) << "outside the bounds";
    EXPECT_TRUE(cord->intersects(b.expanded(5), &segment));
    EXPECT_EQ(segment, 99) << "a band containing the cord's view does not ask the cord";
}

TEST_F(CordTest, PulseStepsEveryTickAndStopsAtZero)
{
    auto *l = reinterpret_cast<t_jpatchline *>(cord->getObject());
    l->pulsate = 1;
    cord->updatePulsation();
    EXPECT_TRUE(cord->isPulsing());
    std::vector<int> steps;
    for (int i = 0; i < 6; i++) {
        cord->timerCallback();
        steps.push_back(l->pulsestep);
    }
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 0}));
    l->pulsestep = 3;
    l->pulsate = 0;
    cord->updatePulsation();
    EXPECT_FALSE(cord->isPulsing());
    EXPECT_EQ(l->pulsestep, 0);
}

//==============================================================================
// The cord layer's image.

class CordCacheTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        load(grid_document(10, 21, 60, 22, 66, 40));  // 200 cords between neighbouring rows
        make_view(400, 300);
    }
    // The canvas painted as a window would paint it.
    void paint_canvas() { snapshot(*canvas()); }
    void reset_counts()
    {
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
    EXPECT_GT(first, 0);
    reset_counts();
    paint_canvas();
    EXPECT_EQ(cord_paints(), 0) << "nothing moved: the image stands";
}

TEST_F(CordCacheTest, NoImageWhenEveryCordIsHiddenOrInPresentation)
{
    for (PatchlineComponent *c : canvas()->getPatchlineComponents())
        jpatchline_set_hidden(c->getObject(), 1);
    canvas()->doUpdateBounds();
    EXPECT_FALSE(canvas()->getCordLayer()->getBufferComponentAndChildrenToImage());
    jpatchline_set_hidden(canvas()->getPatchlineComponents()[0]->getObject(), 0);
    canvas()->doUpdateBounds();
    EXPECT_TRUE(canvas()->getCordLayer()->getBufferComponentAndChildrenToImage());
    object_attr_setlong(view, gensym("presentation"), 1);
    EXPECT_FALSE(canvas()->getCordLayer()->getBufferComponentAndChildrenToImage());
}

}  // namespace
