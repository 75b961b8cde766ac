/*
 * jfont.cpp - fonts, text measuring and text layout of the drawing layer.
 *
 * A t_jfont is a reference count and a toolkit font. Sizes given to the
 * interface are character heights: the toolkit font's full height is size x
 * global font scale x the typeface's ratio of full height to character
 * height, limited by the toolkit to 0.1..10000. A t_jtextlayout owns one
 * glyph arrangement laid out by jtextlayout_set. Measuring does not lay
 * the text out: it replays the arrangement's rules on cached glyph places
 * (textmeasure.cpp), to the bit, so box text sizing and drawing agree on
 * every pixel. A font keeps its face (typeface and height ratio), looked up
 * once per family and style. Texts past TEXTMEASURE_LIMIT bytes are
 * measured and laid out by their start.
 *
 * Invariant: a font's count is at least 1 while anyone holds it; a layout
 * never holds the font it was set with (glyphs keep their own copy).
 * Threads: main thread only; the global font scale is atomic all the same.
 */
#include "kro/jgraphics.h"

#include "kro/attrargs.h"
#include "kro/commonsyms.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"

#include <juce_graphics/juce_graphics.h>

#include "graphics/jfont_internal.h"
#include "graphics/textmeasure.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <set>

// A reference-counted toolkit font.
struct _jfont {
    std::atomic<kro_int> refcount{1}; /* holders; freed at 0 */
    juce::Font font;                  /* the toolkit font (copy, owned) */
    const t_textface *face = nullptr; /* its family and style's face; not owned, lives forever */
};

// A laid-out block of text and the colour it is drawn in.
struct _jtextlayout {
    juce::GlyphArrangement glyphs;     /* glyphs in user coordinates, owned */
    t_jrgba textcolor{0, 0, 0, 1};     /* drawing colour, opaque black at first */
};

namespace {

std::atomic<double> s_fontscale{1.0}; /* global font scale, 1.0 at start */

// The face of a toolkit font's family and style.
const t_textface *face_of(const juce::Font &font) { return textmeasure_face(font.getTypefaceName(), font.getStyleFlags()); }

// Sets the character height: full height = size x scale x the face's ratio.
void set_char_height(juce::Font &font, const t_textface *face, double size)
{
    font.setHeight(float(size * s_fontscale.load() * face->ratio));
}

int style_flags(kro_int slant, kro_int weight)
{
    return (slant ? juce::Font::italic : 0) | (weight ? juce::Font::bold : 0);
}

// The justification that placing glyphs uses: one horizontal choice (right,
// else centred, else spread, else left) and one vertical (top, else bottom,
// else centred).
juce::Justification placement(kro_int just)
{
    using J = juce::Justification;
    const int h = (just & J::right)                   ? J::right
                  : (just & J::horizontallyCentred)   ? J::horizontallyCentred
                  : (just & J::horizontallyJustified) ? J::horizontallyJustified
                                                      : J::left;
    const int v = (just & J::top) ? J::top : (just & J::bottom) ? J::bottom : J::verticallyCentred;
    return J(h | v);
}

// The horizontal alignment of wrapped lines: right, else centred, else left.
juce::Justification line_alignment(kro_int just)
{
    using J = juce::Justification;
    return J((just & J::right) ? J::right : (just & J::horizontallyCentred) ? J::horizontallyCentred : J::left);
}

double round_half_up(double v) { return std::floor(v + 0.5); }

// True when name ends, ignoring case, with one of the style endings and the
// family before it is installed as itself or as "<family> plain".
bool is_style_variant(const juce::String &name, const juce::StringArray &names)
{
    static const char *const endings[] = {" bold", " italic", " bold italic", " bolditalic",
                                          " oblque", " bold oblique", " boldoblique"};
    for (const char *ending : endings) {
        if (!name.endsWithIgnoreCase(ending))
            continue;
        const juce::String family = name.dropLastCharacters(int(std::strlen(ending))).trimEnd();
        if (names.contains(family) || names.contains(family + " plain", true))
            return true;
    }
    return false;
}

}  // namespace

// ==== Fonts =================================================================

t_jfont *jfont_create_from_juce_font(const juce::Font *font)
{
    try {
        t_jfont *x = new _jfont;
        if (font)
            x->font = *font;
        x->face = face_of(x->font);
        return x;
    } catch (...) {
        return nullptr;
    }
}

