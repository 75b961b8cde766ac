/*
 * jfont.cpp - fonts of the drawing layer: making and measuring them, the
 * fonts of boxes, the global font scale, the toolkit's default and fallback
 * families, the list of installed families and the native-text switches.
 *
 * A t_jfont is a reference count and a toolkit font. Sizes given to the
 * interface are character heights: the toolkit font's full height is size x
 * global font scale x the typeface's ratio of full height to character
 * height, limited by the toolkit to 0.1..10000. A family name that is not
 * installed is resolved through fontconfig first (fontfamily.cpp), so
 * "Arial" measures as the installed "Liberation Sans". Measuring does not lay
 * the text out: it replays the arrangement's rules on cached glyph places
 * (textmeasure.cpp), to the bit, so box text sizing and drawing agree on
 * every pixel; with native text rendering on, text is measured as the native
 * arrangement lays it out. A font keeps its face (typeface and height
 * ratio), looked up once per family and style. Texts past TEXTMEASURE_LIMIT
 * bytes are measured by their start.
 *
 * Invariant: a font's count is at least 1 while anyone holds it.
 * Threads: main thread only; the global font scale is atomic all the same.
 */
#include "kro/jgraphics.h"
#include "graphics/drawlimits.h"

#include "kro/attrargs.h"
#include "kro/commonsyms.h"
#include "kro/fontinfo.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"

#include "graphics/desktopswitches.h"
#include "graphics/fontfamily.h"
#include "graphics/jfont_internal.h"
#include "graphics/jgraphics_internal.h"
#include "graphics/nativeglypharrangement.h"
#include "graphics/systemfonts.h"
#include "graphics/textbackend.h"
#include "graphics/textmeasure.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::atomic<double> s_fontscale{1.0}; /* global font scale, 1.0 at start */
juce::String s_default_requested;    /* the default family the preferences name, or empty; main thread */
juce::String s_default_family;       /* it as an installed family, once resolved; main thread */
bool s_default_pending = false;      /* named, not resolved yet; main thread */
char s_platform_family[128] = "";     /* the default family as recorded; main thread */
bool s_platform_pending = false;      /* recorded, not looked up yet; main thread */
juce::String s_platform_requested;   /* the default family named when it was recorded, or empty; main thread */

// The preferences' default family as an installed family, or empty. Resolved
// when first read: the preferences name it at start-up, and a run that draws
// no text needs no font look-up.
const juce::String &default_family()
{
    if (s_default_pending) {
        s_default_pending = false;
        s_default_family = fontfamily_resolve(s_default_requested);
    }
    return s_default_family;
}

// Sets the character height: full height = size x scale x the face's ratio,
// the size held to what the drawing layer draws.
void set_char_height(juce::Font &font, const t_textface *face, double size)
{
    font.setHeight(float(drawlimits_fontsize(size) * s_fontscale.load() * face->ratio));
}

int style_flags(kro_int slant, kro_int weight)
{
    return (slant ? juce::Font::italic : 0) | (weight ? juce::Font::bold : 0);
}

// The family a font of the name is made with: the default family for the
// toolkit's default names, else the installed family that stands for it.
juce::String family_for(const char *family)
{
    const juce::String name = juce::String::fromUTF8(family ? family : "");
    if (name.isEmpty() || name == juce::Font::getDefaultSansSerifFontName())
        return default_family().isNotEmpty() ? default_family() : juce::Font::getDefaultSansSerifFontName();
    return fontfamily_resolve(name);
}

// The names last asked for with the families they stand for: the boxes of
// a patcher mostly share one font, and each of them makes it often (to
// measure its text, to draw it), so the family is resolved once for a run
// of them. Forgotten when the default or fallback family changes.
struct MadeFont {
    std::string family;  // the name asked for
    juce::String name;   // the family it stands for (family_for)
    bool used = false;   // the slot holds a name
};
constexpr size_t kMadeFonts = 4;
std::mutex s_made_lock;        // guards the two below
MadeFont s_made[kMadeFonts];   // slots
size_t s_made_next = 0;        // the slot the next new name takes

