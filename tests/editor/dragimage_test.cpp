// dragimage_test.cpp - the picture of a drag's items and the start of a
// toolkit drag: item components found by their function, as box views of the
// object or of its box; the picture spans them all and is faded; a drag
// starts only from a mouse drag.
#include <gtest/gtest.h>

#include "editor/boxcomponent.h"
#include "kro/jdrag.h"
#include "kro/jgraphics.h"
#include "kro/obex.h"
#include "unlocked_fixture.h"
#include "patcher/jdrag_internal.h"
#include "graphics/jgraphics_internal.h"

using namespace kro_test;

namespace {

// A component painted all red, given as an item's own component.
struct RedComponent : juce::Component {
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::red); }
};
RedComponent *s_red = nullptr;
void *red_component(t_object *) { return s_red; }

class DragImage : public UnlockedTest {
protected:
    void SetUp() override
    {
        UnlockedTest::SetUp();
        jdrag_initclass();
        drag = jdrag_new();
    }
    void TearDown() override
    {
        object_free(drag);
        UnlockedTest::TearDown();
    }
    // The picture as a toolkit image (a copy sharing pixels), empty for none.
    juce::Image picture()
    {
        t_jsurface *s = jdrag_makeimage(drag, view);
        if (!s)
            return {};
        juce::Image image = *jgraphics_surface_get_juce_image(s);
        jgraphics_surface_destroy(s);
        return image;
    }
    t_object *drag = nullptr;
};

}  // namespace

TEST_F(DragImage, ThePictureSpansTheItemsBoxViewsAndIsFaded)
{
    open(document_of(object_box("obj-1", "t b", 100, 200) + "," + object_box("obj-2", "t i", 300, 50)));
    t_object *first = box_by_id("obj-1"), *second = box_by_id("obj-2");
    jdrag_addsource(drag, first, nullptr);
    // The second item is the box's object: its box's view shows it.
    jdrag_addsource(drag, jbox_get_object(second), nullptr);
    const juce::Rectangle<int> a = box_view(first)->getBounds(), b = box_view(second)->getBounds();
    ASSERT_FALSE(a.isEmpty());
    const juce::Image image = picture();
    ASSERT_TRUE(image.isValid());
    const juce::Rectangle<int> both = a.getUnion(b);
    EXPECT_EQ(image.getWidth(), both.getWidth());
    EXPECT_EQ(image.getHeight(), both.getHeight());
    int most = 0, painted = 0;
    for (int y = 0; y < image.getHeight(); y++)
        for (int x = 0; x < image.getWidth(); x++) {
            const int alpha = image.getPixelAt(x, y).getAlpha();
            most = std::max(most, alpha);
            painted += alpha > 0;
        }
    EXPECT_GT(painted, 0);
    EXPECT_LE(most, 154);  // 60 % of opaque
    // Between the two boxes nothing is painted.
    const juce::Point<int> gap = juce::Point<int>(a.getRight() + 5, b.getBottom() + 5) - both.getPosition();
    EXPECT_EQ(image.getPixelAt(gap.x, gap.y).getAlpha(), 0);
}

TEST_F(DragImage, AnItemsOwnComponentIsPaintedAndAPictureNeedsOne)
{
    open(document_of(object_box("obj-1", "t b", 100, 200)));
    EXPECT_TRUE(picture().isNull());  // no items
    EXPECT_EQ(jdrag_start(drag, view), -1);
    RedComponent red;
    red.setSize(40, 30);
    s_red = &red;
    jdrag_addsource(drag, box_by_id("obj-1"), red_component);
    const juce::Image image = picture();
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 40);
    EXPECT_EQ(image.getHeight(), 30);
    const juce::Colour c = image.getPixelAt(20, 15);
    EXPECT_NEAR(c.getAlpha(), 153, 1);
    EXPECT_GT(c.getRed(), 200);
    EXPECT_EQ(c.getGreen(), 0);
    s_red = nullptr;
}

TEST_F(DragImage, ADragStartsOnlyFromAMouseDrag)
{
    open(document_of(object_box("obj-1", "t b", 100, 200)));
    jdrag_addsource(drag, box_by_id("obj-1"), nullptr);
    // No mouse button is held: nothing starts, and no drag is left running.
    EXPECT_EQ(jdrag_start(drag, view), -1);
    jdrag_setsourcecomponent(drag, box_view(box_by_id("obj-1")));
    EXPECT_EQ(jdrag_start(drag, view), -1);
}
