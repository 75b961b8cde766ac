// textfield_test.cpp - the text field of a box: its text block, the
// announcements of text and display changes, measuring, layout, and the
// accessor functions.
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/dictionary.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcher.h"
#include "kro/textfield.h"
#include "patcher/jbox_fixture.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "patcher/jbox_internal.h"
#include "graphics/jgraphics_internal.h"
#include "patcher/textfield_internal.h"

using namespace kro_test;

namespace {


// Counts of "textchanged" among the box notifications.
int textchanged_notes()
{
    int n = 0;
    // The comparison adds 1 for each matching note and 0 for the others, so notes about attributes
    // do not count.
    for (const std::string &note : box_notes())
        n += (note == "textchanged");
    return n;
}

// A stand-in for a patcher view: only its "locked" flag.
struct TextFieldView {
    t_object ob;  // object header
    char locked;  // "locked"
};

// Handed to class_new but not used to make views: make_view allocates them directly.
void *textfield_view_new() { return nullptr; }

t_object *make_view(char locked)
{
    // The class is registered on the first call and kept for the whole test process, so later
    // tests reuse it and do not register the name again.
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("textfieldtest_view", kro_native::as_method(textfield_view_new), nullptr, sizeof(TextFieldView), nullptr, 0);
        // Ties the attribute to the byte at the field's offset, so reading "locked" by name gives
        // what make_view stored in the struct.
        class_addattr(c, attr_offset_new("locked", _common_symbols->s_char, 0, nullptr, nullptr,
                                         kro_int(offsetof(TextFieldView, locked))));
        class_register(_common_symbols->s_nobox, c);
    }
    // object_alloc does not run textfield_view_new, so the field is filled in here. The caller
    // frees the view with object_free.
    auto *v = static_cast<TextFieldView *>(object_alloc(c));
    v->locked = locked;
    return &v->ob;
}

class TextField : public TextBoxTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the box below is made with its help. The box class
        // must in turn exist before make asks for it by name.
        TextBoxTest::SetUp();
        kro_test::testbox_class("textfieldtest", JBOX_CLASS_TEXTFIELD);
        box = make(JBOX_NEW_TEXTFIELD, "textfieldtest");
        ASSERT_NE(box, nullptr);
        // Font and size are fixed, so one_line and the measuring tests work with the same font as
        // the field.
        box->fontname = gensym(kFont);
        box->fontsize = 12;
        tf = reinterpret_cast<t_textfield *>(box->textfield);
        ASSERT_NE(tf, nullptr);
        // Making the box may leave notes behind; they are dropped so that each test sees only its
        // own.
        box_notes().clear();
        console_texts();
    }
    // Width and height of s on one line in the box's font.
    std::pair<double, double> one_line(const char *s)
    {
        // Made from the box itself, so the expected sizes rest on the same font settings that the
        // field uses. The caller of jbox_createfont has to destroy the font.
        t_jfont *f = jbox_createfont(reinterpret_cast<t_object *>(box));
        double w = 0, h = 0;
        jfont_text_measure(f, s, &w, &h);
        jfont_destroy(f);
        return {w, h};
    }
    t_jbox *box = nullptr;      // owned by the patcher
    t_textfield *tf = nullptr;  // owned by box
};

TEST_F(TextField, StartsEmptyWithItsDefaults)
{
    EXPECT_STREQ(tf->text, "");
    // textsize counts the characters the block can hold without the closing zero: a text of 40
    // characters later gives exactly 40.
    EXPECT_EQ(tf->textsize, 31);
    EXPECT_EQ(tf->owner, reinterpret_cast<t_object *>(box));
    EXPECT_EQ(tf->ready, 1);  // set by jbox_ready
    // The two 4s add up to the 8 taken from the width, and the two 3s to the 6 added to the
    // height, in the measuring test.
    const double margins[4] = {4, 3, 4, 3};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(tf->textmargins[i], margins[i]);
    EXPECT_EQ(tf->textcolor.alpha, 1.0);
    EXPECT_EQ(tf->wordwrap, 1);
    EXPECT_EQ(tf->wantsreturn, 1);
    EXPECT_EQ(tf->readonly, 0);
}

TEST_F(TextField, WithoutAnOwnerIsRefusedWithAConsoleLine)
{
    EXPECT_EQ(textfield_new(gensym("textfield"), 0, nullptr), nullptr);
    auto lines = console_texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "textfield_new: first parameter needs to be the owner.");
}

TEST_F(TextField, TakesTheTextOfItsDictionary)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendstring(d, _common_symbols->s_text, "from the record");
    // The first argument is the owner and the second the dictionary with the saved text. The field
    // is made directly and does not replace box->textfield, so the test frees it itself.
    t_atom av[2] = {obj(reinterpret_cast<t_object *>(box)), obj(reinterpret_cast<t_object *>(d))};
    auto *other = static_cast<t_textfield *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_textfield, 2, av));
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(textfield_getptr(other), "from the record");
    EXPECT_EQ(textchanged_notes(), 0);  // not ready: nothing announced
    object_free(other);
    object_free(d);
}

