// textmeasure.cpp - measuring text exactly as the toolkit lays it out, fast:
// faces looked up once, pair spacings cached per face, the last text's glyph
// places kept with what its lines can break at, and the toolkit's wrapping
// rules replayed on those places. Where the places only grow along the text
// (nearly always), each line's end is found by a binary search, so counting
// the lines of a text costs a few steps per line, not one per character.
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

// What a glyph is to the wrapping rules.
enum : uint8_t {
    GLYPH_PLAIN = 0,  // may end a line by reaching past it
    GLYPH_WHITE = 1,  // a blank: never reaches past, a line may break after it
    GLYPH_LF = 2,     // a line feed: ends its line
    GLYPH_CR = 3      // a carriage return: ends its line (with a line feed after it)
};

// The glyphs of the text placed last, on one line, in one font, with the
// tables of the wrapping rules. Every table has one entry per glyph and one
// more for the end (index n).
struct t_placed {
    const t_facecache *face = nullptr;  // face they were placed with; not owned
    float height = 0;                   // font height, pixels
    float hscale = 1;                   // font horizontal scale
    float kerning = 0;                  // font extra kerning factor
    std::string text;                   // the text placed (at most TEXTMEASURE_LIMIT bytes)
    std::vector<uint8_t> kind;          // GLYPH_... per glyph
    std::vector<float> left, width, right;  // each glyph's box, as the toolkit keeps it
    std::vector<uint32_t> nextbreak;    // first line feed or return at or after i (n when none)
    std::vector<uint32_t> nextplain;    // first plain glyph at or after i (n when none)
    std::vector<int32_t> lastplain;     // last plain glyph before i (-1 when none)
    std::vector<uint32_t> afterwhite;   // 1 + the last blank before i (0 when none)
    bool growing = true;                // right edges never go back: lines may be searched
    size_t size() const { return kind.size(); }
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
    juce::String lastfamily;                             // the family and style asked for last
    int laststyle = 0;
    const t_textface *lastface = nullptr;                // their face; null before the first
};

std::mutex s_cache_lock;               // guards the caches
t_caches *s_caches = nullptr;    // made on first use (lock held); owned by the shutdown list

t_caches::~t_caches()
{
    std::lock_guard<std::mutex> lock(s_cache_lock);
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

t_facecache &textmeasure_face_of(const t_textface *face)
{
    // Every t_textface handed out is the first member of its cache record.
    return *reinterpret_cast<t_facecache *>(const_cast<t_textface *>(face));
}

// What a character is to the wrapping rules (the toolkit's whitespace test,
// with its non-breaking spaces).
uint8_t textmeasure_kind_of(juce::juce_wchar c)
{
    if (c == '\n')
        return GLYPH_LF;
    if (c == '\r')
        return GLYPH_CR;
    return is_white(c) ? GLYPH_WHITE : GLYPH_PLAIN;
}

// The tables of the wrapping rules, from the kinds and the right edges.
void tabulate(t_placed &p)
{
    const size_t n = p.size();
    p.nextbreak.assign(n + 1, uint32_t(n));
    p.nextplain.assign(n + 1, uint32_t(n));
    p.lastplain.assign(n + 1, -1);
    p.afterwhite.assign(n + 1, 0);
    for (size_t i = n; i-- > 0;) {
        p.nextbreak[i] = p.kind[i] >= GLYPH_LF ? uint32_t(i) : p.nextbreak[i + 1];
        p.nextplain[i] = p.kind[i] == GLYPH_PLAIN ? uint32_t(i) : p.nextplain[i + 1];
    }
    p.growing = true;
    for (size_t i = 0; i < n; ++i) {
        p.lastplain[i + 1] = p.kind[i] == GLYPH_PLAIN ? int32_t(i) : p.lastplain[i];
        p.afterwhite[i + 1] = p.kind[i] == GLYPH_WHITE ? uint32_t(i + 1) : p.afterwhite[i];
        if (i > 0 && p.right[i] < p.right[i - 1])
            p.growing = false;
    }
}

// Places text on one line in font (the caches' last text), unless it is
// there already. Lock held.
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
    std::vector<juce::juce_wchar> chars;
    const juce::String text = juce::String::fromUTF8(utf8, int(length));
    for (auto t = text.getCharPointer(); !t.isEmpty();)
        chars.push_back(t.getAndAdvance());
    const size_t n = chars.size();
    std::vector<float> x(n + 1, 0.0f);
    float run = 0;  // the typeface's running place at height 1
    for (size_t i = 0; i < n; ++i) {
        run += spacing(f, chars[i], i + 1 < n ? chars[i + 1] : 0);
        x[i + 1] = run;
    }
    const float scale = height * hscale;
    for (size_t i = 0; i <= n; ++i)
        x[i] = kerning != 0.0f ? (x[i] + float(i) * kerning) * scale : x[i] * scale;
    // The glyph boxes as the toolkit's arrangement keeps them, from (0, 0).
    p.kind.resize(n);
    p.left.resize(n);
    p.width.resize(n);
    p.right.resize(n);
    for (size_t i = 0; i < n; ++i) {
        p.kind[i] = textmeasure_kind_of(chars[i]);
        p.left[i] = 0.0f + x[i];
        p.width[i] = x[i + 1] - x[i];
        p.right[i] = p.left[i] + p.width[i];
    }
    tabulate(p);
    return p;
}

