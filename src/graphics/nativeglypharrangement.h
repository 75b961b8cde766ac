// nativeglypharrangement.h - the text layout of the drawing layer: lines of
// text kept whole and measured by the text backend (native mode), or the
// toolkit's own glyph arrangement (plain mode).
//
// In native mode every line is a string, one font, a left end and a baseline,
// with the right edge of each of its characters as the text backend measured
// them when the line was made; glyphs are the lines' characters numbered
// across the lines, and every glyph position is answered from those edges
// without measuring again. Wrapped lines reuse the edges of the text they were
// cut from. In plain mode every operation goes to a toolkit GlyphArrangement.
// The mode is chosen when the arrangement is made and never changes.
//
// Justification flags are the toolkit's: left 1, right 2, horizontally
// centred 4, top 8, bottom 16, vertically centred 32, horizontally justified
// 64. Native mode has no spreading: horizontally justified lines stay at the
// left.
//
// Invariant: a native line never ends in a carriage return or a line feed,
// and has exactly count right edges, which never decrease.
// Threads: one thread at a time (the main thread, in practice).
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

// One line of native text.
class NativeGlyphArrangementLine {
public:
    // Makes the line of text: trailing carriage returns and line feeds
    // dropped, every character measured.
    NativeGlyphArrangementLine(const juce::Font &font, const juce::String &text, float x, float y);
    // Makes the line of text (already without trailing line breaks) with edges
    // given: the edges of these characters in a longer line, less base.
    NativeGlyphArrangementLine(const juce::Font &font, const juce::String &text, float x, float y,
                               const float *edges, float base);
    NativeGlyphArrangementLine(const NativeGlyphArrangementLine &other);
    NativeGlyphArrangementLine &operator=(const NativeGlyphArrangementLine &) = delete;

    // Splits the line after character index: a new line (caller owns) takes
    // the characters after it, at this line's x plus the edge of index, and
    // this line keeps characters 0 to index. Null, and no change, when index
    // is at or beyond count.
    NativeGlyphArrangementLine *splitLine(int index);

    // Keeps characters 0 to index, then drops trailing line breaks.
    void keepUpTo(int index);

    // The right edge of the last character, 0 when empty.
    float getWidth() const { return count > 0 ? rightEdges[count - 1] : 0.0f; }

    juce::String text;                // the characters; never ends in a line break
    int count = 0;                    // characters (glyphs) of the line
    juce::Font font;                  // the one font of the line
    float x = 0;                      // left end
    float y = 0;                      // baseline
    juce::HeapBlock<float> rightEdges; // count right edges from x, or null when count is 0; owned

private:
    // Sets count from text, dropping trailing line breaks first.
    void trimBreaks();
};

class NativeGlyphArrangement {
public:
    //==========================================================================
    // Native mode when plainOnly is false and native text rendering is on.
    explicit NativeGlyphArrangement(bool plainOnly = false);
    // For drawing into g: native mode when g draws into an image through the
    // toolkit's software renderer, native text rendering is on, and the image
    // is opaque or native text rendering into transparent images is on. The
    // image g draws into, when the caller knows it (else it counts as having
    // an alpha channel).
    explicit NativeGlyphArrangement(juce::Graphics &g, const juce::Image *target = nullptr);
    NativeGlyphArrangement(const NativeGlyphArrangement &other);
    NativeGlyphArrangement &operator=(const NativeGlyphArrangement &) = delete;
    ~NativeGlyphArrangement();

    bool isNative() const { return plain == nullptr; }
    // The toolkit arrangement in plain mode (not owned), null in native mode.
    juce::GlyphArrangement *getPlainArrangement() const { return plain.get(); }
    // The lines in native mode.
    int getNumLines() const { return lines.size(); }
    NativeGlyphArrangementLine *getLine(int index) const { return lines[index]; }

    //==========================================================================
    void clear();
    // One line, its baseline starting at (x, y).
    void addLineOfText(const juce::Font &font, const juce::String &text, float x, float y);
    // One line cut to maximumLineWidth, ending in "..." when cut and
    // useEllipsis is set. A line whose first character is already wider stays whole.
    void addCurtailedLineOfText(const juce::Font &font, const juce::String &text, float x, float y,
                                float maximumLineWidth, bool useEllipsis);
    // As many lines as wrapping at lineWidth needs, each a font height below
    // the one before, aligned left, right or centred within lineWidth.
    void addJustifiedText(const juce::Font &font, const juce::String &text, float x, float y, float lineWidth,
                          juce::Justification horizontalLayout);
    // One curtailed line (maximumLines 1) or wrapped lines, moved into the box
    // when the justification has a vertical flag. minimumHorizontalScale is
    // used in plain mode only.
    void addFittedText(const juce::Font &font, const juce::String &text, float x, float y, float width, float height,
                       juce::Justification layout, int maximumLines, float minimumHorizontalScale = 0.0f);

    //==========================================================================
    // Moves everything into the box as the justification says: right, else
    // centred, else left; top, else bottom, else centred.
    void justifyGlyphs(float x, float y, float width, float height, juce::Justification justification);
    // Left, top, right and bottom of all lines (of all glyphs, whitespace
    // included, in plain mode); all 0 when empty.
    void getBoundingBox(float &left, float &top, float &right, float &bottom) const;
    int getNumGlyphs() const;
    // Lines (glyphs, in plain mode) whose baseline differs from the one before.
    int getNumLinesWithDifferentBaselines() const;
    // The line holding glyph index (the last line for an index past the end),
    // with firstIndex its first glyph's number; null and 0 without lines.
    NativeGlyphArrangementLine *getLineWithGlyphIndex(int index, int &firstIndex) const;

    // Per-glyph queries; index must be below getNumGlyphs().
    juce::juce_wchar getGlyphCharacter(int index) const;
    void getGlyphBox(int index, float &left, float &top, float &right, float &bottom) const;
    float getGlyphLeft(int index) const;
    float getGlyphRight(int index) const;
    float getGlyphTop(int index) const;
    float getGlyphBottom(int index) const;
    float getGlyphBaselineY(int index) const;

    // Removes number glyphs from start (a negative number: to the end).
    void removeRangeOfGlyphs(int start, int number);

    //==========================================================================
    // Draws every line in the Graphics' current colour.
    void draw(juce::Graphics &g) const;
    void draw(juce::Graphics &g, const juce::AffineTransform &transform) const;

private:
    // A glyph's line and its character number there; index must be valid.
    const NativeGlyphArrangementLine &lineOf(int index, int &character) const;

    std::unique_ptr<juce::GlyphArrangement> plain;     // non-null exactly in plain mode; owned
    juce::OwnedArray<NativeGlyphArrangementLine> lines; // native mode: the lines in order; owned

    JUCE_LEAK_DETECTOR(NativeGlyphArrangement)
};