// Forgets the names resolved so far.
void forget_made_fonts()
{
    std::lock_guard<std::mutex> hold(s_made_lock);
    for (MadeFont &m : s_made)
        m = MadeFont();
}

// The toolkit's default sans-serif family as an installed family name.
juce::String toolkit_default_family()
{
    const juce::Typeface::Ptr typeface = juce::Font().getTypefacePtr();
    return typeface ? typeface->getName() : juce::String();
}

// Copies text into buf: at most len - 1 bytes, never part of a character,
// and a terminating zero. Nothing for a null buf or a len below 1.
void copy_bounded(const char *text, char *buf, kro_int len)
{
    if (!buf || len < 1)
        return;
    size_t n = std::strlen(text);
    if (n > size_t(len - 1)) {
        n = size_t(len - 1);
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;  // the cut falls inside a character: leave all of it out
    }
    std::memcpy(buf, text, n);
    buf[n] = 0;
}

// Wrapped text measured as the native arrangement lays it out (at 0 0, left
// justified): the box of its lines. The range of widths is the width itself.
void native_wrapped(const t_jfont *font, const char *utf8, double wrapwidth, t_textmeasure *out, bool size)
{
    NativeGlyphArrangement lines(false);
    const juce::Font &f = font->font;
    const juce::String text = juce::String::fromUTF8(utf8, int(textmeasure_length(utf8)));
    lines.addJustifiedText(f, text, 0, float(std::floor(f.getAscent() + 0.5)), float(wrapwidth),
                           juce::Justification::left);
    out->samefrom = out->sameto = wrapwidth;
    if (lines.getNumGlyphs() == 0)
        return;
    out->lines = lines.getNumLinesWithDifferentBaselines();
    if (size) {
        float l, t, r, b;
        lines.getBoundingBox(l, t, r, b);
        out->width = r - l;
        out->height = b - t;
    }
}

}  // namespace

// ==== Fonts =================================================================

t_jfont *jfont_create_from_juce_font(const juce::Font *font)
{
    try {
        t_jfont *x = new _jfont{{1}, font ? *font : juce::Font(), nullptr};
        x->face = textmeasure_face(x->font.getTypefaceName(), x->font.getStyleFlags());
        return x;
    } catch (...) {
        return nullptr;
    }
}

const juce::Font *jfont_get_juce_font(t_jfont *font) { return font ? &font->font : nullptr; }

t_jfont *jfont_copy(const t_jfont *font)
{
    if (!font)
        return nullptr;
    try {
        t_jfont *x = new _jfont;
        x->font = font->font;
        x->face = font->face;
        return x;
    } catch (...) {
        return nullptr;
    }
}

// The family a font of the name is made with, resolved once for a run of
// fonts of one name.
static juce::String made_family_for(const char *family)
{
    std::lock_guard<std::mutex> hold(s_made_lock);
    for (const MadeFont &m : s_made)
        if (m.used && m.family == family)
            return m.name;
    MadeFont made{family, family_for(family), true};
    s_made[s_made_next] = std::move(made);
    const juce::String name = s_made[s_made_next].name;
    s_made_next = (s_made_next + 1) % kMadeFonts;
    return name;
}

t_jfont *jfont_create(const char *family, kro_int slant, kro_int weight, double size)
{
    try {
        const juce::String name = made_family_for(family ? family : "");
        const int style = style_flags(slant, weight);
        t_jfont *x = new _jfont{{1}, juce::Font(name, 1.0f, style), textmeasure_face(name, style)};
        set_char_height(x->font, x->face, size);
        return x;
    } catch (...) {
        return nullptr;
    }
}

t_jfont *jfont_create_from_krofont(int16_t fontnumber, int16_t size)
{
    t_symbol *name = fontinfo_getname(fontnumber);
    return jfont_create(name && *name->s_name ? name->s_name : "Courier", 0, 0, size);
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
    if (!width || !utf8)
        return;
    if (DesktopSwitches::getNativeTextRendering())
        *width = juce_getStringWidth(font->font, juce::String::fromUTF8(utf8, int(textmeasure_length(utf8))));
    else
        *width = textmeasure_width(font->font, font->face, utf8);
}

