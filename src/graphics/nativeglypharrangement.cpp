// nativeglypharrangement.cpp - native lines of text: making, cutting and
// wrapping them on their measured right edges, placing, querying, removing
// and drawing them; plain mode forwards to the toolkit.
//
// Invariant: the edges of a line that was cut from a longer one are that
// line's edges less the edge where the cut was made, so a text is measured
// once however it is wrapped.
#include "graphics/nativeglypharrangement.h"

#include "graphics/desktopswitches.h"
#include "graphics/textbackend.h"

#include <algorithm>
#include <limits>

namespace {

// Holds text as a list of lines, each with its characters, font, baseline position and the right
// edge of each character measured from the line's start. Construction picks one of two modes: with
// a toolkit arrangement in plain, calls are forwarded to it; without one, the lines are used.
// Adding text measures it, then cuts by comparing edges with a width. Glyph queries and removal
// treat the lines as one run of characters, and drawing hands each line to the text backend.
bool is_break(juce::juce_wchar c) { return c == '\r' || c == '\n'; }

// Line breaks count as whitespace too, so find_break records a break character as a blank as well.
bool is_blank(juce::juce_wchar c) { return juce::CharacterFunctions::isWhitespace(c); }

// A software renderer draws into an image.
bool draws_into_image(juce::Graphics &g)
{
    return dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer *>(&g.getInternalContext()) != nullptr;
}

}  // namespace

// ==== Lines =================================================================

NativeGlyphArrangementLine::NativeGlyphArrangementLine(const juce::Font &f, const juce::String &t, float lx, float ly)
    : text(t), font(f), x(lx), y(ly)
{
    // Sets count, which sizes the edge array, so it has to run before the measuring. Only trailing
    // breaks go; those inside the text are measured with the rest.
    trimBreaks();
    if (count > 0) {
        rightEdges.malloc(size_t(count));
        juce_getStringCharacterWidths(font, text, rightEdges.get());
    }
}

NativeGlyphArrangementLine::NativeGlyphArrangementLine(const juce::Font &f, const juce::String &t, float lx, float ly,
                                                       const float *edges, float base)
    : text(t), count(t.length()), font(f), x(lx), y(ly)
{
    // Takes edges already measured for a longer line and rebases them. With edges 10, 20, 30, 40
    // cut after the second character, base is 20 and the new line gets 10, 20. The text must
    // arrive without trailing breaks, as it is not trimmed here.
    if (count > 0) {
        rightEdges.malloc(size_t(count));
        for (int i = 0; i < count; ++i)
            rightEdges[i] = edges[i] - base;
    }
}

NativeGlyphArrangementLine::NativeGlyphArrangementLine(const NativeGlyphArrangementLine &o)
    : text(o.text), count(o.text.length()), font(o.font), x(o.x), y(o.y)
{
    // The copy gets its own edge array, so cutting either line later leaves the other intact.
    if (count > 0) {
        rightEdges.malloc(size_t(count));
        std::copy(o.rightEdges.get(), o.rightEdges.get() + count, rightEdges.get());
    }
}

void NativeGlyphArrangementLine::trimBreaks()
{
    int n = text.length();
    while (n > 0 && is_break(text[n - 1]))
        --n;
    if (n < text.length())
        text = text.substring(0, n);
    count = n;
}

void NativeGlyphArrangementLine::keepUpTo(int index)
{
    // The index names the last character kept. The edge array is not shrunk, so only its first
    // count entries have meaning afterwards.
    text = text.substring(0, index + 1);
    trimBreaks();  // the edges of the characters kept stay as they were
    if (count == 0)
        rightEdges.free();
}

NativeGlyphArrangementLine *NativeGlyphArrangementLine::splitLine(int index)
{
    // An index outside the line changes nothing and gives null. Otherwise the caller owns the new
    // line, which is empty when the index names the last character.
    if (index < 0 || index >= count)
        return nullptr;
    juce::String rest = text.substring(index + 1);
    int n = rest.length();
    while (n > 0 && is_break(rest[n - 1]))
        --n;
    rest = rest.substring(0, n);
    const float base = rightEdges[index];
    // Starting at x + base on the same baseline leaves the split characters exactly where they
    // were, which removeRangeOfGlyphs relies on.
    auto *next = new NativeGlyphArrangementLine(font, rest, x + base, y, rightEdges.get() + index + 1, base);
    text = text.substring(0, index + 1);
    count = index + 1;
    return next;
}

