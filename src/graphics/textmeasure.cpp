// textmeasure.cpp - measuring text exactly as the toolkit lays it out, fast:
// faces looked up once, pair spacings cached per face, the last text's glyph
// places kept, and the toolkit's wrapping rules replayed on those places.
//
// Invariant: every figure is the one the toolkit's GlyphArrangement gives
// for the same font, text and width (same float operations in the same
// order); jfont_test compares the two over a table of texts and widths.
#include "graphics/textmeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A face record and the spacings of the character pairs measured with it.
struct t_facecache {
    t_textface face;                              // what callers see
    std::unordered_map<uint64_t, float> spacing;  // (character << 32 | next) -> spacing at height 1
};

// The glyphs of the text placed last, on one line, in one font.
struct t_placed {
    const t_facecache *face = nullptr;  // face they were placed with; not owned
    float height = 0;                   // font height, pixels
    float hscale = 1;                   // font horizontal scale
    float kerning = 0;                  // font extra kerning factor
    std::string text;                   // the text placed (at most TEXTMEASURE_LIMIT bytes)
    std::vector<juce::juce_wchar> chars; // its characters
    std::vector<float> x;               // chars.size() + 1 places: left edges, then the end
};

// Most pair spacings kept per face; past that the face's table starts again.
constexpr size_t kMaxPairs = 1 << 16;

// The caches. They hold typefaces, so they go with the toolkit's own caches
// when the toolkit shuts down (its leak check runs after that); a font
// measured after that point starts them again.
struct t_caches : juce::DeletedAtShutdown {
    ~t_caches() override;
    std::unordered_map<std::string, t_facecache> faces;  // "style\nfamily" -> face; nodes never move
    t_placed placed;                                     // the text placed last
};

std::mutex s_lock;               // guards the caches
t_caches *s_caches = nullptr;    // made on first use (lock held); owned by the shutdown list

t_caches::~t_caches()
{
    std::lock_guard<std::mutex> lock(s_lock);
    if (s_caches == this)
        s_caches = nullptr;
}

// The caches, made when missing. Lock held.
t_caches &caches()
{
    if (!s_caches)
        s_caches = new t_caches;
    return *s_caches;
}

// A whitespace glyph by the toolkit's rule (its non-breaking spaces too).
bool is_white(juce::juce_wchar c)
{
    return c == 0x00a0 || c == 0x2007 || c == 0x202f || c == 0x2060 || juce::CharacterFunctions::isWhitespace(c);
}

double height_ratio(const juce::Typeface::Ptr &typeface)
{
    const float points_per_height = typeface ? typeface->getHeightToPointsFactor() : 0.0f;
    return points_per_height > 0 ? 1.0 / points_per_height : 1.0;
}

// The spacing of c followed by next (0 at the end of a text) at height 1, as
// the typeface places it within a line. Lock held.
float spacing(t_facecache &f, juce::juce_wchar c, juce::juce_wchar next)
{
    const uint64_t key = (uint64_t(uint32_t(c)) << 32) | uint32_t(next);
    auto it = f.spacing.find(key);
    if (it != f.spacing.end())
        return it->second;
    float s = 0;
    if (f.face.typeface) {
        juce::String pair = juce::String::charToString(c);
        if (next)
            pair += juce::String::charToString(next);
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        f.face.typeface->getGlyphPositions(pair, glyphs, offsets);
        s = offsets.size() > 1 ? offsets[1] : 0.0f;
    }
    if (f.spacing.size() >= kMaxPairs)
        f.spacing.clear();
    f.spacing.emplace(key, s);
    return s;
}

t_facecache &face_of(const t_textface *face)
{
    // Every t_textface handed out is the first member of its cache record.
    return *reinterpret_cast<t_facecache *>(const_cast<t_textface *>(face));
}

// Places text on one line in font (the caches' last text), unless it is there already.
// Lock held.
const t_placed &place(const juce::Font &font, t_facecache &f, const char *utf8, size_t length)
{
    t_placed &p = caches().placed;
    const float height = font.getHeight(), hscale = font.getHorizontalScale(), kerning = font.getExtraKerningFactor();
    if (p.face == &f && p.height == height && p.hscale == hscale && p.kerning == kerning &&
        p.text.size() == length && std::memcmp(p.text.data(), utf8, length) == 0)
        return p;
    p.face = &f;
    p.height = height;
    p.hscale = hscale;
    p.kerning = kerning;
    p.text.assign(utf8, length);
    p.chars.clear();
    const juce::String text = juce::String::fromUTF8(utf8, int(length));
    for (auto t = text.getCharPointer(); !t.isEmpty();)
        p.chars.push_back(t.getAndAdvance());
    const size_t n = p.chars.size();
    p.x.assign(n + 1, 0.0f);
    float x = 0;  // the typeface's running place at height 1
    for (size_t i = 0; i < n; ++i) {
        x += spacing(f, p.chars[i], i + 1 < n ? p.chars[i + 1] : 0);
        p.x[i + 1] = x;
    }
    const float scale = height * hscale;
    for (size_t i = 0; i <= n; ++i)
        p.x[i] = kerning != 0.0f ? (p.x[i] + float(i) * kerning) * scale : p.x[i] * scale;
    return p;
}

// A glyph's box as the toolkit keeps it: its left edge and its advance, and
// the right edge computed from the two.
struct glyph_edges {
    float left, width, right;
};

glyph_edges edges(const t_placed &p, size_t i, float rx)
{
    const float left = rx + p.x[i];
    const float w = p.x[i + 1] - p.x[i];
    return {left, w, left + w};
}