// Where one line ends and what bounds its wrap width.
struct t_linecut {
    float maxwidth;  // the wrap width
    double lo, hi;   // every width strictly between keeps every line so far
};

// How far the places of one line may be off in their last digits: the
// bounds are kept that far inside.
double slack_of(float linestart, float maxwidth)
{
    const double span = std::fabs(double(linestart)) + (std::isfinite(maxwidth) ? std::fabs(double(maxwidth)) : 0.0);
    return 1e-3 + 1e-6 * span;
}

// The end of a line that ends at its line feed or return at index i.
size_t after_break(const t_placed &p, size_t i)
{
    const size_t n = p.size();
    return (p.kind[i] == GLYPH_CR && i + 1 < n && p.kind[i + 1] == GLYPH_LF) ? i + 2 : i + 1;
}

// The distance from the line's start at which the glyph's right edge counts
// as reaching past the line (as a double, to compare widths with).
double reach(const t_placed &p, size_t i, float linestart) { return double(p.right[i] - 0.0001f) - double(linestart); }

// The line that starts at glyph start, by the toolkit's wrapping rule, walked
// glyph by glyph: its end (the first glyph of the next line); the cut's
// bounds narrow to the widths that end it the same way.
size_t line_end_walk(const t_placed &p, size_t start, t_linecut &cut)
{
    const size_t n = p.size();
    const float linestart = p.left[start];
    const float linemax = linestart + cut.maxwidth;
    const double slack = slack_of(linestart, cut.maxwidth);
    size_t i = p.kind[start] >= GLYPH_LF ? start : start + 1;
    long lastbreak = -1;
    for (; i < n; ++i) {
        if (p.kind[i] >= GLYPH_LF)
            return after_break(p, i);
        if (p.kind[i] == GLYPH_WHITE) {
            lastbreak = long(i) + 1;
        } else if (p.right[i] - 0.0001f >= linemax) {
            cut.hi = std::min(cut.hi, reach(p, i, linestart) - slack);
            return lastbreak >= 0 ? size_t(lastbreak) : i;
        } else {
            cut.lo = std::max(cut.lo, reach(p, i, linestart) + slack);
        }
    }
    return i;
}

// The same end found by searching: while right edges only grow, the first
// glyph reaching past the line is found by halving, the glyph it ends at is
// the first plain one from there, and the blank before it comes from the
// tables. Same answer as the walk.
size_t line_end_search(const t_placed &p, size_t start, t_linecut &cut)
{
    if (p.kind[start] >= GLYPH_LF)
        return after_break(p, start);
    const float linestart = p.left[start];
    const float linemax = linestart + cut.maxwidth;
    const double slack = slack_of(linestart, cut.maxwidth);
    const size_t from = start + 1, stop = p.nextbreak[std::min(from, p.size())];
    const auto first = p.right.begin() + long(from), last = p.right.begin() + long(std::max(from, stop));
    const size_t reaching = size_t(std::partition_point(first, last, [&](float r) { return !(r - 0.0001f >= linemax); }) -
                                   p.right.begin());
    const size_t end = std::min(size_t(p.nextplain[reaching]), std::max(from, stop));
    const int32_t fitting = p.lastplain[end];
    if (fitting >= int32_t(from))
        cut.lo = std::max(cut.lo, reach(p, size_t(fitting), linestart) + slack);
    if (end < stop) {  // a plain glyph reaches past the line
        cut.hi = std::min(cut.hi, reach(p, end, linestart) - slack);
        return p.afterwhite[end] > from ? p.afterwhite[end] : end;
    }
    return stop < p.size() ? after_break(p, stop) : p.size();
}

size_t line_end(const t_placed &p, size_t start, t_linecut &cut)
{
    return p.growing ? line_end_search(p, start, cut) : line_end_walk(p, start, cut);
}

