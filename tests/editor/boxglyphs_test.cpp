// boxglyphs_test.cpp - what the patcher's own boxes paint in a view: the
// inlet and outlet glyphs with their numbers, the placeholder of a missing
// box class, and comment text wrapped into its saved line count.
#include <gtest/gtest.h>

#include <string>

#include "document_fixture.h"
#include "patcher/commentbox.h"
#include "patcher/jpatcher_internal.h"
#include "graphics/jgraphics_internal.h"

using namespace kro_test;

namespace {

class BoxGlyphTest : public DocumentTest {
protected:
    // The canvas content painted over white.
    juce::Image content_image()
    {
        juce::Component *content = canvas()->getPatcherContentComponent();
        return snapshot(*content);
    }
    // Pixels of rect (content pixels) close to colour c.
    static int count_near(const juce::Image &image, juce::Rectangle<int> rect, juce::Colour c, int tolerance = 12)
    {
        int n = 0;
        for (int y = rect.getY(); y < rect.getBottom(); y++)
            for (int x = rect.getX(); x < rect.getRight(); x++) {
                const juce::Colour p = image.getPixelAt(x, y);
                n += std::abs(p.getRed() - c.getRed()) <= tolerance && std::abs(p.getGreen() - c.getGreen()) <= tolerance &&
                             std::abs(p.getBlue() - c.getBlue()) <= tolerance
                         ? 1
                         : 0;
            }
        return n;
    }
    // Pixels of rect that are not white.
    static int ink(const juce::Image &image, juce::Rectangle<int> rect)
    {
        return rect.getWidth() * rect.getHeight() - count_near(image, rect, juce::Colours::white, 8);
    }
    static std::string box(const char *id, const char *cls, const char *rect, const char *more = "")
    {
        return std::string("{\"box\":{\"id\":\"") + id + "\",\"kroclass\":\"" + cls + "\",\"patching_rect\":[" + rect +
               "]" + more + "}}";
    }
};

const juce::Colour k_plate(164, 164, 164), k_inletknob(108, 95, 70), k_outletknob(0, 116, 127);

TEST_F(BoxGlyphTest, InletAndOutletBoxesDrawTheirGlyphs)
{
    load("{\"patcher\":{\"fileversion\":1,\"boxes\":[" + box("i", "inlet", "20,20,30,30") + "," +
         box("o", "outlet", "100,20,30,30") + "," + box("s", "inlet", "200,20,10,10") + "],\"lines\":[]}}");
    make_view(300, 100);
    const juce::Image image = content_image();
    const juce::Rectangle<int> in(20, 20, 30, 30), out(100, 20, 30, 30);
    EXPECT_GT(count_near(image, in, k_plate), 100) << "the grey plate";
    EXPECT_GT(count_near(image, in, k_inletknob), 60) << "the inlet's knob";
    EXPECT_EQ(count_near(image, in, k_outletknob), 0);
    EXPECT_GT(count_near(image, out, k_outletknob), 60) << "the outlet's knob";
    // The stem runs to the top edge for an inlet box, to the bottom for an outlet box.
    EXPECT_EQ(image.getPixelAt(35, 21), k_inletknob);
    EXPECT_EQ(image.getPixelAt(115, 48), k_outletknob);
    EXPECT_NE(image.getPixelAt(115, 21), k_outletknob);
    // White label "i" / "o" (top level: number 0) on a box at least 14 wide; none on the small one.
    EXPECT_GT(count_near(image, in.reduced(6), juce::Colours::white, 40), 3);
    EXPECT_GT(count_near(image, out.reduced(6), juce::Colours::white, 40), 3);
    EXPECT_EQ(count_near(image, {200, 20, 10, 10}, juce::Colours::white, 40), 0);
    EXPECT_GT(count_near(image, {200, 20, 10, 10}, k_inletknob), 4);
}

TEST_F(BoxGlyphTest, PlaceholderOfAMissingClassIsHatchedAndNamed)
{
    load("{\"patcher\":{\"fileversion\":1,\"boxes\":[" + box("u", "nosuchuiclass", "20,20,160,40") +
         "],\"lines\":[]}}");
    make_view(300, 100);
    const juce::Image image = content_image();
    t_jrgba bogus{};
    jpatcher_get_boguscolor(&bogus);
    const juce::Colour hatch = juce::Colours::white.overlaidWith(juce_color_from_jrgba(bogus));
    EXPECT_GT(count_near(image, {20, 20, 160, 40}, hatch, 6), 1500) << "the hatching";
    EXPECT_GE(ink(image, {20, 20, 160, 1}), 158) << "the outline along the top edge";
    EXPECT_GT(count_near(image, {22, 22, 156, 36}, juce::Colour(153, 153, 153), 25), 20) << "the label";
    EXPECT_EQ(ink(image, {190, 0, 110, 100}), 0) << "nothing beside the box";
}

TEST_F(BoxGlyphTest, CommentWrapsIntoTheLinesItWasSavedWith)
{
    // A document keeps a comment's lines as "linecount" (written from 2 up);
    // without one the comment is a single line as wide as its text.
    jcomment_initclass();  // the comment box's class, which the program's clue window sets up
    const char *text = ",\"text\":\"a comment much wider than its narrow box, so it wraps onto lines\"";
    load("{\"patcher\":{\"fileversion\":1,\"boxes\":[" + box("c", "comment", "20,20,90,20", text) + "," +
         box("d", "comment", "20,100,90,20", (std::string(text) + ",\"linecount\":3").c_str()) +
         "],\"lines\":[]}}");
    make_view(600, 200);
    t_rect one{}, three{};
    jbox_get_patching_rect(box_by_id("c"), &one);
    jbox_get_patching_rect(box_by_id("d"), &three);
    EXPECT_GT(one.width, 300) << "one line";
    EXPECT_LT(three.width, one.width / 2);
    EXPECT_GT(three.height, 40);
    const juce::Image image = content_image();
    const int right = int(std::ceil(three.x + three.width));
    int lines = 0;
    bool inked = false;
    for (int y = 100; y < 100 + int(three.height); y++) {
        const bool row = ink(image, {20, y, right - 20, 1}) > 0;
        lines += row && !inked ? 1 : 0;
        inked = row;
    }
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(ink(image, {right + 1, 95, 600 - right - 1, 105}), 0) << "nothing past the box's right edge";
}

}  // namespace