const juce::Font *jfont_get_juce_font(t_jfont *font) { return font ? &font->font : nullptr; }

t_jfont *jfont_create(const char *family, kro_int slant, kro_int weight, double size)
{
    try {
        const juce::String name = juce::String::fromUTF8(family ? family : "");
        const int style = style_flags(slant, weight);
        t_jfont *x = new _jfont;
        x->font = juce::Font(name, 1.0f, style);
        x->face = textmeasure_face(name, style);
        set_char_height(x->font, x->face, size);
        return x;
    } catch (...) {
        return nullptr;
    }
}

t_jfont *jfont_reference(t_jfont *font)
{
    if (font)
        font->refcount.fetch_add(1);
    return font;
}

kro_int jfont_destroy(t_jfont *font)
{
    if (!font)
        return 0;
    const kro_int left = font->refcount.fetch_sub(1) - 1;
    if (left <= 0)
        delete font;
    return left;
}

void jfont_set_font_size(t_jfont *font, double size)
{
    if (font)
        set_char_height(font->font, font->face, size);
}

void jfont_set_underline(t_jfont *font, char underline)
{
    if (font)
        font->font.setUnderline(underline != 0);
}

double jfont_get_heighttocharheightratio(t_jfont *font) { return font ? font->face->ratio : 1.0; }

void jfont_extents(t_jfont *font, t_jgraphics_font_extents *extents)
{
    if (!font || !extents)
        return;
    *extents = {font->font.getAscent(), font->font.getDescent(), font->font.getHeight(), 0, 0};
}

void jfont_text_measure(t_jfont *font, const char *utf8, double *width, double *height)
{
    if (!font)
        return;
    if (height)
        *height = font->font.getHeight();
    if (width && utf8)
        *width = textmeasure_width(font->font, font->face, utf8);
}

void jfont_text_measure_wrapped_range(t_jfont *font, const char *utf8, double wrapwidth, t_textmeasure *out, bool size)
{
    if (!font) {
        textmeasure_wrapped(juce::Font(), nullptr, nullptr, wrapwidth, out, size);
        return;
    }
    textmeasure_wrapped(font->font, font->face, utf8, wrapwidth, out, size);
}

void jfont_text_measure_wrapped(t_jfont *font, const char *utf8, double wrapwidth, kro_int includewhitespace,
                                double *width, double *height, kro_int *numlines)
{
    (void)includewhitespace;  // the spaces where lines break never widen the text
    t_textmeasure m;
    jfont_text_measure_wrapped_range(font, utf8, wrapwidth, &m);
    if (width)
        *width = m.width;
    if (height)
        *height = m.height;
    if (numlines)
        *numlines = kro_int(m.lines);
}

kro_int jfont_getfontlist(kro_int *count, t_symbol ***list)
{
    if (!count || !list)
        return -1;
    *count = 0;
    *list = nullptr;
    try {
        juce::StringArray names = juce::Font::findAllTypefaceNames();
        for (int i = names.size() - 1; i >= 0; --i)
            if (is_style_variant(names[i], names))
                names.remove(i);
        if (names.isEmpty())
            return 0;
        auto **block = static_cast<t_symbol **>(sysmem_newptr(kro_int(names.size() * sizeof(t_symbol *))));
        if (!block)
            return 0;
        for (int i = 0; i < names.size(); ++i)
            block[i] = gensym(names[i].toRawUTF8());
        *count = names.size();
        *list = block;
    } catch (...) {
    }
    return 0;
}

// ==== Box fonts =============================================================

void jbox_fontface_to_weight_slant(t_object *box, kro_int *weight, kro_int *slant)
{
    const kro_int face = box ? object_attr_getlong(box, _common_symbols->s_fontface) : 0;
    if (weight)
        *weight = (face == 1 || face == 3) ? 1 : 0;
    if (slant)
        *slant = (face == 2 || face == 3) ? 1 : 0;
}

kro_int jbox_get_font_weight(t_object *box)
{
    kro_int weight = 0;
    jbox_fontface_to_weight_slant(box, &weight, nullptr);
    return weight;
}

kro_int jbox_get_font_slant(t_object *box)
{
    kro_int slant = 0;
    jbox_fontface_to_weight_slant(box, nullptr, &slant);
    return slant;
}