TEST_F(TextField, SettingTheSameTextTwiceAnnouncesOnce)
{
    EXPECT_EQ(textfield_settext(tf, "abc"), 0);
    // The second call still succeeds, but the text is compared with the present one first, so no
    // second note goes out.
    EXPECT_EQ(textfield_settext(tf, "abc"), 0);
    EXPECT_EQ(textchanged_notes(), 1);
    EXPECT_EQ(textfield_settext(nullptr, "abc"), -1);
    EXPECT_EQ(textfield_settext(tf, nullptr), -1);
}

TEST_F(TextField, GrowsItsBlockForLongTextAndKeepsItForShortText)
{
    // Forty characters do not fit the first block of 31, so it grows to exactly 40. The shorter
    // text afterwards fits and must not shrink it.
    std::string longer(40, 'x');
    ASSERT_EQ(textfield_settext(tf, longer.c_str()), 0);
    EXPECT_EQ(tf->textsize, 40);
    ASSERT_EQ(textfield_settext(tf, "short"), 0);
    EXPECT_EQ(tf->textsize, 40);
    const char *text = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(textfield_gettextptr(tf, &text, &size), 0);
    EXPECT_STREQ(text, "short");
    // The size reported is the room in the block, not the length of "short", which is 5.
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(textfield_gettextptr(tf, nullptr, &size), -1);
}

TEST_F(TextField, AppendsAndPrependsBeyondItsBlock)
{
    textfield_settext(tf, "middle");
    // 6 + 30 = 36 characters pass the block's 31, and the 5 of "head " make 41, so both calls have
    // to enlarge the block.
    std::string tail(30, 't');
    ASSERT_EQ(textfield_appendtext(tf, tail.c_str()), 0);
    ASSERT_EQ(textfield_prependtext(tf, "head "), 0);
    EXPECT_EQ(std::string(tf->text), "head middle" + tail);
    EXPECT_EQ(tf->textsize, kro_int(std::strlen("head middle") + tail.size()));
    // One note each for the set, the append and the prepend.
    EXPECT_EQ(textchanged_notes(), 3);
}

TEST_F(TextField, AppendsItsOwnTextSafely)
{
    std::string text(20, 'a');
    textfield_settext(tf, text.c_str());
    // The source points into the field's own block. Twenty characters fit in 31 but forty do not,
    // so the old block must not be released before its text has been copied.
    ASSERT_EQ(textfield_appendtext(tf, tf->text), 0);  // the block must grow
    EXPECT_EQ(std::string(tf->text), text + text);
}

TEST_F(TextField, ResizingKeepsTheTextThatFits)
{
    textfield_settext(tf, "abcdef");
    ASSERT_EQ(textfield_resizetextbuffer(tf, 100), 0);
    EXPECT_STREQ(tf->text, "abcdef");
    EXPECT_EQ(tf->textsize, 100);
    // Shrinking cuts the text to the new size: 3 leaves "abc", with the closing zero beyond the
    // counted room.
    ASSERT_EQ(textfield_resizetextbuffer(tf, 3), 0);
    EXPECT_STREQ(tf->text, "abc");
    EXPECT_EQ(textfield_resizetextbuffer(nullptr, 3), -1);
}

TEST_F(TextField, WritesItsTextIntoADictionary)
{
    textfield_settext(tf, "saved");
    t_dictionary *d = dictionary_new();
    textfield_appendtodictionary(tf, d);
    // A null dictionary must be ignored without a crash; the entry written before it is what gets
    // checked.
    textfield_appendtodictionary(tf, nullptr);
    const char *s = nullptr;
    ASSERT_EQ(dictionary_getstring(d, _common_symbols->s_text, &s), KRO_ERR_NONE);
    EXPECT_STREQ(s, "saved");
    object_free(d);
}

TEST_F(TextField, EditViewSetsTheEditingFlag)
{
    t_object *view = make_view(0);
    textfield_seteditview(tf, view);
    EXPECT_EQ(tf->editview, view);
    EXPECT_EQ(tf->isediting, 1);
    // Clearing the view ends editing, and it comes before the view is freed so that the field
    // keeps no pointer to a dead object.
    textfield_seteditview(tf, nullptr);
    EXPECT_EQ(tf->isediting, 0);
    object_free(view);
}

