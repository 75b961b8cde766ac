// textbackend.h - the text backend: measuring one line of text as the right
// edges of its characters, its width, and drawing it at a baseline.
//
// Native text layout keeps whole lines and asks this backend for their
// measurements and their drawing. On this platform the backend stands on the
// toolkit's FreeType metrics: right edges are the toolkit's glyph positions
// (trailing blanks count), the width is the last right edge, and a line is
// drawn by the toolkit's glyph arrangement in the Graphics' current colour
// (or brush), through a transform when one is given. A line is measured in
// one pass; pair spacings come from the drawing layer's measuring caches.
//
// Threads: measuring, any; drawing, the thread that owns the Graphics.
#pragma once

#include <juce_graphics/juce_graphics.h>

// Fills edges with the right edge of every character of text, measured from
// the start of the line: edges must hold text.length() floats. Entries never
// decrease; the last one is the line's width.
void juce_getStringCharacterWidths(const juce::Font &font, const juce::String &text, float *edges);

// The width of text on one line, trailing blanks included (0 when empty).
float juce_getStringWidth(const juce::Font &font, const juce::String &text);

// Draws text on one line, its baseline starting at (x, y), in the Graphics'
// current colour.
void juce_drawLineOfText(juce::Graphics &g, const juce::Font &font, const juce::String &text, float x, float y);

// The same with transform applied to the line first.
void juce_drawLineOfTextTransformed(juce::Graphics &g, const juce::Font &font, const juce::AffineTransform &transform,
                                    const juce::String &text, float x, float y);

// Whether a line in colour and font is drawn with font smoothing: not when
// red + green + blue of the colour exceed 0.5 (light text), nor when the
// font's character height is above the switches' maximum for subpixel
// antialiasing. The toolkit's renderer has one kind of antialiasing, so
// callers use this only to tell the two cases apart.
bool textbackend_font_smoothing(juce::Colour colour, const juce::Font &font);
