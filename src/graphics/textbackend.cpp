// textbackend.cpp - one line of text measured and drawn with the toolkit's
// own metrics.
//
// Invariant: the edges of a line are the toolkit's glyph positions for the
// same font and text, to the bit (textmeasure_edges replays them from cached
// pair spacings), so what is measured here is what the glyph arrangement draws.
#include "graphics/textbackend.h"

#include "graphics/desktopswitches.h"
#include "graphics/textmeasure.h"

namespace {

const t_textface *face_of(const juce::Font &font)
{
    return textmeasure_face(font.getTypefaceName(), font.getStyleFlags());
}

juce::GlyphArrangement line_of(const juce::Font &font, const juce::String &text, float x, float y)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, x, y);
    return glyphs;
}

}  // namespace

void juce_getStringCharacterWidths(const juce::Font &font, const juce::String &text, float *edges)
{
    if (edges && text.isNotEmpty())
        textmeasure_edges(font, face_of(font), text, edges);
}

float juce_getStringWidth(const juce::Font &font, const juce::String &text)
{
    const int count = text.length();
    if (count == 0)
        return 0.0f;
    juce::HeapBlock<float> edges(static_cast<size_t>(count));
    juce_getStringCharacterWidths(font, text, edges.get());
    return edges[count - 1];
}

void juce_drawLineOfText(juce::Graphics &g, const juce::Font &font, const juce::String &text, float x, float y)
{
    if (text.isNotEmpty())
        line_of(font, text, x, y).draw(g);
}

void juce_drawLineOfTextTransformed(juce::Graphics &g, const juce::Font &font, const juce::AffineTransform &transform,
                                    const juce::String &text, float x, float y)
{
    if (text.isNotEmpty())
        line_of(font, text, x, y).draw(g, transform);
}

bool textbackend_font_smoothing(juce::Colour colour, const juce::Font &font)
{
    const float light = colour.getFloatRed() + colour.getFloatGreen() + colour.getFloatBlue();
    return !(light > 0.5f) && DesktopSwitches::isWithinSubpixelHeight(font.getHeightInPoints());
}
