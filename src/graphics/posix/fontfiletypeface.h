// fontfiletypeface.h - a typeface over one face of one font file, read with
// FreeType: the typeface of every system font on Linux (systemfonts.cpp
// finds the file through fontconfig).
//
// Its figures are those of the toolkit's own FreeType typeface for the same
// face, so text draws and measures the same to the pixel: glyph outlines
// unhinted and unscaled, divided by the full height (ascender - descender);
// ascent = ascender / full height; advances from the horizontal metrics;
// kerning pairs of each loaded glyph against every character of the face.
// Glyphs load on first use (CustomTypeface keeps them).
//
// Threads: any. The FreeType library is shared by every face and guarded by
// one lock while faces open and close; a face loads one glyph at a time.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>

class FontFileTypeface : public juce::CustomTypeface {
public:
    //==========================================================================
    // The face index of file, reported as family and style. A face that
    // FreeType cannot open gives a typeface without glyphs, named "" with the
    // style "Regular", as the toolkit's typeface does for a missing font.
    FontFileTypeface(const std::string &file, int index, const juce::String &family, const juce::String &style);
    ~FontFileTypeface() override;

    // True when the face index of file has FreeType's fixed-width flag (the
    // toolkit's test for a monospaced font); false when it cannot be opened.
    static bool isFixedWidth(const std::string &file, int index);

protected:
    bool loadGlyphIfPossible(juce::juce_wchar character) override;

private:
    //==========================================================================
    struct Face;
    std::unique_ptr<Face> face;  // the open face, or null when the file could not be opened; owned

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FontFileTypeface)
};