TEST_F(TextField, PassesOnlyDisplayAttributesToTheViews)
{
    t_jrgba red{1, 0, 0, 1};
    object_attr_setjrgba(reinterpret_cast<t_object *>(tf), _common_symbols->s_textcolor, &red);
    object_attr_setchar(tf, gensym("readonly"), 1);
    object_attr_setchar(tf, gensym("editonclick"), 0);
    // The vectors are compared whole, so the order counts too, and the change of editonclick must
    // leave no note at all.
    EXPECT_EQ(box_notes(), (std::vector<std::string>{"textcolor", "readonly"}));
    EXPECT_EQ(tf->textcolor.red, 1.0);
}

TEST_F(TextField, AnnouncesNothingBeforeItsBoxIsReady)
{
    // Puts the field back into its state before jbox_ready. Neither a new text nor a display
    // attribute may then reach the box.
    tf->ready = 0;
    textfield_settext(tf, "quiet");
    object_attr_setchar(tf, gensym("readonly"), 1);
    EXPECT_TRUE(box_notes().empty());
}

TEST_F(TextField, MeasuresAtTheBoxWidthLessItsMargins)
{
    // A box 100 wide wraps at 92; the minimum width is one "M" plus 8.
    const char *text = "one two three four five six seven eight nine ten";
    textfield_settext(tf, text);
    t_jfont *f = jbox_createfont(reinterpret_cast<t_object *>(box));
    kro_int expected = 0;
    double tw = 0, th = 0;
    // Expected values come from measuring the same text directly at 92, which is the box's 100
    // less the margins of 4 + 4.
    jfont_text_measure_wrapped(f, text, 92, 1, &tw, &th, &expected);
    jfont_destroy(f);
    // w and h go in as the box's present size and come back as the size the text needs, so w is no
    // longer 100 afterwards.
    double w = 100, h = 20, minw = 0, minh = 0;
    kro_int lines = 0;
    textfield_getlayoutinfo(tf, 1, &w, &h, &lines, &minw, &minh);
    // Guards the test itself: if the text fitted on one line, the line count would say nothing
    // about wrapping.
    EXPECT_GT(expected, 1);
    EXPECT_EQ(lines, expected);
    auto em = one_line("M");
    // Sizes are rounded up to whole units, but 0.0001 is taken off first so that floating-point
    // noise does not add a unit: 10.00005 gives 10, while 10.2 gives 11.
    EXPECT_EQ(minw, std::ceil(em.first - 0.0001) + 8);
    EXPECT_EQ(minh, std::ceil(em.second - 0.0001) + 6);
    EXPECT_EQ(w, std::ceil(tw - 0.0001) + 8);
    EXPECT_EQ(h, std::ceil(th - 0.0001) + 6);
}

TEST_F(TextField, CountsAnEmptyLastLineOnlyWhileEditing)
{
    textfield_settext(tf, "line\n");
    // Width and height are overwritten by the call, so each measurement starts from fresh values.
    // The minimum sizes are not wanted, and null is accepted for them.
    auto lines_of = [&] {
        double w = 200, h = 20;
        kro_int n = 0;
        textfield_getlayoutinfo(tf, 1, &w, &h, &n, nullptr, nullptr);
        return n;
    };
    kro_int idle = lines_of();
    t_object *view = make_view(0);
    textfield_seteditview(tf, view);
    // The newline opens a second, empty line where the caret can stand, so it counts while a view
    // is editing.
    EXPECT_EQ(lines_of(), 2);
    EXPECT_LT(idle, 2);
    textfield_seteditview(tf, nullptr);
    object_free(view);
}

TEST_F(TextField, LaysOutTheEmptyTextWhenEmpty)
{
    textfield_set_emptytext(reinterpret_cast<t_object *>(tf), gensym("type"));
    // The layout needs a box with some room; the rectangle is set directly, without going through
    // the box's own setters.
    box->patching_rect = t_rect{0, 0, 100, 30};
    t_jtextlayout *layout = jtextlayout_create();
    ASSERT_EQ(textfield_newtextlayout(tf, nullptr, layout), 0);
    // The field's own text is "", so four characters can only be those of "type".
    EXPECT_EQ(jtextlayout_getnumchars(layout), 4);
    EXPECT_EQ(textfield_newtextlayout(tf, nullptr, nullptr), -1);
    jtextlayout_destroy(layout);
}

TEST_F(TextField, WrapsTheLayoutOnlyWithWordWrap)
{
    textfield_settext(tf, "one two three four five six seven eight");
    // 60 wide less margins of 8 leaves 52, too narrow for the eight words on one line, so only the
    // wrap setting decides the line count.
    box->patching_rect = t_rect{0, 0, 60, 200};
    struct {
        char wordwrap, useellipsis;
        bool oneline;
    } cases[] = {{1, 0, false}, {0, 0, true}, {0, 1, true}};
    // Each case gets a new layout, so nothing carries over from the case before. An ellipsis
    // without word wrap must also keep the text on one line.
    for (const auto &c : cases) {
        tf->wordwrap = c.wordwrap;
        tf->useellipsis = c.useellipsis;
        t_jtextlayout *layout = jtextlayout_create();
        ASSERT_EQ(textfield_newtextlayout(tf, nullptr, layout), 0);
        kro_int n = 0;
        jtextlayout_measure(layout, 0, -1, 1, nullptr, nullptr, &n);
        EXPECT_EQ(n == 1, c.oneline) << int(c.wordwrap) << int(c.useellipsis);
        jtextlayout_destroy(layout);
    }
}