// The sequence of glyph-box unions of the arrangement's bounding box, one
// box at a time (its float rounding depends on the order).
struct t_bounds {
    float x = 0, y = 0, w = 0, h = 0;  // the union so far; empty while w or h is not above 0
    void add(float bx, float by, float bw, float bh)
    {
        if (bw <= 0 || bh <= 0)
            return;
        if (w <= 0 || h <= 0) {
            x = bx, y = by, w = bw, h = bh;
            return;
        }
        const float nx = std::min(x, bx), ny = std::min(y, by);
        w = std::max(x + w, bx + bw) - nx;
        h = std::max(y + h, by + bh) - ny;
        x = nx, y = ny;
    }
};

}  // namespace

const t_textface *textmeasure_face(const juce::String &family, int styleflags)
{
    styleflags &= juce::Font::bold | juce::Font::italic;
    std::lock_guard<std::mutex> lock(s_cache_lock);
    t_caches &c = caches();
    // Fonts come in runs of one family (a patcher's boxes, the contexts'
    // default font): the last face answers those without a look-up.
    if (c.lastface && c.laststyle == styleflags && c.lastfamily == family)
        return c.lastface;
    const std::string key = std::to_string(styleflags) + "\n" + family.toStdString();
    auto &faces = c.faces;
    auto it = faces.find(key);
    const t_textface *face = nullptr;
    if (it != faces.end()) {
        face = &it->second.face;
    } else {
        t_facecache &f = faces[key];
        try {
            f.face.typeface = juce::Font(family, 1.0f, styleflags).getTypefacePtr();
        } catch (...) {
            f.face.typeface = nullptr;
        }
        f.face.ratio = height_ratio(f.face.typeface);
        face = &f.face;
    }
    c.lastfamily = family;
    c.laststyle = styleflags;
    c.lastface = face;
    return face;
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
    std::lock_guard<std::mutex> lock(s_cache_lock);
    t_facecache &f = textmeasure_face_of(face);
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

void textmeasure_edges(const juce::Font &font, const t_textface *face, const juce::String &text, float *edges)
{
    if (!face)
        return;
    std::lock_guard<std::mutex> lock(s_cache_lock);
    t_facecache &f = textmeasure_face_of(face);
    const float scale = font.getHeight() * font.getHorizontalScale(), kerning = font.getExtraKerningFactor();
    float run = 0;  // the typeface's running place at height 1
    size_t i = 0;
    for (auto t = text.getCharPointer(); !t.isEmpty(); ++i) {
        const juce::juce_wchar c = t.getAndAdvance();
        run += spacing(f, c, *t);
        edges[i] = kerning != 0.0f ? (run + float(i + 1) * kerning) * scale : run * scale;
    }
}

void textmeasure_forget_spacings()
{
    std::lock_guard<std::mutex> lock(s_cache_lock);
    if (!s_caches)
        return;
    for (auto &entry : s_caches->faces)
        entry.second.spacing.clear();
    s_caches->placed = t_placed{};
}

void textmeasure_wrapped(const juce::Font &font, const t_textface *face, const char *utf8, double wrapwidth,
                         t_textmeasure *out, bool size)
{
    *out = t_textmeasure{};
    out->samefrom = -std::numeric_limits<double>::infinity();
    out->sameto = std::numeric_limits<double>::infinity();
    if (!face || !face->typeface || !utf8 || !*utf8)
        return;
    std::lock_guard<std::mutex> lock(s_cache_lock);
    const t_placed &p = place(font, textmeasure_face_of(face), utf8, textmeasure_length(utf8));
    const size_t n = p.size();
    const float ascent = font.getHeight() * face->typeface->getAscent();
    const float baseline = float(std::floor(double(ascent) + 0.5));
    const float lineheight = font.getHeight();
    t_linecut cut{float(wrapwidth), out->samefrom, out->sameto};
    t_bounds box;
    float y = baseline, lasty = 0;
    for (size_t start = 0; start < n;) {
        const size_t end = line_end(p, start, cut);
        // The line moves from where the glyphs were placed to its place.
        const float dx = 0.0f + 0.0f - p.left[start], dy = y - baseline;
        const bool moved = dx != 0.0f || dy != 0.0f;
        const float liney = moved ? baseline + dy : baseline;
        for (size_t g = start; size && g < end; ++g)
            if (p.kind[g] == GLYPH_PLAIN)
                box.add(moved ? p.left[g] + dx : p.left[g], liney - ascent, p.width[g], lineheight);
        if (out->lines == 0 || liney != lasty)
            out->lines++;
        lasty = liney;
        start = end;
        y += lineheight + 0.0f;
    }
    out->width = box.w > 0 && box.h > 0 ? box.w : 0;
    out->height = box.w > 0 && box.h > 0 ? box.h : 0;
    // The bounds are kept inside by a margin; the width measured is always in.
    out->samefrom = std::min(cut.lo, double(cut.maxwidth));
    out->sameto = std::max(cut.hi, double(cut.maxwidth));
}
