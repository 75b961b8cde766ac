// fontfiletypeface.cpp - a typeface over one face of one font file, read with
// FreeType (see fontfiletypeface.h).
//
// Invariant: every figure is computed as the toolkit's FreeType typeface
// computes it, in the same float arithmetic: a change here changes pixels.
#include "graphics/posix/fontfiletypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// The FreeType library of the process. Faces keep it alive, so it goes after
// the last of them.
struct Library {
    FT_Library ft = nullptr;  // null when FreeType could not start
    std::mutex lock;          // guards opening and closing faces

    Library()
    {
        if (FT_Init_FreeType(&ft) != 0)
            ft = nullptr;
    }
    ~Library()
    {
        if (ft)
            FT_Done_FreeType(ft);
    }
};

// The library, made on first use.
std::shared_ptr<Library> library()
{
    static const std::shared_ptr<Library> s_library = std::make_shared<Library>();
    return s_library;
}

// Opens the face index of file; null when FreeType cannot.
FT_Face open(Library &lib, const std::string &file, int index)
{
    if (!lib.ft)
        return nullptr;
    std::lock_guard<std::mutex> hold(lib.lock);
    FT_Face ft = nullptr;
    return FT_New_Face(lib.ft, file.c_str(), FT_Long(index), &ft) == 0 ? ft : nullptr;
}

void close(Library &lib, FT_Face ft)
{
    std::lock_guard<std::mutex> hold(lib.lock);
    FT_Done_Face(ft);
}

// The full height of a face in font units: the unit of every figure.
float full_height(FT_Face ft) { return float(ft->ascender - ft->descender); }

}  // namespace

struct FontFileTypeface::Face {
    std::shared_ptr<Library> library;  // held while the face is open
    FT_Face ft = nullptr;              // the open face; owned
    std::mutex lock;                   // one glyph loads at a time
    // Glyphs that may start a kerning pair (kerning_lefts), read on the
    // first kerned glyph; lefts_known false until then.
    bool lefts_known = false, lefts_read = false;
    std::vector<bool> lefts;

    Face(std::shared_ptr<Library> lib, FT_Face face) : library(std::move(lib)), ft(face)
    {
        // Characters are looked up by Unicode, else through the face's first map.
        if (FT_Select_Charmap(ft, FT_ENCODING_UNICODE) != 0 && ft->num_charmaps > 0)
            FT_Set_Charmap(ft, ft->charmaps[0]);
    }
    ~Face() { close(*library, ft); }
};

namespace {

// The outline of the glyph loaded in ft as a path, each point multiplied by
// scale (y flipped). False for a cubic segment that does not close properly.
bool outline_path(const FT_Outline &outline, float scale, juce::Path &path)
{
    const float sx = scale, sy = -scale;
    const FT_Vector *points = outline.points;
    const char *tags = outline.tags;
    for (int c = 0; c < outline.n_contours; ++c) {
        const int first = c == 0 ? 0 : outline.contours[c - 1] + 1;
        const int last = outline.contours[c];
        for (int p = first; p <= last; ++p) {
            const float x = sx * float(points[p].x), y = sy * float(points[p].y);
            if (p == first) {
                // A contour that starts off the curve starts at the last
                // point, or half-way to it when that is off the curve too.
                if (FT_CURVE_TAG(tags[p]) == FT_CURVE_TAG_CONIC) {
                    float x2 = sx * float(points[last].x), y2 = sy * float(points[last].y);
                    if (FT_CURVE_TAG(tags[last]) != FT_CURVE_TAG_ON) {
                        x2 = (x + x2) * 0.5f;
                        y2 = (y + y2) * 0.5f;
                    }
                    path.startNewSubPath(x2, y2);
                } else {
                    path.startNewSubPath(x, y);
                }
            }
            if (FT_CURVE_TAG(tags[p]) == FT_CURVE_TAG_ON) {
                if (p != first)
                    path.lineTo(x, y);
            } else if (FT_CURVE_TAG(tags[p]) == FT_CURVE_TAG_CONIC) {
                // Two conic controls in a row meet half-way between them.
                const int next = p == last ? first : p + 1;
                float x2 = sx * float(points[next].x), y2 = sy * float(points[next].y);
                if (FT_CURVE_TAG(tags[next]) == FT_CURVE_TAG_CONIC) {
                    x2 = (x + x2) * 0.5f;
                    y2 = (y + y2) * 0.5f;
                } else {
                    ++p;
                }
                path.quadraticTo(x, y, x2, y2);
            } else if (FT_CURVE_TAG(tags[p]) == FT_CURVE_TAG_CUBIC) {
                const int next1 = p + 1, next2 = p == last - 1 ? first : p + 2;
                if (p >= last || FT_CURVE_TAG(tags[next1]) != FT_CURVE_TAG_CUBIC ||
                    FT_CURVE_TAG(tags[next2]) != FT_CURVE_TAG_ON)
                    return false;
                path.cubicTo(x, y, sx * float(points[next1].x), sy * float(points[next1].y),
                             sx * float(points[next2].x), sy * float(points[next2].y));
                p += 2;
            }
        }
        path.closeSubPath();
    }
    return true;
}

uint16_t be16(const FT_Byte *p) { return uint16_t((p[0] << 8) | p[1]); }

// Every glyph that starts a pair in a format 0 subtable of the face's "kern"
// table, framed as FreeType frames the table (at most 32 subtables, each cut
// to the table, its pair count cut to its length): FreeType's kerning for a
// glyph outside the set is 0 against every glyph. False when the face has no
// such table to read (the set is then unknown).
bool kerning_lefts(FT_Face ft, std::vector<bool> &lefts)
{
    FT_ULong size = 0;
    if (FT_Load_Sfnt_Table(ft, TTAG_kern, 0, nullptr, &size) != 0 || size < 4)
        return false;
    std::vector<FT_Byte> table(size);
    if (FT_Load_Sfnt_Table(ft, TTAG_kern, 0, table.data(), &size) != 0)
        return false;
    const FT_Byte *p = table.data(), *limit = p + size;
    unsigned tables = be16(p + 2);
    p += 4;
    for (unsigned n = 0; n < tables && n < 32; ++n) {
        if (p + 6 > limit)
            break;
        const unsigned length = be16(p + 2), coverage = be16(p + 4);
        if (length <= 6 + 8)
            break;
        const FT_Byte *next = p + length > limit ? limit : p + length;
        if ((coverage >> 8) == 0 && p + 14 <= next) {
            const FT_Byte *pair = p + 14;
            unsigned pairs = be16(p + 6);
            if (size_t(next - pair) < 6 * size_t(pairs))
                pairs = unsigned((next - pair) / 6);
            for (unsigned k = 0; k < pairs; ++k, pair += 6) {
                const unsigned left = be16(pair);
                if (left >= lefts.size())
                    lefts.resize(left + 1, false);
                lefts[left] = true;
            }
        }
        p = next;
    }
    return true;
}

}  // namespace