TEST_F(TextField, ShowsTheFieldTextInAnyView)
{
    textfield_settext(tf, "plain");
    t_object *view = make_view(0);
    // The field's text is the same with a view, here an unlocked one, and without any; only a
    // missing field gives null.
    EXPECT_STREQ(textfield_getptr_forview(tf, view), "plain");
    EXPECT_STREQ(textfield_getptr_forview(tf, nullptr), "plain");
    EXPECT_EQ(textfield_getptr_forview(nullptr, view), nullptr);
    object_free(view);
}

TEST_F(TextField, AnObjectBoxIsEmptyExactlyWhenItsFieldIsEmpty)
{
    kro_test_patcher_api_init();  // registers the object box class
    // One empty and one filled text, so the answer is checked in both directions.
    for (const char *text : {"", "+ 1"}) {
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, _common_symbols->s_kroclass, _common_symbols->s_newobj);
        // Entered as a reference, so freeing the dictionary leaves the patcher alive; the second
        // pass and the fixture still need it.
        dictionary_appendobject_flags(d, _common_symbols->s_hash_P, reinterpret_cast<t_object *>(patcher),
                                      DICTIONARY_ENTRY_REFERENCE);
        dictionary_appendstring(d, _common_symbols->s_text, text);
        t_atom a = obj(reinterpret_cast<t_object *>(d));
        auto *b = static_cast<t_jbox *>(object_new_typed(_common_symbols->s_box, _common_symbols->s_newobj, 1, &a));
        // Freed before the box is examined, so the box must already have taken its text out of the
        // dictionary.
        object_free(d);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(jbox_is_empty_newobj(b), *text ? 0 : 1) << '"' << text << '"';
    }
}

TEST_F(TextField, AccessorsRoundTrip)
{
    auto *o = reinterpret_cast<t_object *>(tf);
    // Pairs each getter with its setter, so one loop covers all the flags. A new flag needs only
    // another pair here.
    const struct {
        char (*get)(t_object *);
        kro_int (*set)(t_object *, char);
    } flags[] = {
        {textfield_get_editonclick, textfield_set_editonclick}, {textfield_get_selectallonedit, textfield_set_selectallonedit},
        {textfield_get_noactivate, textfield_set_noactivate},   {textfield_get_readonly, textfield_set_readonly},
        {textfield_get_wordwrap, textfield_set_wordwrap},       {textfield_get_useellipsis, textfield_set_useellipsis},
        {textfield_get_autoscroll, textfield_set_autoscroll},   {textfield_get_wantsreturn, textfield_set_wantsreturn},
        {textfield_get_wantstab, textfield_set_wantstab},       {textfield_get_underline, textfield_set_underline},
        {textfield_get_autofixwidth, textfield_set_autofixwidth},
    };
    for (std::size_t i = 0; i < std::size(flags); i++) {
        // Both values are tried, because a setter that did nothing would still pass for the value
        // the flag already had.
        for (char v : {char(1), char(0)}) {
            flags[i].set(o, v);
            EXPECT_EQ(flags[i].get(o), v) << "flag " << i;
        }
    }
    t_jrgba c{0.25, 0.5, 0.75, 1}, back{};
    EXPECT_EQ(textfield_set_textcolor(o, &c), 0);
    EXPECT_EQ(textfield_get_textcolor(o, &back), 0);
    // jrgba_compare gives 1 for equal colours, unlike strcmp, where 0 means equal.
    EXPECT_EQ(jrgba_compare(&c, &back), 1);
    double m[4] = {};
    EXPECT_EQ(textfield_set_textmargins(o, 1, 2, 5, 6), 0);
    EXPECT_EQ(textfield_get_textmargins(o, &m[0], &m[1], &m[2], &m[3]), 0);
    // Each margin gets its own decimal place, so one sum checks values and order: 1 + 20 + 500 +
    // 6000 = 6521, while swapping the first two would give 6512.
    EXPECT_EQ(m[0] + m[1] * 10 + m[2] * 100 + m[3] * 1000, 1 + 20 + 500 + 6000);
    textfield_set_emptytext(o, gensym("hint"));
    EXPECT_EQ(textfield_get_emptytext(o), gensym("hint"));
    EXPECT_EQ(textfield_get_owner(o), reinterpret_cast<t_object *>(box));
}

}  // namespace