// ==== Making and copying ====================================================

NativeGlyphArrangement::NativeGlyphArrangement(bool plainOnly)
{
    // Whether plain is set decides the mode for the object's whole life; clear empties it but
    // keeps it.
    if (plainOnly || !DesktopSwitches::getNativeTextRendering())
        plain = std::make_unique<juce::GlyphArrangement>();
}

NativeGlyphArrangement::NativeGlyphArrangement(juce::Graphics &g, const juce::Image *target)
{
    // An opaque target needs only the general switch. A target with alpha, or none at all, also
    // needs the switch for transparent images.
    const bool opaque = target && target->isValid() && !target->hasAlphaChannel();
    const bool native = draws_into_image(g) && DesktopSwitches::getNativeTextRendering() &&
                        (opaque || DesktopSwitches::getEnableNativeTextRenderingToTransparentImages());
    if (!native)
        plain = std::make_unique<juce::GlyphArrangement>();
}

NativeGlyphArrangement::NativeGlyphArrangement(const NativeGlyphArrangement &other)
{
    if (other.plain) {
        plain = std::make_unique<juce::GlyphArrangement>(*other.plain);
        return;
    }
    for (const NativeGlyphArrangementLine *line : other.lines)
        lines.add(new NativeGlyphArrangementLine(*line));
}

NativeGlyphArrangement::~NativeGlyphArrangement() { clear(); }

void NativeGlyphArrangement::clear()
{
    if (plain)
        plain->clear();
    else
        lines.clear();
}

// ==== Adding text ===========================================================

void NativeGlyphArrangement::addLineOfText(const juce::Font &font, const juce::String &text, float x, float y)
{
    // The huge width keeps the toolkit from curtailing the line.
    if (plain)
        plain->addCurtailedLineOfText(font, text, x, y, 1.0e10f, false);
    else
        lines.add(new NativeGlyphArrangementLine(font, text, x, y));
}

void NativeGlyphArrangement::addCurtailedLineOfText(const juce::Font &font, const juce::String &text, float x, float y,
                                                    float maximumLineWidth, bool useEllipsis)
{
    if (plain) {
        plain->addCurtailedLineOfText(font, text, x, y, maximumLineWidth, useEllipsis);
        return;
    }
    auto line = std::make_unique<NativeGlyphArrangementLine>(font, text, x, y);
    if (line->count == 0 || line->getWidth() <= maximumLineWidth) {
        lines.add(line.release());
        return;
    }
    // The whole line is already too wide, so the search starts at the character before the last.
    int n = line->count - 2;  // the last character that still fits
    while (n >= 0 && line->rightEdges[n] > maximumLineWidth)
        --n;
    if (n < 0) {  // not even the first character fits: the line stays whole
        lines.add(line.release());
        return;
    }
    // With edges 10 to 60 for "abcdef" and a limit of 45, n is 3. Without an ellipsis "abcd"
    // stays; with one, the last fitting character gives way to the dots, giving "abc...". At least
    // one character is kept before the dots.
    const juce::String cut = useEllipsis ? line->text.substring(0, std::max(n, 1)) + "..."
                                         : line->text.substring(0, n + 1);
    lines.add(new NativeGlyphArrangementLine(font, cut, x, y));
}