void jfont_text_measure_wrapped_range(t_jfont *font, const char *utf8, double wrapwidth, t_textmeasure *out, bool size)
{
    if (!font) {
        textmeasure_wrapped(juce::Font(), nullptr, nullptr, wrapwidth, out, size);
        return;
    }
    if (utf8 && *utf8 && DesktopSwitches::getNativeTextRendering()) {
        *out = t_textmeasure{};
        try {
            native_wrapped(font, utf8, wrapwidth, out, size);
        } catch (...) {  // no memory for the lines: nothing measured
        }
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
        juce::StringArray names = systemfonts_families();
        names.removeEmptyStrings();
        fontfamily_drop_style_variants(names);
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

// ==== Global settings =======================================================

double jgraphics_getfontscale(void) { return s_fontscale.load(); }

void jgraphics_setfontscale(double scale) { s_fontscale.store(scale); }

void jfont_set_juce_default_fontname(const char *name)
{
    const juce::String family = juce::String::fromUTF8(name ? name : "");
    s_default_requested = family;
    s_default_family = juce::String();
    s_default_pending = family.isNotEmpty();
    forget_made_fonts();
}

void jfont_set_juce_fallback_fontname(const char *name)
{
    const juce::String family = juce::String::fromUTF8(name ? name : "");
    const juce::String resolved = family.isEmpty() ? juce::String() : fontfamily_resolve(family);
    if (resolved == juce::Font::getFallbackFontName())
        return;
    juce::Font::setFallbackFontName(resolved);
    forget_made_fonts();
    textmeasure_forget_spacings();  // characters taken from the fallback may now measure differently
}

void jfont_copy_juce_default_fontname(char *buf, kro_int len)
{
    const juce::String family = default_family().isNotEmpty() ? default_family() : toolkit_default_family();
    copy_bounded(family.toRawUTF8(), buf, len);
}

void jfont_copy_juce_fallback_fontname(char *buf, kro_int len)
{
    copy_bounded(juce::Font::getFallbackFontName().toRawUTF8(), buf, len);
}

// Recording keeps the default family named at that moment (the toolkit's
// own when none is named); it is looked up when the name is first read, so a
// run that never shows it looks up no font.
void jfont_copy_juce_platform_fontname(char *buf, kro_int len)
{
    if (!buf) {
        s_platform_pending = true;  // the default family now, resolved when read
        s_platform_requested = s_default_requested;
        return;
    }
    if (s_platform_pending) {
        s_platform_pending = false;
        const juce::String family = s_platform_requested.isEmpty() ? toolkit_default_family()
                                                                   : fontfamily_resolve(s_platform_requested);
        copy_bounded(family.toRawUTF8(), s_platform_family, kro_int(sizeof s_platform_family));
    }
    copy_bounded(s_platform_family, buf, len);
}

kro_int jgraphics_getnativetextrendering(void) { return DesktopSwitches::getNativeTextRendering() ? 1 : 0; }

void jgraphics_setnativetextrendering(kro_int on) { DesktopSwitches::setNativeTextRendering(on != 0); }

kro_int jgraphics_getnativetextrenderingtotransparentimages(void)
{
    return DesktopSwitches::getEnableNativeTextRenderingToTransparentImages() ? 1 : 0;
}

void jgraphics_setnativetextrenderingtotransparentimages(kro_int on)
{
    DesktopSwitches::setEnableNativeTextRenderingToTransparentImages(on != 0);
}

float jgraphics_getmaxcharheightforsubpixelantialiasing(void)
{
    return DesktopSwitches::getMaximumCharacterHeightForSubpixelAntialiasing();
}

void jgraphics_setmaxcharheightforsubpixelantialiasing(float height)
{
    DesktopSwitches::setMaximumCharacterHeightForSubpixelAntialiasing(height);
}

// The toolkit draws antialiased text onto any background.
kro_int jgraphics_system_canantialiastexttotransparentbg(void) { return 1; }

kro_int jgraphics_fontname_hasglyph(const char *family)
{
    if (kro_int native = jgraphics_getnativetextrendering())
        return native;
    return family && std::strcmp(family, "Arial") == 0 ? 1 : 0;
}
