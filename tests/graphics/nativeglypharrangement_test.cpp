// nativeglypharrangement_test.cpp - native lines made, cut, wrapped, placed,
// queried and removed; the text backend's measures and smoothing rule; the
// switches. Headless, with "Liberation Sans".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "graphics/desktopswitches.h"
#include "graphics/nativeglypharrangement.h"
#include "graphics/surface_probe.h"
#include "graphics/textbackend.h"
#include "graphics/jgraphics_internal.h"

namespace {

// The font of these tests (made anew each time: a font kept until the
// program ends would outlive the toolkit's typeface caches).
juce::Font kfont() { return juce::Font("Liberation Sans", 14.0f, juce::Font::plain); }

// An arrangement in native mode (the switch is on while it is made).
struct Native {
    // The switch matters only while the constructor runs, so it is turned off again at once. The
    // tests thereby also show that an arrangement keeps its mode when the switch changes later.
    Native()
    {
        DesktopSwitches::setNativeTextRendering(true);
        a = std::make_unique<NativeGlyphArrangement>(false);
        DesktopSwitches::setNativeTextRendering(false);
    }
    NativeGlyphArrangement *operator->() const { return a.get(); }
    // Held by pointer because the arrangement has to be made in the constructor's body, after the
    // switch is on; a plain member would be made too early.
    std::unique_ptr<NativeGlyphArrangement> a;
};

// Entry i is the right edge of character i, measured from the start of the text, so character i
// spans e[i - 1] to e[i]. The tests take their widths from here rather than from fixed numbers
// that would hold for one font version only.
std::vector<float> edges_of(const juce::String &text)
{
    std::vector<float> e(size_t(text.length()));
    juce_getStringCharacterWidths(kfont(), text, e.data());
    return e;
}

// The lines' texts joined by "|".
std::string texts(const Native &n)
{
    juce::StringArray t;
    for (int i = 0; i < n->getNumLines(); ++i)
        t.add(n->getLine(i)->text);
    // An empty line shows as two bars in a row, as in "ab||cd".
    return t.joinIntoString("|").toStdString();
}

TEST(NativeGlyphs, TheModeFollowsTheSwitchWhenMade)
{
    EXPECT_FALSE(NativeGlyphArrangement(false).isNative());
    EXPECT_TRUE(Native()->isNative());
    DesktopSwitches::setNativeTextRendering(true);
    // The argument true forces plain mode even while the switch is on.
    EXPECT_FALSE(NativeGlyphArrangement(true).isNative());
    juce::Image rgb(juce::Image::RGB, 4, 4, true), argb(juce::Image::ARGB, 4, 4, true);
    juce::Graphics grgb(rgb), gargb(argb);
    // Images with an alpha channel need this second switch as well as the first; the RGB image
    // does not depend on it.
    DesktopSwitches::setEnableNativeTextRenderingToTransparentImages(false);
    EXPECT_TRUE(NativeGlyphArrangement(grgb, &rgb).isNative());
    EXPECT_FALSE(NativeGlyphArrangement(gargb, &argb).isNative());
    // Also puts the switch back to its starting value, which the last test of this file expects.
    DesktopSwitches::setEnableNativeTextRenderingToTransparentImages(true);
    EXPECT_TRUE(NativeGlyphArrangement(gargb, &argb).isNative());
    DesktopSwitches::setNativeTextRendering(false);
    EXPECT_FALSE(NativeGlyphArrangement(grgb, &rgb).isNative());
}

TEST(NativeGlyphs, ALineDropsItsLineBreaks)
{
    Native n;
    // Five characters go in; the carriage return and the line feed count neither as glyphs nor as
    // text.
    n->addLineOfText(kfont(), "abc\r\n", 5, 20);
    ASSERT_EQ(n->getNumLines(), 1);
    EXPECT_EQ(n->getLine(0)->count, 3);
    EXPECT_EQ(n->getNumGlyphs(), 3);
    EXPECT_EQ(n->getNumLinesWithDifferentBaselines(), 1);
}

TEST(NativeGlyphs, CurtailedLinesEndWhereTheyFitWithOrWithoutEllipsis)
{
    const juce::String text = "abcdefghijk";
    const std::vector<float> e = edges_of(text);
    struct Case {
        float width;
        bool ellipsis;
        const char *want;
    };
    // The width e[6] is exactly that of "abcdefg". The plain cut keeps all seven, while the
    // ellipsis replaces the "g". At the full width e[10] nothing has to be cut, so no dots appear
    // even when asked for.
    const Case cases[] = {
        {e[6], true, "abcdef..."},
        {e[6], false, "abcdefg"},
        {e[0] - 0.5f, true, "abcdefghijk"},  // narrower than "a": all of it
        {e[10], true, "abcdefghijk"},
    };
    for (const Case &c : cases) {
        Native n;
        n->addCurtailedLineOfText(kfont(), text, 0, 10, c.width, c.ellipsis);
        EXPECT_EQ(texts(n), c.want) << c.width << " " << c.ellipsis;
    }
}

TEST(NativeGlyphs, WrappingBreaksAfterBlanksAndAtLineEnds)
{
    const std::vector<float> e = edges_of("ab cd");
    // Halfway between the right edge of the blank and that of the "c": "ab " fits and the "c" does
    // not, whatever the font's exact widths are.
    const float inside_c = (e[2] + e[3]) / 2;
    struct Case {
        const char *text;
        float width;
        const char *want;
    };
    // "\r\n" must count as one break and "\n\n" as two. The width of 1 is less than any letter's,
    // so each line must take at least one character or the wrapping would never end.
    const Case cases[] = {
        {"ab cd", inside_c, "ab |cd"},
        {"ab\ncd", 1000, "ab|cd"},
        {"ab\r\ncd", 1000, "ab|cd"},
        {"ab\rcd", 1000, "ab|cd"},
        {"ab\n\ncd", 1000, "ab||cd"},
        {"abcdef", 1, "a|b|c|d|e|f"},  // a word wider than the line: one character a line
        {"ab ", (e[1] + e[2]) / 2, "ab "},  // nothing after a break at the last character
    };
    for (const Case &c : cases) {
        Native n;
        n->addJustifiedText(kfont(), c.text, 7, 30, c.width, juce::Justification::left);
        EXPECT_EQ(texts(n), c.want) << c.text;
        // Blanks stay as glyphs, also at the end of a line; only the line break characters are
        // dropped.
        EXPECT_EQ(n->getNumGlyphs(), juce::String(c.text).removeCharacters("\r\n").length()) << c.text;
    }
    Native n;
    n->addJustifiedText(kfont(), "ab cd", 7, 30, inside_c, juce::Justification::left);
    const NativeGlyphArrangementLine &one = *n->getLine(0), &two = *n->getLine(1);
    EXPECT_EQ(two.x, one.x);
    EXPECT_EQ(two.y, one.y + kfont().getHeight());
    // The "c" keeps the width it had within the whole text. Measuring "cd" afresh could differ in
    // the last bits, and this check is exact.
    EXPECT_EQ(two.rightEdges[0], e[3] - e[2]);  // edges reused, not measured again
}

TEST(NativeGlyphs, JustifiedLinesEndAtTheRightOrSitCentred)
{
    // The box runs from 10 to 70, so right edges belong at 70 and centres at 10 + 30 = 40. Each
    // line is placed by its own width, so every one is checked.
    for (auto just : {juce::Justification::right, juce::Justification::horizontallyCentred}) {
        Native n;
        n->addJustifiedText(kfont(), "one two three four five", 10, 20, 60, just);
        // An ASSERT, as the loop would check nothing if no lines had been made.
        ASSERT_GT(n->getNumLines(), 2);
        for (int i = 0; i < n->getNumLines(); ++i) {
            const NativeGlyphArrangementLine &l = *n->getLine(i);
            if (just == juce::Justification::right)
                EXPECT_FLOAT_EQ(l.x + l.getWidth(), 70) << i;
            else
                EXPECT_FLOAT_EQ(l.x + l.getWidth() / 2, 40) << i;
        }
    }
}

TEST(NativeGlyphs, GlyphsAreNumberedAcrossTheLines)
{
    Native n;
    n->addLineOfText(kfont(), "ab", 3, 20);
    n->addLineOfText(kfont(), "cde", 11, 40);
    ASSERT_EQ(n->getNumGlyphs(), 5);
    // The first line holds glyphs 0 and 1, so glyph 3 is the second of the next line. Its left
    // edge is the right edge of the "c", shifted by the line's x of 11.
    EXPECT_EQ(n->getGlyphCharacter(3), juce::juce_wchar('d'));
    const std::vector<float> e = edges_of("cde");
    EXPECT_EQ(n->getGlyphLeft(3), 11 + e[0]);
    EXPECT_EQ(n->getGlyphRight(3), 11 + e[1]);
    EXPECT_EQ(n->getGlyphBaselineY(3), 40);
    EXPECT_EQ(n->getGlyphTop(3), 40 - kfont().getAscent());
    EXPECT_EQ(n->getGlyphLeft(2), 11);
    int first = -1;
    // An index past the end gives the last line, and first receives the number of that line's
    // first glyph, 2.
    EXPECT_EQ(n->getLineWithGlyphIndex(99, first), n->getLine(1));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(n->getNumLinesWithDifferentBaselines(), 2);

    // The arguments are a start and a count, and the range crosses from one line into the next.
    n->removeRangeOfGlyphs(1, 3);  // "b", "c", "d"
    EXPECT_EQ(texts(n), "a|e");
    // The remaining glyph keeps its old edge, the right side of the removed "d"; lines do not
    // close up on their left.
    EXPECT_EQ(n->getGlyphLeft(1), 11 + e[1]);  // "e" stays where it was
    // A count of -1 means all that follow; lines left without glyphs go too, so none remain.
    n->removeRangeOfGlyphs(0, -1);
    EXPECT_EQ(n->getNumLines(), 0);
}

TEST(NativeGlyphs, JustifyingMovesTheBlockIntoTheBox)
{
    Native n;
    n->addLineOfText(kfont(), "abc", 0, 0);
    float l, t, r, b;
    n->getBoundingBox(l, t, r, b);
    const float w = r - l, h = b - t;
    // The box spans 100..150 across and 200..240 down, so right-aligned text ends at 150, and the
    // height left over is split evenly above and below.
    n->justifyGlyphs(100, 200, 50, 40, juce::Justification::right);  // no vertical flag: centred
    n->getBoundingBox(l, t, r, b);
    EXPECT_FLOAT_EQ(r, 150);
    EXPECT_FLOAT_EQ(t, 200 + (40 - h) / 2);
    n->justifyGlyphs(100, 200, 50, 40, juce::Justification::bottomLeft);
    n->getBoundingBox(l, t, r, b);
    EXPECT_FLOAT_EQ(l, 100);
    EXPECT_FLOAT_EQ(b, 240);
    // Placing moves the block without stretching it.
    EXPECT_FLOAT_EQ(r - l, w);
}

TEST(NativeGlyphs, PlainModeIsTheToolkitsArrangement)
{
    // With true passed, the results must be those of JUCE's own class, position by position; the
    // glyph counts are compared first because the loop indexes both.
    NativeGlyphArrangement plain(true);
    juce::GlyphArrangement toolkit;
    plain.addJustifiedText(kfont(), "one two three", 0, 10, 40, juce::Justification::left);
    toolkit.addJustifiedText(kfont(), "one two three", 0, 10, 40, juce::Justification::left);
    ASSERT_EQ(plain.getNumGlyphs(), toolkit.getNumGlyphs());
    for (int i = 0; i < toolkit.getNumGlyphs(); ++i)
        EXPECT_EQ(plain.getGlyphLeft(i), toolkit.getGlyph(i).getLeft());
    // Copying has to carry over the toolkit's glyphs that plain mode relies on, not just the
    // native lines.
    NativeGlyphArrangement copy(plain);
    EXPECT_EQ(copy.getNumGlyphs(), toolkit.getNumGlyphs());
}

// ---------------------------------------------------------------------------
// The text backend

TEST(TextBackend, RightEdgesRiseThroughTrailingBlanksAndEndAtTheWidth)
{
    const juce::String text = "ab  ";
    const std::vector<float> e = edges_of(text);
    // Each trailing blank adds its own width. Were blanks ignored at the end, the last edges would
    // be equal and the width too small.
    EXPECT_LT(e[1], e[2]);
    EXPECT_LT(e[2], e[3]);
    EXPECT_EQ(juce_getStringWidth(kfont(), text), e[3]);
    EXPECT_EQ(juce_getStringWidth(kfont(), ""), 0.0f);
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    // The offsets have one more entry than there are glyphs, starting with the left edge of the
    // first, so the right edge of character i is at i + 1.
    kfont().getGlyphPositions(text, glyphs, offsets);
    for (int i = 0; i < text.length(); ++i)
        EXPECT_EQ(e[size_t(i)], offsets[i + 1]) << i;  // the toolkit's positions, to the bit
}

TEST(TextBackend, SmoothingIsForDarkSmallText)
{
    t_jfont *f12 = jfont_create("Liberation Sans", 0, 0, 12), *f16 = jfont_create("Liberation Sans", 0, 0, 16);
    t_jfont *f165 = jfont_create("Liberation Sans", 0, 0, 16.5), *f20 = jfont_create("Liberation Sans", 0, 0, 20);
    // The limit includes 16 itself; 16.5 is already past it and gets the other type.
    EXPECT_EQ(DesktopSwitches::getAntialiasingTypeForFont(*jfont_get_juce_font(f16)), 2);
    EXPECT_EQ(DesktopSwitches::getAntialiasingTypeForFont(*jfont_get_juce_font(f165)), 1);
    struct Case {
        juce::Colour colour;
        t_jfont *font;
        bool smooth;
    };
    // Each case after the first changes one thing, the colour or the size, so both conditions are
    // shown to be needed. Even a dark grey of 0.2 is too light.
    const Case cases[] = {
        {juce::Colours::black, f12, true},
        {juce::Colour::fromFloatRGBA(0.2f, 0.2f, 0.2f, 1.0f), f12, false},
        {juce::Colours::white, f12, false},
        {juce::Colours::black, f20, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textbackend_font_smoothing(c.colour, *jfont_get_juce_font(c.font)), c.smooth)
            << c.colour.toString() << " " << jfont_get_juce_font(c.font)->getHeightInPoints();
    // Each font was created by this test, so each is destroyed here, once the JUCE fonts borrowed
    // from them are no longer in use.
    for (t_jfont *f : {f12, f16, f165, f20})
        jfont_destroy(f);
}

TEST(TextBackend, ALineIsDrawnAtItsBaselineInTheGraphicsColour)
{
    juce::Image image(juce::Image::ARGB, 40, 30, true);
    {
        // Lives in its own scope, so the drawing is finished before the pixels are read.
        juce::Graphics g(image);
        g.setColour(juce::Colours::blue);
        // The transform adds 10 to the line's x of 2, so the ink should begin near 12; the
        // baseline stays at 20.
        juce_drawLineOfTextTransformed(g, kfont(), juce::AffineTransform::translation(10, 0), "I", 2, 20);
    }
    bool blue = false, above = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const juce::Colour c = image.getPixelAt(x, y);
            // Faint edge pixels are left out by the alpha limit, and red must be 0 so that only
            // the set colour counts.
            if (c.getAlpha() > 100 && c.getBlue() > 200 && c.getRed() == 0)
                blue = blue || (x >= 12 && x < 20 && y < 20);
            // Row 20 and column 11 are let through, one pixel of margin for soft edges at the
            // baseline and the left side.
            above = above || (c.getAlpha() > 0 && (y >= 21 || x < 11));
        }
    EXPECT_TRUE(blue);
    EXPECT_FALSE(above);  // nothing below the baseline or left of the line for "I"
}

TEST(DesktopSwitchesTest, EverySwitchStartsAsTheDesktopsDid)
{
    // These are the starting values only if the tests that ran before in the same process put back
    // the switches they changed.
    EXPECT_FALSE(DesktopSwitches::getNativeTextRendering());
    EXPECT_TRUE(DesktopSwitches::getEnableNativeTextRenderingToTransparentImages());
    EXPECT_EQ(DesktopSwitches::getMaximumCharacterHeightForSubpixelAntialiasing(), 16.0f);
    EXPECT_FALSE(DesktopSwitches::getActiveWindowLocked());
    DesktopSwitches::setActiveWindowLocked(true);
    EXPECT_TRUE(DesktopSwitches::getActiveWindowLocked());
    // Put back for the same reason, as the switch outlives the test.
    DesktopSwitches::setActiveWindowLocked(false);
}

}  // namespace