namespace {

// Where the line must break, or -1: the last character it keeps.
int find_break(const NativeGlyphArrangementLine &line, float width)
{
    const juce::String &t = line.text;
    const int count = line.count;
    // A single ordinary character cannot be cut further, however narrow the width, and this ends
    // the wrapping loop.
    if (count == 0 || (count == 1 && !is_break(t[0])))
        return -1;
    int i = -1, blank = -1;
    // A leading break makes a line of its own, which is empty once keepUpTo has trimmed it. This
    // is how blank lines in the text survive.
    if (is_break(t[0])) {
        i = 1;
    } else {
        // Until the test below, i is one past a line break or the index of the first character
        // that overflows. Starting at 1 means the first character is kept even when it is too
        // wide.
        for (int j = 1; j < count && i < 0; ++j) {
            const juce::juce_wchar c = t[j];
            if (is_blank(c))
                blank = j;
            if (is_break(c))
                i = j + 1;
            else if (line.rightEdges[j] > width)
                i = j;
        }
        if (i < 0)
            return -1;
    }
    // A return and newline pair stays together and counts as one break. Otherwise the cut falls on
    // the last blank, or just before the overflow. With edges 10 to 50 and width 35, "ab cd"
    // overflows at index 3 and keeps "ab " up to index 2; "abcde" has no blank and keeps "abc".
    const bool crlf = i < count && t[i - 1] == '\r' && t[i] == '\n';
    if (!crlf)
        i = blank >= 1 ? blank : i - 1;
    return i;
}

}  // namespace

void NativeGlyphArrangement::addJustifiedText(const juce::Font &font, const juce::String &text, float x, float y,
                                              float lineWidth, juce::Justification horizontalLayout)
{
    if (plain) {
        plain->addJustifiedText(font, text, x, y, lineWidth, horizontalLayout);
        return;
    }
    auto *line = new NativeGlyphArrangementLine(font, text, x, y);
    while (line) {
        // The list owns the line from here on; the loop goes on changing it through the pointer.
        lines.add(line);
        const int i = find_break(*line, lineWidth);
        NativeGlyphArrangementLine *next = nullptr;
        if (i >= 0) {
            // A break at the last character leaves nothing for a next line.
            if (i + 1 < line->count) {
                const int from = std::min(line->count - 1, i + 1);
                juce::String rest = line->text.substring(from);
                int n = rest.length();
                while (n > 0 && is_break(rest[n - 1]))
                    --n;
                // Must be built before keepUpTo, which frees the edges when nothing but breaks is
                // kept. The next line sits one font height lower, its edges counted from the cut.
                next = new NativeGlyphArrangementLine(font, rest.substring(0, n), line->x, line->y + font.getHeight(),
                                                      line->rightEdges.get() + from, line->rightEdges[i]);
            }
            line->keepUpTo(i);
        }
        const float w = line->getWidth();
        if (horizontalLayout.testFlags(juce::Justification::left))
            line->x = x;
        else if (horizontalLayout.testFlags(juce::Justification::horizontallyCentred))
            line->x = x + (lineWidth - w) / 2;
        else if (horizontalLayout.testFlags(juce::Justification::right))
            line->x = x + lineWidth - w;
        line = next;
    }
}

void NativeGlyphArrangement::addFittedText(const juce::Font &font, const juce::String &text, float x, float y,
                                           float width, float height, juce::Justification layout, int maximumLines,
                                           float minimumHorizontalScale)
{
    if (plain) {
        plain->addFittedText(font, text, x, y, width, height, layout, maximumLines, minimumHorizontalScale);
        return;
    }
    // A limit of one line curtails with dots; other limits wrap at the width.
    if (maximumLines == 1)
        addCurtailedLineOfText(font, text, x, y, width, true);
    else
        addJustifiedText(font, text, x, y, width, layout);
    // Runs when any one of the three vertical flags is set, and moves the lines together, keeping
    // their alignment to each other.
    if (layout.testFlags(juce::Justification::top | juce::Justification::bottom |
                         juce::Justification::verticallyCentred))
        justifyGlyphs(x, y, width, height, layout);
}

// ==== Placing and measuring =================================================

