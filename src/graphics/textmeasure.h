// textmeasure.h - measuring text exactly as the toolkit's glyph arrangement
// lays it out, at a small constant cost per character.
//
// The toolkit places a line of text glyph by glyph: each advance is the
// typeface's spacing of a character followed by the next one (its kerning),
// or the fallback typeface's width for a character the typeface lacks, and
// every new font looks its typeface up again. Here each face (family and
// style) is looked up once and keeps its typeface, its height ratio and the
// spacings of the character pairs met so far; a text is placed once and
// wrapped by the toolkit's own rules on those places, with the same float
// arithmetic, so every figure equals the toolkit's to the bit. The last text
// placed is kept, so measuring one text at many widths places it once.
//
// Texts longer than TEXTMEASURE_LIMIT bytes are measured (and laid out for
// drawing) by their first TEXTMEASURE_LIMIT bytes: more than a box can show.
//
// Threads: any; one lock guards the caches.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

#include "graphics/jfont_internal.h"

// Longest text, in bytes, that is measured or laid out whole.
constexpr size_t TEXTMEASURE_LIMIT = 16384;

// What every font of one face shares. Made on first use, never freed.
struct t_textface {
    juce::Typeface::Ptr typeface;  // the face's typeface; held
    double ratio;                  // full height over character height, 1.0 without a usable answer
};

// The face of a family and style (toolkit style flags; underline ignored).
// Never null; the record lives until the program ends.
const t_textface *textmeasure_face(const juce::String &family, int styleflags);

// Measures utf8 (may be null) laid out from (0, 0) left-justified in lines of
// at most wrapwidth, as jtextlayout_set lays it out for jtextlayout_measure.
// Without size, only the lines and the range are measured (width and height
// stay 0): a few steps per line instead of one per character.
void textmeasure_wrapped(const juce::Font &font, const t_textface *face, const char *utf8, double wrapwidth,
                         t_textmeasure *out, bool size = true);

// The width of utf8 (may be null) on one line: the toolkit's
// getStringWidthFloat, to the bit.
double textmeasure_width(const juce::Font &font, const t_textface *face, const char *utf8);

// The right edge of every character of text on one line, measured from the
// line's start: edges[i] for character i (text.length() floats). The
// toolkit's getGlyphPositions to the bit (entry i + 1 of its offsets), so
// trailing blanks count and the last edge is the line's width.
void textmeasure_edges(const juce::Font &font, const t_textface *face, const juce::String &text, float *edges);

// Forgets every pair spacing measured so far (and the text placed last):
// they hold the widths of characters taken from the fallback typeface, so
// they go when the fallback family changes. Faces stay.
void textmeasure_forget_spacings();

// The number of bytes of utf8 that are measured and laid out: all of it up to
// TEXTMEASURE_LIMIT, else the longest start of at most that many bytes that
// ends between two characters.
size_t textmeasure_length(const char *utf8);