bool is_newline(juce::juce_wchar c) { return c == '\n' || c == '\r'; }

// The line that starts at glyph start, by the toolkit's wrapping rule: its
// end (the first glyph of the next line) and how far the wrap width may move
// before the line breaks elsewhere (*lo, *hi: the line is the same for
// every width strictly between them).
size_t line_end(const t_placed &p, size_t start, float rx, float maxwidth, double *lo, double *hi)
{
    const size_t n = p.chars.size();
    const float linestart = edges(p, start, rx).left;
    const float linemax = linestart + maxwidth;
    // Float places round by up to a few units in their last place: keep the
    // bounds that far inside.
    const double span = std::fabs(double(linestart)) + (std::isfinite(maxwidth) ? std::fabs(double(maxwidth)) : 0.0);
    const double slack = 1e-3 + 1e-6 * span;
    size_t i = is_newline(p.chars[start]) ? start : start + 1;
    long lastbreak = -1;
    while (i < n) {
        const juce::juce_wchar c = p.chars[i];
        if (is_newline(c)) {
            ++i;
            if (c == '\r' && i < n && p.chars[i] == '\n')
                ++i;
            return i;
        }
        if (is_white(c)) {
            lastbreak = long(i) + 1;
        } else {
            const float right = edges(p, i, rx).right;
            const double reach = double(right - 0.0001f) - double(linestart);
            if (right - 0.0001f >= linemax) {
                *hi = std::min(*hi, reach - slack);
                return lastbreak >= 0 ? size_t(lastbreak) : i;
            }
            *lo = std::max(*lo, reach + slack);
        }
        ++i;
    }
    return i;
}

}  // namespace

const t_textface *textmeasure_face(const juce::String &family, int styleflags)
{
    styleflags &= juce::Font::bold | juce::Font::italic;
    const std::string key = std::to_string(styleflags) + "\n" + family.toStdString();
    std::lock_guard<std::mutex> lock(s_lock);
    auto &faces = caches().faces;
    auto it = faces.find(key);
    if (it != faces.end())
        return &it->second.face;
    t_facecache &f = faces[key];
    try {
        f.face.typeface = juce::Font(family, 1.0f, styleflags).getTypefacePtr();
    } catch (...) {
        f.face.typeface = nullptr;
    }
    f.face.ratio = height_ratio(f.face.typeface);
    return &f.face;
}

size_t textmeasure_length(const char *utf8)
{
    if (!utf8)
        return 0;
    const size_t length = strnlen(utf8, TEXTMEASURE_LIMIT + 1);
    if (length <= TEXTMEASURE_LIMIT)
        return length;
    size_t cut = TEXTMEASURE_LIMIT;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
        --cut;  // never inside a character
    return cut;
}

double textmeasure_width(const juce::Font &font, const t_textface *face, const char *utf8)
{
    if (!face || !utf8 || !*utf8)
        return 0;
    std::lock_guard<std::mutex> lock(s_lock);
    t_facecache &f = face_of(face);
    const juce::String text = juce::String::fromUTF8(utf8, int(textmeasure_length(utf8)));
    float w = 0;
    int count = 0;
    for (auto t = text.getCharPointer(); !t.isEmpty(); ++count) {
        const juce::juce_wchar c = t.getAndAdvance();
        w += spacing(f, c, *t);
    }
    if (font.getExtraKerningFactor() != 0.0f)
        w += font.getExtraKerningFactor() * float(count);
    return w * font.getHeight() * font.getHorizontalScale();
}

void textmeasure_wrapped(const juce::Font &font, const t_textface *face, const char *utf8, double wrapwidth,
                         t_textmeasure *out)
{
    *out = t_textmeasure{};
    out->samefrom = -std::numeric_limits<double>::infinity();
    out->sameto = std::numeric_limits<double>::infinity();
    if (!face || !face->typeface || !utf8 || !*utf8)
        return;
    std::lock_guard<std::mutex> lock(s_lock);
    const t_placed &p = place(font, face_of(face), utf8, textmeasure_length(utf8));
    const size_t n = p.chars.size();
    const float rx = 0.0f;
    const float ascent = font.getHeight() * face->typeface->getAscent();
    const float baseline = float(std::floor(double(ascent) + 0.5));
    const float maxwidth = float(wrapwidth), lineheight = font.getHeight();
    juce::Rectangle<float> box;
    float y = baseline, lasty = 0;
    double lo = out->samefrom, hi = out->sameto;
    for (size_t start = 0; start < n;) {
        const size_t end = line_end(p, start, rx, maxwidth, &lo, &hi);
        const float linestart = edges(p, start, rx).left;
        const float dx = rx + 0.0f - linestart, dy = y - baseline;
        const bool moved = dx != 0.0f || dy != 0.0f;
        for (size_t g = start; g < end; ++g) {
            if (is_white(p.chars[g]))
                continue;
            const glyph_edges e = edges(p, g, rx);
            const float gx = moved ? e.left + dx : e.left, gy = moved ? baseline + dy : baseline;
            box = box.getUnion({gx, gy - ascent, e.width, lineheight});
        }
        const float liney = moved ? baseline + dy : baseline;
        if (out->lines == 0 || liney != lasty)
            out->lines++;
        lasty = liney;
        start = end;
        y += lineheight + 0.0f;
    }
    out->width = box.getWidth();
    out->height = box.getHeight();
    // The bounds are kept inside by a margin; the width measured is always in.
    out->samefrom = std::min(lo, double(maxwidth));
    out->sameto = std::max(hi, double(maxwidth));
}
