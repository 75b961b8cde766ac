// systemfonts_test.cpp - the system fonts found through fontconfig against
// the toolkit's own Linux fonts (which read every font file at their first
// use): the same families, the same face picked for each name and style (the
// default names and missing styles included), and the same figures, kerning
// and outlines, so text draws the same. Headless, with the setup script's
// fonts (fonts-liberation, fonts-dejavu-core) and whatever else is installed.
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "graphics/systemfonts.h"

namespace {

// Kerned pairs, descenders, accents and a character most fonts lack (drawn
// with the face's missing-glyph shape).
const juce::String kSample =
    juce::String(juce::CharPointer_UTF8("AVAWAYTo Ty. fi Wa 0123 g\xc3\xa9\xc3\x9f \xe4\xb8\xad"));

// The toolkit's typeface and ours for font agree in every figure for text.
void systemfonts_expect_same(const juce::Font &font, const juce::String &text)
{
    const juce::String what = font.getTypefaceName() + " / " + font.getTypefaceStyle();
    const juce::Typeface::Ptr theirs = juce::Font::getDefaultTypefaceForFont(font);
    const juce::Typeface::Ptr ours = systemfonts_typeface(font);
    ASSERT_TRUE(ours != nullptr) << what;
    EXPECT_EQ(ours->getName(), theirs->getName()) << what;
    EXPECT_EQ(ours->getStyle(), theirs->getStyle()) << what;
    EXPECT_EQ(ours->getAscent(), theirs->getAscent()) << what;
    EXPECT_EQ(ours->getDescent(), theirs->getDescent()) << what;
    EXPECT_EQ(ours->getHeightToPointsFactor(), theirs->getHeightToPointsFactor()) << what;
    EXPECT_EQ(ours->getStringWidth(text), theirs->getStringWidth(text)) << what;

    juce::Array<int> glyphs, theirGlyphs;
    juce::Array<float> offsets, theirOffsets;
    ours->getGlyphPositions(text, glyphs, offsets);
    theirs->getGlyphPositions(text, theirGlyphs, theirOffsets);
    EXPECT_EQ(glyphs, theirGlyphs) << what;
    EXPECT_EQ(offsets, theirOffsets) << what;
    for (int glyph : glyphs) {
        juce::Path path, theirPath;
        EXPECT_EQ(ours->getOutlineForGlyph(glyph, path), theirs->getOutlineForGlyph(glyph, theirPath)) << what;
        EXPECT_TRUE(path == theirPath) << what << " glyph " << glyph;
    }
}

TEST(SystemFonts, NamesAndStylesPickTheToolkitsFace)
{
    struct Case {
        const char *family, *style;
    };
    const Case cases[] = {
        {"<Sans-Serif>", "<Regular>"},    // the default font
        {"<Sans-Serif>", "Bold"},
        {"<Serif>", "Italic"},
        {"<Monospaced>", "Regular"},
        {"Liberation Sans", "Regular"},
        {"Liberation Sans", "Bold Italic"},
        {"Liberation Serif", "bold"},     // styles are listed case and all: the first style
        {"Liberation Mono", "Italic"},
        {"DejaVu Sans", "Italic"},        // a style the family lacks: its first ("Book")
        {"DejaVu Sans", "Condensed Bold"},
        {"DejaVu Sans Mono", "Regular"},
        {"liberation sans", "Regular"},   // family names are exact: nothing
        {"No Such Family Anywhere", "Regular"},
    };
    for (const Case &c : cases)
        systemfonts_expect_same(juce::Font(c.family, c.style, 12.0f), kSample);
}

TEST(SystemFonts, TheFamiliesAreTheToolkitsAndEachDrawsTheSame)
{
    const juce::StringArray families = systemfonts_families();
    EXPECT_EQ(families, juce::Font::findAllTypefaceNames());
    EXPECT_TRUE(families.contains("Liberation Sans"));
    for (const juce::String &family : families) {
        EXPECT_TRUE(systemfonts_has_family(family)) << family;
        systemfonts_expect_same(juce::Font(family, "Regular", 12.0f), "AVTo g");
        systemfonts_expect_same(juce::Font(family, "Bold", 12.0f), "AVTo g");
    }
    EXPECT_FALSE(systemfonts_has_family("liberation sans"));
    EXPECT_FALSE(systemfonts_has_family(""));
}

}  // namespace