FontFileTypeface::FontFileTypeface(const std::string &file, int index, const juce::String &family,
                                   const juce::String &style)
{
    std::shared_ptr<Library> lib = library();
    if (FT_Face ft = open(*lib, file, index)) {
        face = std::make_unique<Face>(std::move(lib), ft);
        setCharacteristics(family, style, float(ft->ascender) / full_height(ft), L' ');
    }
}

FontFileTypeface::~FontFileTypeface() = default;

bool FontFileTypeface::isFixedWidth(const std::string &file, int index)
{
    std::shared_ptr<Library> lib = library();
    FT_Face ft = open(*lib, file, index);
    if (!ft)
        return false;
    const bool fixed = (ft->face_flags & FT_FACE_FLAG_FIXED_WIDTH) != 0;
    close(*lib, ft);
    return fixed;
}

bool FontFileTypeface::loadGlyphIfPossible(juce::juce_wchar character)
{
    if (!face)
        return false;
    std::lock_guard<std::mutex> hold(face->lock);
    FT_Face ft = face->ft;
    // A character the face lacks gets its glyph 0 (the missing-glyph shape).
    const FT_UInt glyph = FT_Get_Char_Index(ft, FT_ULong(character));
    const FT_Int32 load = FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING;
    if (FT_Load_Glyph(ft, glyph, load) != 0 || ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    const float scale = 1.0f / full_height(ft);
    juce::Path shape;
    if (!outline_path(ft->glyph->outline, scale, shape))
        return false;
    addGlyph(character, shape, float(ft->glyph->metrics.horiAdvance) * scale);
    if ((ft->face_flags & FT_FACE_FLAG_KERNING) != 0 && !face->lefts_known) {
        face->lefts_read = kerning_lefts(ft, face->lefts);
        face->lefts_known = true;
    }
    const bool may_start_pair = !face->lefts_read || (glyph < face->lefts.size() && face->lefts[glyph]);
    if ((ft->face_flags & FT_FACE_FLAG_KERNING) != 0 && may_start_pair) {
        // Every pair that starts with this character, against every
        // character of the face.
        const float height = full_height(ft);
        FT_UInt right = 0;
        for (FT_ULong code = FT_Get_First_Char(ft, &right); right != 0; code = FT_Get_Next_Char(ft, code, &right)) {
            FT_Vector kerning;
            if (FT_Get_Kerning(ft, glyph, right, FT_KERNING_UNSCALED, &kerning) == 0 && kerning.x != 0)
                addKerningPair(character, juce::juce_wchar(code), float(kerning.x) / height);
        }
    }
    return true;
}