t_jfont *jbox_createfont(t_object *box)
{
    if (!box)
        return nullptr;
    kro_int weight = 0, slant = 0;
    jbox_fontface_to_weight_slant(box, &weight, &slant);
    t_symbol *name = object_attr_getsym(box, _common_symbols->s_fontname);
    return jfont_create(name ? name->s_name : "", slant, weight, object_attr_getfloat(box, _common_symbols->s_fontsize));
}

double jgraphics_getfontscale(void) { return s_fontscale.load(); }

void jgraphics_setfontscale(double scale) { s_fontscale.store(scale); }

// ==== Text layout ===========================================================

t_jtextlayout *jtextlayout_create(void)
{
    try {
        return new _jtextlayout;
    } catch (...) {
        return nullptr;
    }
}

// The arrangement is the same kind whatever the context and background: on
// this platform the toolkit's own text engine draws onto any background.
t_jtextlayout *jtextlayout_withbgcolor(t_jgraphics *g, const t_jrgba *bgcolor) { return jtextlayout_create(); }

void jtextlayout_destroy(t_jtextlayout *layout) { delete layout; }

void jtextlayout_set(t_jtextlayout *layout, const char *utf8, t_jfont *font, double x, double y, double width,
                     double height, kro_int justification, kro_int flags)
{
    if (!layout)
        return;
    try {
        layout->glyphs.clear();
        if (!utf8 || !font)
            return;
        const juce::Font &f = font->font;
        const juce::String text = juce::String::fromUTF8(utf8, int(textmeasure_length(utf8)));
        const kro_int just = justification & 127;
        const bool place = (just & (16 | 32 | 64)) != 0;
        const float rx = float(round_half_up(x)), ry = float(round_half_up(y));
        const float baseline = float(round_half_up(place ? 0.0 : y + f.getAscent()));
        if (flags & JGRAPHICS_TEXTLAYOUT_NOWRAP) {
            layout->glyphs.addCurtailedLineOfText(f, text, rx, baseline, float(width), (flags & 2) != 0);
            if (just > 1)
                layout->glyphs.justifyGlyphs(0, layout->glyphs.getNumGlyphs(), rx, ry, float(width), float(height), placement(just));
        } else {
            layout->glyphs.addJustifiedText(f, text, rx, baseline, float(width), line_alignment(just));
            if (place)
                layout->glyphs.justifyGlyphs(0, layout->glyphs.getNumGlyphs(), rx, ry, float(width), float(height), placement(just));
        }
    } catch (...) {
        layout->glyphs.clear();
    }
}

void jtextlayout_settextcolor(t_jtextlayout *layout, const t_jrgba *color)
{
    if (layout && color)
        layout->textcolor = *color;
}

void jtextlayout_measure(t_jtextlayout *layout, kro_int start, kro_int count, kro_int includewhitespace,
                         double *width, double *height, kro_int *numlines)
{
    juce::Rectangle<float> box;
    std::set<float> baselines;
    if (layout) {
        // The box of the visible glyphs: spaces where wrapped lines break do
        // not widen the text.
        box = layout->glyphs.getBoundingBox(0, -1, false);
        for (int i = 0; i < layout->glyphs.getNumGlyphs(); ++i)
            baselines.insert(layout->glyphs.getGlyph(i).getBaselineY());
    }
    if (width)
        *width = box.getWidth();
    if (height)
        *height = box.getHeight();
    if (numlines)
        *numlines = kro_int(baselines.size());
}

kro_int jtextlayout_getnumchars(t_jtextlayout *layout) { return layout ? layout->glyphs.getNumGlyphs() : 0; }

kro_int jtextlayout_getcharbox(t_jtextlayout *layout, kro_int index, t_rect *rect)
{
    if (!layout || !rect || index < 0 || index >= layout->glyphs.getNumGlyphs())
        return -1;
    const juce::Rectangle<float> b = layout->glyphs.getGlyph(index).getBounds();
    *rect = {b.getX(), b.getY(), b.getWidth(), b.getHeight()};
    return 0;
}

kro_int jtextlayout_getchar(t_jtextlayout *layout, kro_int index, kro_int *ch)
{
    if (!layout || !ch || index < 0 || index >= layout->glyphs.getNumGlyphs())
        return -1;
    *ch = kro_int(layout->glyphs.getGlyph(index).getCharacter());
    return 0;
}