void NativeGlyphArrangement::justifyGlyphs(float x, float y, float width, float height,
                                           juce::Justification justification)
{
    if (plain) {
        plain->justifyGlyphs(0, plain->getNumGlyphs(), x, y, width, height, justification);
        return;
    }
    if (lines.isEmpty())
        return;
    float l, t, r, b;
    getBoundingBox(l, t, r, b);
    using J = juce::Justification;
    // Right is tested first, then centred; anything else aligns left. For a box from 10 to 70
    // placed in x 0, width 100, right moves it by 30, centred by 10 and left by -10.
    const float dx = justification.testFlags(J::right)                 ? x + width - r
                     : justification.testFlags(J::horizontallyCentred) ? x + (width - (r - l)) / 2 - l
                                                                       : x - l;
    // Without a top or bottom flag the block is centred vertically. A box from 5 to 25 in height
    // 100 moves by 40 - 5 = 35.
    const float dy = justification.testFlags(J::top)      ? y - t
                     : justification.testFlags(J::bottom) ? y + height - b
                                                          : y + (height - (b - t)) / 2 - t;
    for (NativeGlyphArrangementLine *line : lines) {
        line->x += dx;
        line->y += dy;
    }
}

void NativeGlyphArrangement::getBoundingBox(float &left, float &top, float &right, float &bottom) const
{
    left = top = right = bottom = 0;
    if (plain) {
        const auto box = plain->getBoundingBox(0, -1, true);
        left = box.getX(), top = box.getY(), right = box.getRight(), bottom = box.getBottom();
        return;
    }
    if (lines.isEmpty())
        return;
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Starting from the infinities lets the first line set all four sides; an arrangement without
    // lines has already answered zeros.
    left = top = inf;
    right = bottom = -inf;
    for (const NativeGlyphArrangementLine *line : lines) {
        left = std::min(left, line->x);
        top = std::min(top, line->y - line->font.getAscent());
        right = std::max(right, line->x + line->getWidth());
        bottom = std::max(bottom, line->y + line->font.getDescent());
    }
}

int NativeGlyphArrangement::getNumGlyphs() const
{
    if (plain)
        return plain->getNumGlyphs();
    int n = 0;
    for (const NativeGlyphArrangementLine *line : lines)
        n += line->count;
    return n;
}

int NativeGlyphArrangement::getNumLinesWithDifferentBaselines() const
{
    // Counts changes between neighbours, not distinct values: baselines 10, 20, 10 give 3. The
    // starting value lies far from ordinary baselines, so the first one counts.
    float previous = -1.0e8f;
    int n = 0;
    auto count = [&](float baseline) {
        if (baseline != previous) {
            ++n;
            previous = baseline;
        }
    };
    if (plain) {
        for (int i = 0; i < plain->getNumGlyphs(); ++i)
            count(plain->getGlyph(i).getBaselineY());
    } else {
        for (const NativeGlyphArrangementLine *line : lines)
            count(line->y);
    }
    return n;
}

NativeGlyphArrangementLine *NativeGlyphArrangement::getLineWithGlyphIndex(int index, int &firstIndex) const
{
    firstIndex = 0;
    if (lines.isEmpty())
        return nullptr;
    int first = 0;
    // Empty lines are passed over, because they add nothing to the running total. With lines of 3,
    // 0 and 4 characters, index 3 lands on the third line, whose first index is 3.
    for (NativeGlyphArrangementLine *line : lines) {
        if (first + line->count > index) {
            firstIndex = first;
            return line;
        }
        first += line->count;
    }
    // An index past the end falls back to the last line, so callers must not assume the character
    // exists.
    NativeGlyphArrangementLine *last = lines.getLast();
    firstIndex = first - last->count;
    return last;
}

// ==== Glyphs ================================================================

const NativeGlyphArrangementLine &NativeGlyphArrangement::lineOf(int index, int &character) const
{
    int first = 0;
    const NativeGlyphArrangementLine *line = getLineWithGlyphIndex(index, first);
    // The arrangement must hold at least one line, since the pointer is dereferenced next.
    jassert(line != nullptr);
    character = index - first;
    return *line;
}

juce::juce_wchar NativeGlyphArrangement::getGlyphCharacter(int index) const
{
    if (plain)
        return plain->getGlyph(index).getCharacter();
    int c = 0;
    const NativeGlyphArrangementLine &line = lineOf(index, c);
    return line.text[c];
}

