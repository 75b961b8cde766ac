// jboxtext_test.cpp - text boxes sized by their text: the height that
// follows the text, keeping a line count, fitting the width, default sizes
// and font changes.
// Kept with the objects: box sizes follow font preferences held by the "kro" object, which the objects room makes.
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/inlet.h"
#include "kro/objmethod.h"
#include "kro/preferences.h"
#include "kro/textfield.h"
#include "patcher/jbox_fixture.h"
#include "patcher/jbox_internal.h"
#include "patcher/textfield_internal.h"
#include "settings/preferences_internal.h"

using namespace kro_test;

namespace {

// The tests make boxes directly with text_box or from a dictionary with record_box, change them,
// and check how the patching rectangle follows the text. Expected sizes mostly come from the text
// field's own layout, so they do not depend on fixed font metrics. A box from a record with the
// default line count puts its sizing off: prect reads the stored rectangle and leaves it pending,
// while asked makes the box settle it. The last tests hold the delayed sizing and the quick width
// search against plain, direct ways of getting the same result.
const char *const kWords = "alpha beta gamma delta";

class TextBox : public TextBoxTest {
protected:
    void SetUp() override
    {
        TextBoxTest::SetUp();
        testbox_class("jboxtexttest", JBOX_CLASS_TEXTFIELD | JBOX_CLASS_FIXWIDTH);
        // Both preferences are set before a box exists, so the results do not hang on values left
        // from elsewhere.
        preferences_setchar(gensym("fixwidthonfontchange"), 1);
        preferences_setfloat(gensym("fixwidthratio"), 1.0);
    }
    // A text box holding text in the test font at size, at (10, 20, width, 10).
    t_jbox *text_box(const char *text, double width, double size = 12)
    {
        t_jbox *b = make(JBOX_NEW_TEXTFIELD, "jboxtexttest");
        // The font fields are written directly, without the attribute setters, so they must be in
        // place before the text is laid out. The height of 10 passed below is only a start: the
        // box replaces it with the height its text needs.
        b->fontname = gensym(kFont);
        b->fontsize = size;
        jbox_settext(b, text);
        jbox_setrect(b, _common_symbols->s_patching_rect, 10, 20, width, 10);
        return b;
    }
    // Line count of b's text laid out at b's patching width.
    static kro_int lines_of(t_jbox *b)
    {
        kro_int n = 0;
        jbox_measuretext(b, _common_symbols->s_patching_rect, &n, nullptr);
        return n;
    }
    // Lines and needed height of b's text at width w.
    static std::pair<kro_int, double> layout_at(t_jbox *b, double w)
    {
        // The width is passed in and out: it enters as the limit and returns as the width the text
        // takes. The call therefore works on this function's own copy.
        double h = 1;
        kro_int n = 0;
        textfield_getlayoutinfo(reinterpret_cast<t_textfield *>(b->textfield), 1, &w, &h, &n, nullptr, nullptr);
        return {n, h};
    }
    // This is a reference to the live field, so a value needed after a resize has to be copied
    // first.
    static const t_rect &prect(t_jbox *b) { return b->patching_rect; }
    // A text box made from a record, as a document load makes it: the text at
    // (5, 5, width, 10), line count 1 unless given.
    t_jbox *record_box(const char *text, double width, kro_int linecount = 0)
    {
        t_dictionary *d = dictionary_new();
        t_rect r{5, 5, width, 10};
        dictionary_appendtrect(d, _common_symbols->s_patching_rect, &r);
        dictionary_appendstring(d, _common_symbols->s_text, text);
        // Zero leaves the key out of the record, which is the case where the box falls back to one
        // line and delays its sizing.
        if (linecount)
            dictionary_appendlong(d, _common_symbols->s_linecount, linecount);
        dictionary_appendsym(d, _common_symbols->s_fontname, gensym(kFont));
        dictionary_appendfloat(d, _common_symbols->s_fontsize, 12);
        // The flags are not among the creation arguments, so they have to be set before the object
        // is made.
        testbox_flags() = JBOX_NEW_TEXTFIELD;
        t_atom av[2] = {obj(reinterpret_cast<t_object *>(patcher)), obj(reinterpret_cast<t_object *>(d))};
        auto *b = static_cast<t_jbox *>(object_new_typed(_common_symbols->s_box, gensym("jboxtexttest"), 2, av));
        // The caller still owns the record and frees it while sizing may be pending, so the
        // delayed work must not depend on the dictionary.
        object_free(d);
        return b;
    }
};

TEST_F(TextBox, HeightFollowsTheTextAndFont)
{
    const struct {
        const char *text;
        double width, size;
        bool taller;  // taller than the box of the row before
    } cases[] = {
        {"one", 200, 12, false},
        {kWords, 200, 12, false},  // still one line
        {kWords, 60, 12, true},    // wrapped
        {kWords, 60, 24, true},    // larger font
    };
    double previous = 0;
    for (const auto &c : cases) {
        t_jbox *b = text_box(c.text, c.width, c.size);
        EXPECT_EQ(prect(b).width, c.width) << c.text;
        EXPECT_EQ(prect(b).height, layout_at(b, c.width).second) << c.text;
        // The first row has nothing to compare with. Later rows must be taller than the row before
        // exactly when the table says so, which also checks that a longer text on one line adds no
        // height.
        if (previous > 0) {
            EXPECT_EQ(prect(b).height > previous, c.taller) << c.text << " " << c.size;
        }
        previous = prect(b).height;
    }
}

TEST_F(TextBox, ChangingTheFontSizeRemeasuresTheBox)
{
    t_jbox *b = text_box("grows", 200);
    double before = prect(b).height;
    // Setting the attribute, unlike writing the field, remeasures the box and sends the
    // notification looked for below.
    object_attr_setfloat(b, _common_symbols->s_fontsize, 24);
    EXPECT_EQ(b->fontsize, 24);
    EXPECT_GT(prect(b).height, before);
    auto notes = box_notes();
    EXPECT_NE(std::find(notes.begin(), notes.end(), "fontchanged"), notes.end());
}

TEST_F(TextBox, RelineToOneWidensUntilTheTextFitsOneLine)
{
    t_jbox *b = text_box(kWords, 60);
    ASSERT_GT(lines_of(b), 1);
    jbox_reline(b, _common_symbols->s_patching_rect, 1);
    double w = prect(b).width;
    EXPECT_EQ(layout_at(b, w).first, 1);
    EXPECT_GT(layout_at(b, w - 1).first, 1);  // the narrowest width that fits
    EXPECT_EQ(prect(b).x, 10);
    EXPECT_EQ(prect(b).y, 20);
}

TEST_F(TextBox, RelineToTwoNarrowsAOneLineBox)
{
    t_jbox *b = text_box(kWords, 400);
    jbox_reline(b, _common_symbols->s_patching_rect, 2);
    EXPECT_EQ(lines_of(b), 2);
    EXPECT_LT(prect(b).width, 400);
}

TEST_F(TextBox, RelineGivesUpOnATextWiderThan1200)
{
    // Forty repeats make 480 characters, too wide for one line within 1200 units. The box then
    // keeps its starting width of 300 and does not stay at the limit.
    std::string wide;
    for (int i = 0; i < 40; i++)
        wide += "wordy words ";
    t_jbox *b = text_box(wide.c_str(), 300);
    jbox_reline(b, _common_symbols->s_patching_rect, 1);
    EXPECT_EQ(prect(b).width, 300);
    EXPECT_GT(lines_of(b), 1);
}

TEST_F(TextBox, RelineToZeroWidensByAtMostAFifth)
{
    // Find a width at which the text just takes two lines.
    t_jbox *b = text_box(kWords, 400);
    // Walking down from 400 in steps of one finds the first width that breaks the text. One unit
    // more would already fit, well within the extra fifth that a line count of zero allows; a
    // width of 100 could grow to 120.
    double w = 400;
    while (layout_at(b, w).first < 2)
        w -= 1;
    jbox_setrect(b, _common_symbols->s_patching_rect, 10, 20, w, 10);
    jbox_reline(b, _common_symbols->s_patching_rect, 0);
    EXPECT_EQ(lines_of(b), 1);
    EXPECT_LE(prect(b).width, w * 1.2);
    // Far too narrow: two lines that 20 % more cannot fix stay as they are.
    t_jbox *narrow = text_box("alpha beta", 30);
    double before = prect(narrow).width;
    jbox_reline(narrow, _common_symbols->s_patching_rect, 0);
    EXPECT_EQ(prect(narrow).width, before);
}

TEST_F(TextBox, FixWidthFitsTheTextUpTo600)
{
    t_jbox *b = text_box(kWords, 40);
    jbox_bfixwidth(b, gensym("bfixwidth"), 0, nullptr);
    EXPECT_EQ(lines_of(b), 1);
    double needed = 0, h = 1;
    kro_int n = 0;
    // needed goes in as the limit of 600 and comes back as the width the text takes. The box adds
    // 2 units, which is why the long text below is held to 602.
    needed = 600;
    textfield_getlayoutinfo(reinterpret_cast<t_textfield *>(b->textfield), 1, &needed, &h, &n, nullptr, nullptr);
    EXPECT_EQ(prect(b).width, needed + 2);
    std::string wide;
    for (int i = 0; i < 30; i++)
        wide += "wordy words ";
    t_jbox *w = text_box(wide.c_str(), 40);
    jbox_bfixwidth(w, gensym("bfixwidth"), 0, nullptr);
    EXPECT_LE(prect(w).width, 602);
    EXPECT_GT(lines_of(w), 1);
}

TEST_F(TextBox, FixWidthNeverCutsTheInletRow)
{
    t_jbox *b = text_box("x", 200);
    auto *o = reinterpret_cast<t_object *>(b);
    b->drawfirstin = 1;
    // Five more inlets on a one-letter text make the inlet row, not the text, decide the width.
    // jbox_io runs after they are added and before the width is fitted.
    for (int i = 1; i < 6; i++)
        inlet_append(o, o, nullptr, nullptr);
    jbox_io(b);
    jbox_bfixwidth(b, gensym("bfixwidth"), 0, nullptr);
    EXPECT_GE(prect(b).width, jbox_iowidth(b));
}

TEST_F(TextBox, AFontSizeChangeKeepsATwoLineBoxAtTwoLines)
{
    // A box as wide as its two lines of text.
    t_jbox *b = text_box("abcdefgh abcdefgh", 400);
    jbox_reline(b, _common_symbols->s_patching_rect, 2);
    // The layout call replaces w with the width the two lines really take, and the box is set to
    // just that. Spare room would hide a width that fails to scale, since the words need about
    // half as much again at 18 points as at 12.
    double w = prect(b).width, h = 1;
    textfield_getlayoutinfo(reinterpret_cast<t_textfield *>(b->textfield), 1, &w, &h, nullptr, nullptr, nullptr);
    jbox_setrect(b, _common_symbols->s_patching_rect, 10, 20, w, h);
    ASSERT_EQ(lines_of(b), 2);
    object_attr_setfloat(b, _common_symbols->s_fontsize, 18);
    EXPECT_EQ(lines_of(b), 2);
    object_attr_setfloat(b, _common_symbols->s_fontsize, 9);
    EXPECT_EQ(lines_of(b), 2);
}

TEST_F(TextBox, LegacyFontSizesAreConvertedByTheFontsHeightRatio)
{
    t_jbox *b = text_box("old", 200);
    // The file version is looked at when the attribute is set, not when the box is made, so one
    // box can show both cases. With a ratio of 1.25, version 0 would turn 12 into 16 / 1.25 =
    // 12.8; version 1 keeps 12.
    patcher->fileversion = 0;
    object_attr_setfloat(b, _common_symbols->s_fontsize, 12);
    t_jfont *f = jfont_create(kFont, 0, 0, 12);
    double ratio = jfont_get_heighttocharheightratio(f);
    jfont_destroy(f);
    EXPECT_DOUBLE_EQ(b->fontsize, 12 * 1.333333333333 / ratio);
    patcher->fileversion = 1;
    object_attr_setfloat(b, _common_symbols->s_fontsize, 12);
    EXPECT_EQ(b->fontsize, 12);
}

TEST_F(TextBox, ARecordsLineCountAndFixWidthApplyAtCreation)
{
    t_dictionary *d = dictionary_new();
    t_rect r{5, 5, 400, 10};
    dictionary_appendtrect(d, _common_symbols->s_patching_rect, &r);
    dictionary_appendstring(d, _common_symbols->s_text, kWords);
    // At a width of 400 the text would fit on one line, so two lines can only come from the stored
    // count.
    dictionary_appendlong(d, _common_symbols->s_linecount, 2);
    dictionary_appendsym(d, _common_symbols->s_fontname, gensym(kFont));
    dictionary_appendfloat(d, _common_symbols->s_fontsize, 12);
    testbox_flags() = JBOX_NEW_TEXTFIELD;
    t_atom av[2] = {obj(reinterpret_cast<t_object *>(patcher)), obj(reinterpret_cast<t_object *>(d))};
    auto *b = static_cast<t_jbox *>(object_new_typed(_common_symbols->s_box, gensym("jboxtexttest"), 2, av));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(lines_of(b), 2);
    object_free(d);
}

TEST_F(TextBox, DefaultSizeFallsBackToThePrototypesRect)
{
    t_class *c = testbox_class("jboxtextplain", JBOX_CLASS_FIXWIDTH);
    t_dictionary *proto = dictionary_new();
    t_rect r{0, 0, 33, 44};
    dictionary_appendtrect(proto, _common_symbols->s_rect, &r);
    // This box has no text field, so its size comes from the prototype: 33 by 44 replaces 100 by
    // 100 while the position stays.
    class_extra_store(c, _common_symbols->s_prototype, proto);
    t_jbox *b = make(0, "jboxtextplain");
    jbox_setrect(b, _common_symbols->s_patching_rect, 1, 2, 100, 100);
    t_atom none{};
    EXPECT_EQ(object_method_typed(b, _common_symbols->s_bfixwidth, 0, &none, nullptr), KRO_ERR_NONE);
    EXPECT_EQ(prect(b).x, 1);
    EXPECT_EQ(prect(b).width, 33);
    EXPECT_EQ(prect(b).height, 44);
    // The class keeps the pointer it was given, so the entry is cleared before the dictionary is
    // freed.
    class_extra_store(c, _common_symbols->s_prototype, nullptr);
    object_free(proto);
}

TEST_F(TextBox, NothingHappensWithoutTextOrForABadRectangleName)
{
    t_jbox *b = text_box("", 77);
    t_rect before = prect(b);
    jbox_reline(b, _common_symbols->s_patching_rect, 3);
    jbox_bfixwidth(b, gensym("bfixwidth"), 0, nullptr);
    EXPECT_EQ(prect(b).width, before.width);
    t_jbox *t = text_box(kWords, 60);
    before = prect(t);
    // An unknown rectangle name and a null box both have to be ignored without touching a box that
    // could otherwise be widened.
    jbox_reline(t, gensym("nonsense"), 1);
    jbox_reline(nullptr, _common_symbols->s_patching_rect, 1);
    EXPECT_EQ(prect(t).width, before.width);
}

//==============================================================================
// Sizing on need.

t_rect asked(t_jbox *b)
{
    // Asking through jbox_getrect settles a pending size before the rectangle is filled in.
    t_rect r{};
    jbox_getrect(b, _common_symbols->s_patching_rect, &r);
    return r;
}

bool same_rect(const t_rect &a, const t_rect &b)
{
    // Exact comparison is intended: both rectangles should come from the same layout steps, so
    // even a rounding difference means the order of work differs.
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST_F(TextBox, ABoxFromARecordMeasuresNothingUntilItsSizeIsAsked)
{
    t_jbox *lazy = record_box(kWords, 60);
    ASSERT_NE(lazy, nullptr);
    // These fields are read directly because asking for the size would run the very measuring that
    // must not have happened yet.
    auto *tf = reinterpret_cast<t_textfield *>(lazy->textfield);
    EXPECT_NE(lazy->textpending, 0);
    EXPECT_EQ(tf->emwidth, 0);          // never measured
    EXPECT_EQ(prect(lazy).width, 60);   // the record's rectangle as given

    // What measuring at once gives: keep one line, then the height check.
    t_jbox *eager = text_box(kWords, 60);
    jbox_setrect(eager, _common_symbols->s_patching_rect, 5, 5, 60, 10);
    jbox_reline(eager, _common_symbols->s_patching_rect, 1);
    jbox_validaterects(eager);

    double size[2] = {0, 0};
    // Reading the size attribute is what triggers the delayed sizing. The flag drops to zero and
    // the stored rectangle then equals that of the box measured at once.
    ASSERT_EQ(object_attr_getdouble_array(lazy, _common_symbols->s_patching_size, 2, size), 2);
    EXPECT_EQ(lazy->textpending, 0);
    EXPECT_EQ(size[0], prect(eager).width);
    EXPECT_EQ(size[1], prect(eager).height);
    EXPECT_TRUE(same_rect(prect(lazy), prect(eager)));
    EXPECT_GT(tf->emwidth, 0);

    // Another line count than one is kept at once, as before.
    t_jbox *two = record_box(kWords, 400, 2);
    EXPECT_EQ(two->textpending, 0);
    EXPECT_EQ(lines_of(two), 2);
}

TEST_F(TextBox, WhatChangesTheMeasuringFirstRunsTheSizingPutOff)
{
    // The lambdas capture nothing, so they convert to plain function pointers and reach everything
    // through the box.
    const struct {
        const char *what;
        void (*change)(t_jbox *b);
    } cases[] = {
        {"a new text", [](t_jbox *b) { jbox_settext(b, "a text of quite some more words than before"); }},
        {"text appended", [](t_jbox *b) { textfield_appendtext(reinterpret_cast<t_textfield *>(b->textfield), " and more"); }},
        {"a larger font", [](t_jbox *b) { object_attr_setfloat(b, _common_symbols->s_fontsize, 30); }},
        {"another font", [](t_jbox *b) { object_attr_setsym(b, _common_symbols->s_fontname, gensym("DejaVu Sans")); }},
        {"wide margins", [](t_jbox *b) {
             double m[4] = {20, 3, 20, 3};
             object_attr_setdouble_array(b->textfield, gensym("textmargins"), 4, m);
         }},
        {"no wrapping", [](t_jbox *b) { object_attr_setchar(b->textfield, gensym("wordwrap"), 0); }},
        {"editing", [](t_jbox *b) { textfield_seteditview(reinterpret_cast<t_textfield *>(b->textfield), b->object); }},
        {"the presentation", [](t_jbox *b) { object_attr_setlong(b, gensym("presentation"), 1); }},
    };
    // Both boxes get the same change, one after its sizing and one before. If the change did not
    // first run the pending sizing, the lazy box would be fitted with the new text, font or
    // margins and end with another rectangle.
    for (const auto &c : cases) {
        t_jbox *settled = record_box(kWords, 60);
        asked(settled);  // measured now, then changed
        c.change(settled);
        t_jbox *lazy = record_box(kWords, 60);
        c.change(lazy);  // changed while its sizing waits
        EXPECT_EQ(lazy->textpending, 0) << c.what;
        EXPECT_TRUE(same_rect(asked(lazy), asked(settled))) << c.what;
    }
}

// The width walk of a reline, one unit at a time from the first measured
// width: the rectangle it sets (which the box then checks against its text
// like any other), or nothing when the text needs no walk.
std::optional<t_rect> reline_by_units(t_jbox *b, kro_int n)
{
    auto *tf = reinterpret_cast<t_textfield *>(b->textfield);
    t_rect r = b->patching_rect;
    double w = r.width, h = r.height, mw = 0;
    kro_int lines = 0;
    textfield_getlayoutinfo(tf, 1, &w, &h, &lines, &mw, nullptr);
    // With the wanted count already reached, or no lines at all, there is nothing to search for.
    if (lines == n || lines == 0)
        return std::nullopt;
    // Fewer lines need more width and more lines need less: going from four lines to one steps up,
    // from one to three steps down.
    const double step = n < lines ? 1 : -1;
    // The walk starts at the measured text width, not the box width, so a box of 900 around a text
    // of 200 starts at 200. It does not start below mw, the minimum width the layout reports.
    for (double x = std::max(mw, w);; x += step) {
        double ww = x, hh = r.height;
        textfield_getlayoutinfo(tf, 1, &ww, &hh, &lines, &mw, nullptr);
        if (lines == n)
            return t_rect{r.x, r.y, x, hh};
        // The match is tested first, so a width that gives the wanted count wins even at the
        // limit. Otherwise the walk ends below mw or above 1200 and falls back to the old width,
        // raised to mw if needed. hh then belongs to x, not to that width, and is corrected when
        // the box is set.
        if (mw > x || x > 1200)
            return t_rect{r.x, r.y, std::max(mw, r.width), hh};
    }
}

TEST_F(TextBox, RelineSkipsOnlyWidthsThatBreakTheTextAlike)
{
    // The texts cover short words, one word of 200 letters with no space to break at, 216
    // characters of running words, and line breaks by hand that no width can join. The start of
    // 61.5 checks that a fraction is carried through the steps.
    std::string word(200, 'w'), words;
    for (int i = 0; i < 12; i++)
        words += "lorem ipsum dolor ";
    const std::string texts[] = {kWords, word, words, "short\nlines\nbroken by hand and then one longer"};
    for (const std::string &text : texts)
        for (kro_int n : {1, 3})
            for (double width : {30.0, 61.5, 900.0}) {
                t_jbox *b = text_box(text.c_str(), width);
                // The slow walk must read b before jbox_reline changes it.
                const std::optional<t_rect> walked = reline_by_units(b, n);
                if (!walked)
                    continue;
                // A second box takes the walked rectangle so that its own height check applies, as
                // it does to the box under test.
                t_jbox *expect_box = text_box(text.c_str(), width);
                jbox_setrect(expect_box, _common_symbols->s_patching_rect, walked->x, walked->y, walked->width,
                             walked->height);
                const t_rect expect = prect(expect_box);
                jbox_reline(b, _common_symbols->s_patching_rect, n);
                // A single failure message reports both sizes, and the loop goes on to the
                // remaining combinations.
                if (expect.width != prect(b).width || expect.height != prect(b).height)
                    ADD_FAILURE() << text.substr(0, 20) << " n " << n << " from " << width << ": " << prect(b).width
                                  << " x " << prect(b).height << ", by units " << expect.width << " x " << expect.height;
            }
}

}  // namespace
