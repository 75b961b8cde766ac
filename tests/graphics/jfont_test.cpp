// jfont_test.cpp - fonts, measuring and text layout, headless, with the
// installed "Liberation Sans" (fonts-liberation). Pixel values are compared
// with what the toolkit itself gives for the same font, never with constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "kro/attr.h"
#include "kro/class.h"
#include "kro/jgraphics.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "graphics/jfont_internal.h"
#include "graphics/textmeasure.h"
#include "graphics/textowners.h"
#include "graphics/jgraphics_internal.h"

namespace {

// The toolkit's typeface caches go before the program ends, so its leak
// detector sees nothing left over.
class JuceShutdown : public ::testing::Environment {
    // Google Test calls this after the last test has run and before static objects are destroyed,
    // so no test can still hold a toolkit object that is deleted here.
    void TearDown() override { juce::DeletedAtShutdown::deleteAll(); }
};
// The initializer runs before main, which registers the environment in time for the test run.
// Google Test takes ownership of the object, so it must not be deleted here. The variable exists
// just to make the call happen.
[[maybe_unused]] ::testing::Environment *const s_juce_shutdown = ::testing::AddGlobalTestEnvironment(new JuceShutdown);

// The box of the visible glyphs of a layout (spaces left out), from the
// glyph boxes.
t_rect glyph_bounds(t_jtextlayout *l)
{
    // Starts out empty, which marks that no visible glyph has been seen yet. A layout without
    // visible glyphs therefore returns a rectangle of zeros.
    juce::Rectangle<double> all;
    for (kro_int i = 0; i < jtextlayout_getnumchars(l); ++i) {
        t_rect r;
        kro_int ch = 0;
        EXPECT_EQ(jtextlayout_getcharbox(l, i, &r), 0);
        EXPECT_EQ(jtextlayout_getchar(l, i, &ch), 0);
        // A blank has a box but no ink. Counting it would widen the result at the ends of a line
        // and spoil the edge and centre checks that use this helper.
        if (ch == ' ')
            continue;
        const juce::Rectangle<double> box(r.x, r.y, r.width, r.height);
        all = all.isEmpty() ? box : all.getUnion(box);
    }
    return {all.getX(), all.getY(), all.getWidth(), all.getHeight()};
}

// The expected height comes from the ratio the font itself reports, so the test holds for whatever
// release of the typeface is installed. The ratio is read once at size 12 and used again at size
// 24, which also requires that it does not depend on the size.
TEST(JFont, TheFullHeightIsTheCharacterHeightTimesTheTypefaceRatio)
{
    Font font(12);
    ASSERT_NE(font.f, nullptr);
    const double ratio = jfont_get_heighttocharheightratio(font);
    EXPECT_GT(ratio, 1.0);
    double height = 0;
    // With null text and a null width, just the height is asked for: it belongs to the font and
    // needs no string.
    jfont_text_measure(font, nullptr, nullptr, &height);
    EXPECT_NEAR(height, 12 * ratio, 1e-3);
    EXPECT_EQ(jfont_get_juce_font(font)->getTypefaceName(), kFamily);

    jfont_set_font_size(font, 24);
    jfont_text_measure(font, nullptr, nullptr, &height);
    EXPECT_NEAR(height, 24 * ratio, 1e-3);
    // Without a font the ratio falls back to 1.0, so a caller that multiplies by it gets the
    // character height back.
    EXPECT_EQ(jfont_get_heighttocharheightratio(nullptr), 1.0);
}

TEST(JFont, TheGlobalScaleMultipliesNewSizes)
{
    // Created before the scale changes, so it has to keep its size. The scale is applied when a
    // font is created, not when it is measured.
    Font plain(10);
    jgraphics_setfontscale(2.0);
    Font scaled(10);
    // The scale is global to the process. It is put back before measuring, which shows that the
    // scaled font keeps its doubled size, and it leaves later tests with plain sizes.
    jgraphics_setfontscale(1.0);
    double h1 = 0, h2 = 0;
    jfont_text_measure(plain, nullptr, nullptr, &h1);
    jfont_text_measure(scaled, nullptr, nullptr, &h2);
    EXPECT_NEAR(h2, 2 * h1, 1e-3);
    EXPECT_EQ(jgraphics_getfontscale(), 1.0);
}

TEST(JFont, WidthsAreTheToolkitsUnroundedStringWidths)
{
    // The arguments after the size are slant and then weight, so the second font is upright and
    // bold.
    Font font(12), bold(12, 0, 1);
    double w = 0, wb = 0;
    jfont_text_measure(font, "hello world", &w, nullptr);
    jfont_text_measure(bold, "hello world", &wb, nullptr);
    EXPECT_DOUBLE_EQ(w, jfont_get_juce_font(font)->getStringWidthFloat("hello world"));
    EXPECT_GT(wb, w);
    EXPECT_TRUE(jfont_get_juce_font(bold)->isBold());

    t_jgraphics_font_extents e;
    jfont_extents(font, &e);
    // Ascent and descent together make up the full height, with no extra line gap. The tolerance
    // absorbs rounding in the sums.
    EXPECT_NEAR(e.ascent + e.descent, e.height, 1e-3);
    EXPECT_EQ(e.max_x_advance, 0);
}

TEST(JFont, ReferencesCountUpAndDestroyFreesAtZero)
{
    // Slant comes before weight here too, so this font is italic and not bold. It starts with one
    // reference, which belongs to the caller.
    t_jfont *f = jfont_create(kFamily, 1, 0, 12);
    EXPECT_EQ(jfont_reference(f), f);
    // Two references were held, so this call gives one back and returns 1. The next line may still
    // use the font because of the reference that is left.
    EXPECT_EQ(jfont_destroy(f), 1);
    EXPECT_TRUE(jfont_get_juce_font(f)->isItalic());
    // The last reference goes and the result is 0. From here on the pointer must not be used.
    EXPECT_EQ(jfont_destroy(f), 0);
    EXPECT_EQ(jfont_destroy(nullptr), 0);
    EXPECT_EQ(jfont_reference(nullptr), nullptr);
}

TEST(JFont, AMissingFamilyStillGivesAUsableFont)
{
    // An unknown family name must not give null or a font without glyphs: the text still has to
    // measure wider than zero.
    t_jfont *f = jfont_create("No Such Family At All", 0, 0, 12);
    double w = 0;
    jfont_text_measure(f, "abc", &w, nullptr);
    EXPECT_GT(w, 0);
    jfont_destroy(f);
}

TEST(JFont, TheFontListNamesInstalledFamiliesOnce)
{
    kro_int count = 0;
    t_symbol **list = nullptr;
    // The call allocates the array and hands it to the caller, who releases it with
    // sysmem_freeptr. The names are copied into strings first, so the searches below do not touch
    // the freed array.
    ASSERT_EQ(jfont_getfontlist(&count, &list), 0);
    ASSERT_GT(count, 0);
    std::vector<std::string> names(static_cast<size_t>(count));
    for (kro_int i = 0; i < count; ++i)
        names[size_t(i)] = list[i]->s_name;
    sysmem_freeptr(list);
    EXPECT_NE(std::find(names.begin(), names.end(), kFamily), names.end());
    // Styles are not families: the bold face of an installed family must not show up as a list
    // entry of its own.
    EXPECT_EQ(std::find(names.begin(), names.end(), std::string(kFamily) + " Bold"), names.end());
    EXPECT_EQ(jfont_getfontlist(nullptr, &list), -1);
}

// ---------------------------------------------------------------------------
// Box fonts: any object with the box's font attributes

struct t_fontbox {
    // The header has to be the first member, since the object system works on the start of the
    // allocated block as a t_object.
    t_object ob;         // header
    void *obex;          // extension table
    kro_int fontface;    // 0 regular, 1 bold, 2 italic, 3 bold italic
    t_symbol *fontname;  // family
    double fontsize;     // character height
};

t_fontbox *new_fontbox(kro_int face)
{
    // The lambda runs on the first call alone, so the class is built once and shared by all boxes
    // made later.
    static t_class *c = [] {
        t_class *k = class_new("jfont_test_box", nullptr, nullptr, kro_int(sizeof(t_fontbox)), nullptr, 0);
        class_obexoffset_set(k, kro_int(offsetof(t_fontbox, obex)));
        // Attributes reach the fields through raw offsets. The type name has to match the member
        // at that offset: long for kro_int, symbol for t_symbol *, float64 for double. A mismatch
        // would read the wrong bytes.
        class_addattr(k, attr_offset_new("fontface", gensym("long"), 0, nullptr, nullptr,
                                         kro_int(offsetof(t_fontbox, fontface))));
        class_addattr(k, attr_offset_new("fontname", gensym("symbol"), 0, nullptr, nullptr,
                                         kro_int(offsetof(t_fontbox, fontname))));
        class_addattr(k, attr_offset_new("fontsize", gensym("float64"), 0, nullptr, nullptr,
                                         kro_int(offsetof(t_fontbox, fontsize))));
        return k;
    }();
    auto *x = static_cast<t_fontbox *>(object_alloc(c));
    x->fontface = face;
    x->fontname = gensym(kFamily);
    x->fontsize = 10.0;
    return x;
}

TEST(JBoxFont, TheFaceGivesWeightAndSlantAndTheFontFollowsTheAttributes)
{
    // Bit 0 of the face is the weight and bit 1 the slant. Face 2 gives weight 0 and slant 1; face
    // 3 is 1 + 2 and gives both.
    const kro_int want[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};  // weight, slant per face
    for (kro_int face = 0; face < 4; ++face) {
        t_fontbox *box = new_fontbox(face);
        // Neither -1 is a valid answer, so a result that was not written fails the comparisons
        // below.
        kro_int weight = -1, slant = -1;
        jbox_fontface_to_weight_slant(&box->ob, &weight, &slant);
        EXPECT_EQ(weight, want[face][0]) << face;
        EXPECT_EQ(slant, want[face][1]) << face;
        EXPECT_EQ(jbox_get_font_weight(&box->ob), weight);
        EXPECT_EQ(jbox_get_font_slant(&box->ob), slant);

        // The caller owns the new font and has to destroy it. The size of 10 set in new_fontbox
        // arrives here through the fontsize attribute, which the height check below relies on.
        t_jfont *f = jbox_createfont(&box->ob);
        const juce::Font *jf = jfont_get_juce_font(f);
        EXPECT_EQ(jf->getTypefaceName(), kFamily);
        EXPECT_EQ(jf->isBold(), weight == 1);
        EXPECT_EQ(jf->isItalic(), slant == 1);
        EXPECT_NEAR(jf->getHeight(), 10 * jfont_get_heighttocharheightratio(f), 1e-3);
        jfont_destroy(f);
        object_free(box);
    }
    EXPECT_EQ(jbox_createfont(nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Text layout

TEST(JTextLayout, EmptyTextMeasuresNothing)
{
    Font font(12);
    Layout l;
    jtextlayout_set(l, "", font, 0, 0, 100, 20, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
    // The -1 values show that the zeros are really written for empty text and not just left over.
    double w = -1, h = -1;
    kro_int lines = -1;
    jtextlayout_measure(l, 0, -1, 0, &w, &h, &lines);
    EXPECT_EQ(std::vector<double>({w, h, double(lines)}), std::vector<double>({0, 0, 0}));
    // All three results are optional, so a call with none of them must simply return.
    jtextlayout_measure(l, 0, -1, 0, nullptr, nullptr, nullptr);
}

TEST(JTextLayout, LeftTextKeepsItsBaselineAtTopPlusAscent)
{
    Font font(12);
    Layout l;
    // Left justification without a vertical flag puts the top of the line at y, here 4. Right
    // justification alone behaves differently and centres vertically, as the justification test
    // shows.
    jtextlayout_set(l, "Hello", font, 3, 4, 100, 40, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
    ASSERT_EQ(jtextlayout_getnumchars(l), 5);
    kro_int ch = 0;
    EXPECT_EQ(jtextlayout_getchar(l, 0, &ch), 0);
    EXPECT_EQ(ch, 'H');
    const t_rect b = glyph_bounds(l);
    EXPECT_NEAR(b.x, 3, 1.0);
    EXPECT_NEAR(b.y, 4, 1.0);  // top of the line at y
}

TEST(JTextLayout, OneCutOffLineKeepsItsBeginningAndMayEndInAnEllipsis)
{
    Font font(12);
    const char *text = "a rather long line of text that does not fit";
    Layout cut, dots;
    // The text is far wider than 60. With this flag the line is cut at the edge instead of being
    // continued on a second line.
    jtextlayout_set(cut, text, font, 0, 0, 60, 20, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, JGRAPHICS_TEXTLAYOUT_NOWRAP);
    jtextlayout_set(dots, text, font, 0, 0, 60, 20, JGRAPHICS_TEXT_JUSTIFICATION_LEFT,
                    JGRAPHICS_TEXTLAYOUT_USEELLIPSIS);
    for (t_jtextlayout *l : {cut.l, dots.l}) {
        kro_int first = 0, lines = 0;
        double w = 0;
        jtextlayout_getchar(l, 0, &first);
        jtextlayout_measure(l, 0, -1, 0, &w, nullptr, &lines);
        EXPECT_EQ(first, 'a');
        EXPECT_EQ(lines, 1);
        EXPECT_LE(w, 60.5);
        // The text is plain ASCII, so its byte count equals its character count. Fewer glyphs than
        // that means the end was dropped.
        EXPECT_LT(jtextlayout_getnumchars(l), kro_int(std::strlen(text)));
    }
    kro_int last = 0;
    jtextlayout_getchar(dots, jtextlayout_getnumchars(dots) - 1, &last);
    // Both forms of an ellipsis are accepted: three full stops, or the single character U+2026.
    EXPECT_TRUE(last == '.' || last == 0x2026) << last;
}

TEST(JTextLayout, JustificationPlacesTheLineInsideTheRectangle)
{
    Font font(12);
    const t_rect box = {10, 20, 200, 60};
    struct Case {
        const char *what;
        kro_int just;
        double want_right, want_top, want_bottom;  // a negative value: not checked
    };
    // Laid out with the same font just to learn the height of the glyph box, from which the
    // expected centred position is worked out.
    Layout probe;
    jtextlayout_set(probe, "Right", font, 0, 0, 200, 60, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
    const double h = glyph_bounds(probe).height;
    // The right edge is 10 + 200 = 210 and the bottom 20 + 60 = 80. For a glyph box 14 high, the
    // centred top would be 20 + (60 - 14) / 2 = 43.
    const Case cases[] = {
        {"right alone: right edge, centred vertically", JGRAPHICS_TEXT_JUSTIFICATION_RIGHT, 210, 20 + (60 - h) / 2, -1},
        {"right and bottom", JGRAPHICS_TEXT_JUSTIFICATION_RIGHT | JGRAPHICS_TEXT_JUSTIFICATION_BOTTOM, 210, -1, 80},
    };
    for (const Case &c : cases) {
        Layout l;
        jtextlayout_set(l, "Right", font, box.x, box.y, box.width, box.height, c.just, JGRAPHICS_TEXTLAYOUT_NOWRAP);
        const t_rect b = glyph_bounds(l);
        EXPECT_NEAR(b.x + b.width, c.want_right, 1.0) << c.what;
        if (c.want_top >= 0) {
            EXPECT_NEAR(b.y, c.want_top, 1.0) << c.what;
        }
        if (c.want_bottom >= 0) {
            EXPECT_NEAR(b.y + b.height, c.want_bottom, 1.0) << c.what;
        }
    }
}

TEST(JTextLayout, WrappedCentredTextCentresEveryLineAndTheBlock)
{
    Font font(12);
    Layout l;
    // The rectangle starts at the origin and is 80 by 200, so the block has to be centred on x =
    // 40 and y = 100.
    jtextlayout_set(l, "one two three four five six seven eight", font, 0, 0, 80, 200,
                    JGRAPHICS_TEXT_JUSTIFICATION_HCENTERED | JGRAPHICS_TEXT_JUSTIFICATION_VCENTERED, 0);
    double w = 0, h = 0;
    kro_int lines = 0;
    jtextlayout_measure(l, 0, -1, 0, &w, &h, &lines);
    // The text must really wrap, otherwise the checks below would cover a single line and say
    // nothing about a block.
    EXPECT_GT(lines, 1);
    const t_rect b = glyph_bounds(l);
    EXPECT_NEAR(b.y + b.height / 2, 100, 1.0);
    EXPECT_NEAR(b.x + b.width / 2, 40, 1.0);

    kro_int wrapped_lines = 0;
    double ww = 0;
    // Measuring without a layout has to find the same line breaks as the layout above, so both
    // must report the same number of lines.
    jfont_text_measure_wrapped(font, "one two three four five six seven eight", 80, 0, &ww, nullptr, &wrapped_lines);
    EXPECT_EQ(wrapped_lines, lines);
    EXPECT_LE(ww, 80.5);
}

TEST(JTextLayout, GlyphQueriesRefuseNullAndOutOfRange)
{
    Font font(12);
    Layout l;
    jtextlayout_set(l, "ab", font, 0, 0, 100, 20, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
    t_rect r;
    kro_int ch;
    // The layout holds two glyphs, so index 2 is the first one past the end and -1 lies before the
    // start. The other entries pass a null layout or a null result pointer.
    const kro_int bad[] = {jtextlayout_getcharbox(nullptr, 0, &r), jtextlayout_getcharbox(l, 0, nullptr),
                           jtextlayout_getcharbox(l, 2, &r),       jtextlayout_getchar(l, -1, &ch),
                           jtextlayout_getchar(nullptr, 0, &ch),    jtextlayout_getchar(l, 0, nullptr)};
    for (kro_int result : bad)
        EXPECT_EQ(result, -1);
    // Null text is accepted and clears the layout: the two glyphs from before are gone.
    jtextlayout_set(l, nullptr, font, 0, 0, 100, 20, 1, 0);
    EXPECT_EQ(jtextlayout_getnumchars(l), 0);
    jtextlayout_destroy(nullptr);
}

// ---------------------------------------------------------------------------
// Measuring without laying out

// Width, height and line count of text wrapped at width, from a laid-out
// arrangement (what drawing uses).
std::vector<double> laid_out(t_jfont *font, const char *text, double width)
{
    Layout l;
    jtextlayout_set(l, text, font, 0, 0, width, 100, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
    double w = 0, h = 0;
    kro_int lines = 0;
    jtextlayout_measure(l, 0, -1, 0, &w, &h, &lines);
    // The line count is turned into a double so that all three results fit in one vector and a
    // single comparison covers them.
    return {w, h, double(lines)};
}

std::vector<double> measured(t_jfont *font, const char *text, double width)
{
    // Starting at -1 keeps an unwritten result from matching a genuine zero returned by laid_out.
    // The order of the values must stay the same as there.
    double w = -1, h = -1;
    kro_int lines = -1;
    jfont_text_measure_wrapped(font, text, width, 0, &w, &h, &lines);
    return {w, h, double(lines)};
}

// Texts that exercise every rule of the toolkit's wrapping: word breaks, a
// word longer than the line, line ends of every kind, runs of blanks, tabs,
// kerning pairs, non-breaking spaces and characters the face lacks.
const char *const kWrapTexts[] = {
    "M",
    "+ 1",
    "if 1 then send kro quit",
    "AVATAR Wave To LTA, yes: kerning pairs",
    "one two three four five six seven eight nine ten eleven twelve",
    "averyveryverylongwordthatcannotbreakanywhereatallinthisbox",
    "first line\nsecond line\r\nthird\rfourth\n\nafter an empty one",
    "  leading blanks   and   runs   of   them  ",
    "tab\tseparated\tcolumns\tof\ttext",
    "caf\xc3\xa9 na\xc3\xafve \xc3\xbc" "ber \xe2\x82\xac 100",
    "non\xc2\xa0" "breaking\xc2\xa0spaces\xc2\xa0here and there",
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" " and \xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9 mixed",
    "ends with blanks   ",
    "\n",
};

TEST(JTextMeasure, WrappedMeasuresAreTheLaidOutTextsToTheBit)
{
    // Three sizes, two styles, 14 texts and nine widths give 756 exact comparisons. The widths run
    // from 1, too narrow for a glyph, to 1e9, where just the line ends in the text break it.
    for (double size : {9.0, 12.0, 17.5}) {
        for (kro_int weight : {0, 1}) {
            // The weight is passed as the slant as well, so the loop covers the regular and the
            // bold italic face.
            Font font(size, weight, weight);
            for (const char *text : kWrapTexts)
                for (double width : {1.0, 7.0, 23.5, 40.0, 61.0, 97.0, 150.0, 400.0, 1e9})
                    EXPECT_EQ(measured(font, text, width), laid_out(font, text, width))
                        << text << " at " << width << ", size " << size << ", weight " << weight;
        }
    }
}

TEST(JTextMeasure, OneLineWidthsAreTheToolkitsToTheBit)
{
    Font font(12), odd(13.7, 1, 0);
    for (t_jfont *f : {font.f, odd.f})
        for (const char *text : kWrapTexts) {
            double w = -1;
            jfont_text_measure(f, text, &w, nullptr);
            // The texts contain multi-byte characters, so they have to be decoded as UTF-8
            // explicitly. The toolkit's float widens to double without loss, which makes an exact
            // comparison possible.
            EXPECT_EQ(w, jfont_get_juce_font(f)->getStringWidthFloat(juce::String::fromUTF8(text))) << text;
        }
}

TEST(JTextMeasure, EveryWidthInsideTheReportedRangeBreaksTheSameWay)
{
    Font font(12);
    for (const char *text : kWrapTexts) {
        for (double width = 2; width < 500; width += 3) {
            t_textmeasure m;
            // Reports the range of widths around the given one that break the text alike, so a
            // caller can keep a measurement while the width stays inside it.
            jfont_text_measure_wrapped_range(font, text, width, &m);
            ASSERT_LE(m.samefrom, width) << text;
            ASSERT_GE(m.sameto, width) << text;
            // Probes just inside both ends and halfway to them. For width 50 and a range from 44
            // to 58 these are 44.01, 47, 54 and 57.99. An open end is infinite and is skipped by
            // the check below.
            for (double other : {m.samefrom + 0.01, (m.samefrom + width) / 2, (width + m.sameto) / 2, m.sameto - 0.01})
                if (std::isfinite(other) && other > 0 && other < 2000) {
                    EXPECT_EQ(measured(font, text, other), measured(font, text, width))
                        << text << " at " << width << " and " << other;
                }
        }
    }
}

TEST(JTextMeasure, ALongTextIsMeasuredByItsVisibleStart)
{
    Font font(12);
    std::string word(100000, 'w');
    // The first byte of the character is the last one inside the limit and the second byte falls
    // outside. Cutting exactly at the limit would split the character, so the measured length has
    // to stop one byte earlier.
    word.replace(TEXTMEASURE_LIMIT - 1, 2, "\xc3\xa9");  // a two-byte character across the limit
    std::string start = word.substr(0, TEXTMEASURE_LIMIT - 1);
    EXPECT_EQ(textmeasure_length(word.c_str()), TEXTMEASURE_LIMIT - 1);
    // The long text has to measure exactly like its start cut before the split character, both
    // wrapped and on one line.
    EXPECT_EQ(measured(font, word.c_str(), 300), measured(font, start.c_str(), 300));
    double all = 0, part = 0;
    jfont_text_measure(font, word.c_str(), &all, nullptr);
    jfont_text_measure(font, start.c_str(), &part, nullptr);
    EXPECT_EQ(all, part);
    EXPECT_EQ(textmeasure_length(nullptr), 0u);
    EXPECT_EQ(textmeasure_length("short"), 5u);
}

}  // namespace
