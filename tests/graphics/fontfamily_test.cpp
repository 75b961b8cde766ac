// fontfamily_test.cpp - family names resolved to installed families, the
// default and fallback families, the font list's style variants, the font of
// a drawing context and the font settings, headless with the setup script's
// fonts (fonts-liberation, fonts-dejavu-core).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <juce_graphics/juce_graphics.h>

#include "graphics/fontfamily.h"
#include "kro/fontinfo.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "graphics/jgraphics_internal.h"
#include "graphics/surface_probe.h"
#include "obex/fontinfo_internal.h"

namespace {

// A font that the test owns for its whole body.
struct FamilyFont {
    FamilyFont(const char *family, double size, kro_int weight = 0) : f(jfont_create(family, 0, weight, size)) {}
    ~FamilyFont() { jfont_destroy(f); }
    // The conversion lets a FamilyFont be passed straight to the jfont calls. The handle it gives
    // is valid only while the object lives.
    operator t_jfont *() const { return f; }
    const juce::Font &juce() const { return *jfont_get_juce_font(f); }
    t_jfont *f;
};

double width_of(t_jfont *font, const char *text)
{
    double w = 0;
    // The height is not wanted, so its output pointer is null.
    jfont_text_measure(font, text, &w, nullptr);
    return w;
}

TEST(FontFamily, NamesTheToolkitLacksMeasureAsTheirInstalledStandIns)
{
    struct Case {
        const char *name, *family;
    };
    // The metric aliases below hold whichever other font packages a machine has
    // (a machine with the PostScript clones maps "Helvetica" and "Courier" to
    // those), so only these names are pinned; the others must measure as the
    // family they resolve to.
    const Case cases[] = {
        {"Arial", "Liberation Sans"},
        {"Courier New", "Liberation Mono"},
        {"Times New Roman", "Liberation Serif"},
        {"Geneva", "DejaVu Sans"},
        {"Liberation Serif", "Liberation Serif"},
        {"Helvetica", nullptr},
        {"Courier", nullptr},
    };
    for (const Case &c : cases) {
        const juce::String family = fontfamily_resolve(c.name);
        if (c.family) {
            EXPECT_EQ(family, c.family) << c.name;
        }
        EXPECT_TRUE(fontfamily_is_listed(family)) << c.name;
        // One font is made from the requested name and one from the resolved family. Both should
        // end at the same typeface, so the ratio and width are compared exactly, without a
        // tolerance.
        FamilyFont asked(c.name, 12), real(family.toRawUTF8(), 12);
        EXPECT_EQ(jfont_get_heighttocharheightratio(asked), jfont_get_heighttocharheightratio(real)) << c.name;
        EXPECT_EQ(width_of(asked, "Hello, world"), width_of(real, "Hello, world")) << c.name;
    }
    // Two names must pass through unchanged: the empty one, and the toolkit's own name for its
    // default sans serif font.
    EXPECT_EQ(fontfamily_resolve(""), "");
    EXPECT_EQ(fontfamily_resolve(juce::Font::getDefaultSansSerifFontName()), juce::Font::getDefaultSansSerifFontName());
}

TEST(FontFamily, ArialTwelveHasTheRealRatioAndItsExtentsAddUp)
{
    FamilyFont arial("Arial", 12);
    const double ratio = jfont_get_heighttocharheightratio(arial);
    EXPECT_GT(ratio, 1.05);
    t_jgraphics_font_extents e;
    jfont_extents(arial, &e);
    // The toolkit keeps font heights in single precision, hence the small tolerance. The full
    // height is the size times the ratio: a ratio of 1.15, say, would make a 12 point font 13.8
    // high.
    EXPECT_NEAR(e.ascent + e.descent, e.height, 1e-4);
    EXPECT_NEAR(e.height, 12 * ratio, 1e-4);
    EXPECT_LT(e.ascent, e.height);  // a typeface with metrics: not all ascent
}

TEST(FontFamily, AnUnknownFamilyIsARealTypeface)
{
    FamilyFont odd("No Such Family Anywhere", 12);
    // Falling back must end at a family that is really installed, not at the requested name
    // carried along unchanged.
    EXPECT_TRUE(fontfamily_is_listed(odd.juce().getTypefaceName()));
    EXPECT_TRUE(odd.juce().getTypefacePtr()->getName().isNotEmpty());
    EXPECT_GT(jfont_get_heighttocharheightratio(odd), 1.0);
}

TEST(FontFamily, StyleVariantsGoOnlyWhenTheirFamilyIsListed)
{
    juce::StringArray names{"X",          "X Bold",        "Y Narrow",  "Y Bold", "Z Plain",
                            "Z bold italic", "W Italic",   "W",         "V BoldOblique"};
    fontfamily_drop_style_variants(names);
    // "X Bold" goes because "X" is listed, and "W Italic" goes although "W" comes after it, so
    // order does not matter. "Y Bold" and "V BoldOblique" stay for want of a plain entry, and "Y
    // Narrow" is no style variant. "Z bold italic" goes with just "Z Plain" beside it, which also
    // shows that lower case styles count.
    EXPECT_EQ(names.joinIntoString("|"), "X|Y Narrow|Y Bold|Z Plain|W|V BoldOblique");

    kro_int count = 0;
    t_symbol **list = nullptr;
    ASSERT_EQ(jfont_getfontlist(&count, &list), 0);
    bool sans = false;
    for (kro_int i = 0; i < count; ++i)
        sans = sans || std::strcmp(list[i]->s_name, "Liberation Sans") == 0;
    // The caller frees the array but not the symbols in it, which are interned and shared.
    sysmem_freeptr(list);
    EXPECT_TRUE(sans);
}

TEST(FontFamily, ScaleTwoDoublesNewFontsOnly)
{
    FamilyFont before("Liberation Sans", 12);
    // The scale is global state, so it is put back to 1 as soon as the second font exists;
    // otherwise fonts made by later tests would be doubled too.
    jgraphics_setfontscale(2.0);
    FamilyFont after("Liberation Sans", 12);
    jgraphics_setfontscale(1.0);
    EXPECT_NEAR(after.juce().getHeight(), 2 * before.juce().getHeight(), 1e-4);
    // The font made earlier must still have its unscaled height, 12 times its ratio, after the
    // scale has changed twice.
    EXPECT_NEAR(before.juce().getHeight(), 12 * jfont_get_heighttocharheightratio(before), 1e-4);
}

TEST(FontFamily, NamesAreCopiedOutBounded)
{
    jfont_set_juce_fallback_fontname("Arial");
    char buf[64];
    jfont_copy_juce_fallback_fontname(buf, sizeof buf);
    // The name set was "Arial", but what is copied out is the installed family it resolves to.
    EXPECT_STREQ(buf, "Liberation Sans");

    std::memset(buf, 'x', sizeof buf);
    jfont_copy_juce_fallback_fontname(buf, 0);  // nothing may be written
    jfont_copy_juce_fallback_fontname(nullptr, 64);
    EXPECT_EQ(buf[0], 'x');
    // The size counts the terminator: 5 bytes hold the four letters "Libe" and the closing zero.
    jfont_copy_juce_fallback_fontname(buf, 5);
    EXPECT_STREQ(buf, "Libe");
    jfont_set_juce_fallback_fontname("");
    jfont_copy_juce_fallback_fontname(buf, sizeof buf);
    EXPECT_STREQ(buf, "");

    jfont_copy_juce_platform_fontname(nullptr, 0);  // records the toolkit's default
    jfont_copy_juce_platform_fontname(buf, sizeof buf);
    EXPECT_TRUE(fontfamily_is_listed(buf)) << buf;
}

// The toolkit's default is looked up only when the name is first read, but
// it is the default family at the recording that counts.
TEST(FontFamily, ThePlatformNameIsTheDefaultFamilyWhenItWasRecorded)
{
    char buf[64];
    // First half: the default is Courier New at the recording and is cleared before the name is
    // read, so the read must still give Liberation Mono.
    jfont_set_juce_default_fontname("Courier New");
    jfont_copy_juce_platform_fontname(nullptr, 0);
    jfont_set_juce_default_fontname("");
    jfont_copy_juce_platform_fontname(buf, sizeof buf);
    EXPECT_STREQ(buf, "Liberation Mono");

    // Second half, the other way round: nothing is set at the recording and Courier New is set
    // before the read, so the toolkit's own default must come back.
    jfont_copy_juce_platform_fontname(nullptr, 0);
    jfont_set_juce_default_fontname("Courier New");
    jfont_copy_juce_platform_fontname(buf, sizeof buf);
    jfont_set_juce_default_fontname("");
    EXPECT_EQ(juce::String::fromUTF8(buf), juce::Font().getTypefacePtr()->getName());
    EXPECT_STRNE(buf, "Liberation Mono");
}

TEST(FontFamily, TheDefaultFamilyServesFontsWithoutAName)
{
    jfont_set_juce_default_fontname("Courier New");
    FamilyFont plain("", 12);
    char buf[64];
    jfont_copy_juce_default_fontname(buf, sizeof buf);
    // The default is global, so it is cleared for the tests that follow. The checks on the plain
    // font come after this, showing that an existing font keeps the family it was made with.
    jfont_set_juce_default_fontname("");
    EXPECT_STREQ(buf, "Liberation Mono");
    EXPECT_EQ(plain.juce().getTypefaceName(), "Liberation Mono");
    FamilyFont again("", 12);
    EXPECT_NE(again.juce().getTypefaceName(), "Liberation Mono");
}

TEST(FontFamily, GlyphsBeyondAsciiNeedArialOrNativeText)
{
    EXPECT_EQ(jgraphics_fontname_hasglyph("Arial"), 1);
    // The name is matched case-sensitively, so "arial" fails here and passes below only because
    // native text rendering is switched on.
    EXPECT_EQ(jgraphics_fontname_hasglyph("arial"), 0);
    EXPECT_EQ(jgraphics_fontname_hasglyph(nullptr), 0);
    jgraphics_setnativetextrendering(1);
    EXPECT_EQ(jgraphics_fontname_hasglyph("arial"), 1);
    jgraphics_setnativetextrendering(0);
    EXPECT_EQ(jgraphics_system_canantialiastexttotransparentbg(), 1);
}

// (A number without a name gives "Arial" from the font numbers on Linux.)
TEST(FontFamily, AnOldFontNumberMakesAPlainFontOfItsName)
{
    fontinfo_add(nullptr, 4321, gensym("Geneva"));
    fontinfo_add(nullptr, 4322, gensym(""));
    t_jfont *named = jfont_create_from_krofont(4321, 10), *unnamed = jfont_create_from_krofont(4322, 10);
    // The number leads to the name "Geneva", which then goes through the same family resolution as
    // any other name.
    EXPECT_EQ(jfont_get_juce_font(named)->getTypefaceName(), "DejaVu Sans");
    EXPECT_EQ(jfont_get_juce_font(unnamed)->getTypefaceName(), "Liberation Sans");
    EXPECT_FALSE(jfont_get_juce_font(unnamed)->isBold());
    jfont_destroy(named);
    jfont_destroy(unnamed);
}

// ---------------------------------------------------------------------------
// The font of a drawing context

TEST(ContextFont, SelectingAFaceKeepsTheFullHeightAsTheNewSize)
{
    Canvas c(10, 10);
    FamilyFont sans("Liberation Sans", 10);
    jgraphics_select_jfont(c.g, sans);
    t_jgraphics_font_extents before, after;
    jgraphics_font_extents(c.g, &before);
    EXPECT_NEAR(before.height, sans.juce().getHeight(), 1e-4);

    jgraphics_select_font_face(c.g, "Courier New", 0, 1);
    jgraphics_font_extents(c.g, &after);
    FamilyFont mono("Liberation Mono", 10);
    // Selecting a face takes the current full height as the new nominal size, so the ratio is
    // applied twice. With illustrative ratios of 1.15 and 1.13, size 10 gives 11.5 and then
    // 12.995, not 11.3.
    EXPECT_NEAR(after.height, before.height * jfont_get_heighttocharheightratio(mono), 1e-3);
    EXPECT_TRUE(c.g->state->font->font.isBold());
}

TEST(ContextFont, ChangesMakeANewFontAndLeaveSavedStatesAlone)
{
    Canvas c(10, 10);
    FamilyFont sans("Liberation Sans", 12);
    jgraphics_select_jfont(c.g, sans);
    EXPECT_NE(c.g->state->font, sans.f);  // a copy, not a reference
    // The size and underline changes below must touch the current state alone, so that the restore
    // brings back the plain 12 point font.
    jgraphics_save(c.g);
    jgraphics_set_font_size(c.g, 24);
    jgraphics_set_underline(c.g, 1);
    double h24 = 0, w = 0;
    jgraphics_text_measure(c.g, "ab", &w, &h24);
    EXPECT_TRUE(c.g->state->font->font.isUnderlined());
    jgraphics_restore(c.g);
    double h12 = 0;
    // With null text the call still reports the font's height, and the unwanted width may be null.
    jgraphics_text_measure(c.g, nullptr, nullptr, &h12);
    EXPECT_NEAR(h24, 2 * h12, 1e-3);
    EXPECT_FALSE(c.g->state->font->font.isUnderlined());

    kro_int lines = 0, want = 0;
    // The context now has its restored 12 point font again, so its line count must match that of
    // the font measured directly. The check for more than one line proves that a width of 30
    // really forces wrapping.
    jgraphics_text_measure_wrapped(c.g, "one two three", 30, 0, nullptr, nullptr, &lines);
    jfont_text_measure_wrapped(sans, "one two three", 30, 0, nullptr, nullptr, &want);
    EXPECT_EQ(lines, want);
    EXPECT_GT(lines, 1);
}

}  // namespace