float NativeGlyphArrangement::getGlyphLeft(int index) const
{
    if (plain)
        return plain->getGlyph(index).getLeft();
    int c = 0;
    const NativeGlyphArrangementLine &line = lineOf(index, c);
    // A character starts where the one before it ends; the first starts at the line's own x.
    return line.x + (c > 0 ? line.rightEdges[c - 1] : 0.0f);
}

float NativeGlyphArrangement::getGlyphRight(int index) const
{
    if (plain)
        return plain->getGlyph(index).getRight();
    int c = 0;
    const NativeGlyphArrangementLine &line = lineOf(index, c);
    return line.x + line.rightEdges[c];
}

float NativeGlyphArrangement::getGlyphTop(int index) const
{
    if (plain)
        return plain->getGlyph(index).getTop();
    int c = 0;
    const NativeGlyphArrangementLine &line = lineOf(index, c);
    // Font metrics are used, not the glyph's shape, so characters of one line share their top and
    // bottom.
    return line.y - line.font.getAscent();
}

float NativeGlyphArrangement::getGlyphBottom(int index) const
{
    if (plain)
        return plain->getGlyph(index).getBottom();
    int c = 0;
    const NativeGlyphArrangementLine &line = lineOf(index, c);
    return line.y + line.font.getDescent();
}

float NativeGlyphArrangement::getGlyphBaselineY(int index) const
{
    if (plain)
        return plain->getGlyph(index).getBaselineY();
    int c = 0;
    return lineOf(index, c).y;
}

void NativeGlyphArrangement::getGlyphBox(int index, float &left, float &top, float &right, float &bottom) const
{
    left = getGlyphLeft(index);
    top = getGlyphTop(index);
    right = getGlyphRight(index);
    bottom = getGlyphBottom(index);
}

void NativeGlyphArrangement::removeRangeOfGlyphs(int start, int number)
{
    if (plain) {
        plain->removeRangeOfGlyphs(start, number);
        return;
    }
    const int total = getNumGlyphs();
    // Clamped before the end is worked out, so start -2 with number 5 removes indices 0 to 4. A
    // negative number means everything from start on.
    start = std::max(start, 0);
    const int end = number < 0 ? total : std::min(total, start + number);
    if (number == 0 || start >= end)
        return;
    if (start == 0 && end == total) {
        lines.clear();
        return;
    }
    juce::OwnedArray<NativeGlyphArrangementLine> kept;
    int first = 0;
    while (!lines.isEmpty()) {
        std::unique_ptr<NativeGlyphArrangementLine> line(lines.removeAndReturn(0));
        // The range within this line. Removing 3 up to 7 from two lines of 5 gives 3 to 5 in the
        // first and 0 to 2 in the second.
        const int a = std::max(start - first, 0), b = std::min(end - first, line->count);
        // Advanced before any split, because splitting shortens count.
        first += line->count;
        if (a >= b) {  // nothing removed from this line
            kept.add(line.release());
            continue;
        }
        // The tail is cut off first, so the indices in front of it still hold for the second cut.
        // It keeps its position, and the gap is not closed.
        std::unique_ptr<NativeGlyphArrangementLine> tail(b < line->count ? line->splitLine(b - 1) : nullptr);
        // When a is 0 the front part is not kept and is deleted with its pointer.
        if (a > 0) {
            delete line->splitLine(a - 1);  // the removed middle
            kept.add(line.release());
        }
        if (tail)
            kept.add(tail.release());
    }
    lines.swapWith(kept);
}

// ==== Drawing ===============================================================

void NativeGlyphArrangement::draw(juce::Graphics &g) const
{
    if (plain) {
        plain->draw(g);
        return;
    }
    // The backend gets the stored baseline position; the edges serve only cutting and queries.
    for (const NativeGlyphArrangementLine *line : lines)
        juce_drawLineOfText(g, line->font, line->text, line->x, line->y);
}

void NativeGlyphArrangement::draw(juce::Graphics &g, const juce::AffineTransform &transform) const
{
    if (plain) {
        plain->draw(g, transform);
        return;
    }
    for (const NativeGlyphArrangementLine *line : lines)
        juce_drawLineOfTextTransformed(g, line->font, transform, line->text, line->x, line->y);
}
