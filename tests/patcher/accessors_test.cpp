// accessors_test.cpp - the accessor families: values set through one
// function read back through its partner, null objects answer 0 or null,
// multi-value functions refuse wrong value counts and null pointers, and the
// functions defined on box fields keep their own copies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/inlet.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchline.h"
#include "kro/outlet.h"
#include "kro/objnew.h"
#include "patcher/jbox_fixture.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchline_internal.h"

using namespace kro_test;

namespace {

// A plain object that takes instance attributes, to give the accessors
// attributes of unusual shapes.
struct Plain {
    t_object ob;  // object header
    // class_obexoffset_set in make_plain gives the class the offset of this field, so the
    // attributes that the tests add to one object have somewhere to hang.
    void *obex;   // extension table
};

// Makes an object of a class outside the box name space, so an accessor handed one finds only the
// attributes a test has added. The first call registers the class and later calls find it by name.
// The caller owns the result and releases it with object_free.
t_object *make_plain()
{
    t_class *c = class_findbyname(_common_symbols->s_nobox, gensym("x1plain"));
    if (!c) {
        c = class_new("x1plain", nullptr, nullptr, sizeof(Plain), nullptr, 0);
        // The offset is set before the class is registered and before an object is allocated from
        // it, so each instance is made with its extension table in a known place.
        class_obexoffset_set(c, kro_int(offsetof(Plain, obex)));
        class_register(_common_symbols->s_nobox, c);
    }
    return static_cast<t_object *>(object_alloc(c));
}

class AccessorTest : public BoxTest {};

// One round trip: set through a setter, then compare what the getter gives.
struct RoundTrip {
    const char *what;                            // description
    // A setter answers 0 on success. The loops check that result apart from the value read back,
    // so a refused set and a wrongly stored value fail on different lines.
    std::function<kro_int(t_object *)> set;      // sets a value, answers the result
    std::function<bool(t_object *)> readsback;   // true when the getter gives it back
};

// The table pairs each setter with its getter and runs all rows on the fixture's one patcher.
// Values therefore pile up from row to row, and each is read back right after its own set.
TEST_F(AccessorTest, PatcherValuesRoundTrip)
{
    // A colour component comes back in single precision: 0.1 goes in and double(0.1f), about
    // 0.1000000015, comes out, so comparing with plain 0.1 would fail. The gridsize row also
    // passes null for x, which shows that its getter accepts a missing output and still fills in y
    // with 9.
    const RoundTrip trips[] = {
        {"title", [](t_object *p) { return jpatcher_set_title(p, gensym("t1")); },
         [](t_object *p) { return jpatcher_get_title(p) == gensym("t1"); }},
        {"bgcolor", [](t_object *p) { t_jrgba c = {0.1, 0.2, 0.3, 0.4}; return jpatcher_set_bgcolor(p, &c); },
         [](t_object *p) { t_jrgba c{}; return jpatcher_get_bgcolor(p, &c) == 0 && c.red == double(0.1f) && c.alpha == double(0.4f); }},
        {"gridsize", [](t_object *p) { return jpatcher_set_gridsize(p, 12.0, 9.0); },
         [](t_object *p) { double y = 0; return jpatcher_get_gridsize(p, nullptr, &y) == 0 && y == 9.0; }},
        {"defrect", [](t_object *p) { t_rect r = {1, 2, 300, 400}; return jpatcher_set_defrect(p, &r); },
         [](t_object *p) { t_rect r{}; return jpatcher_get_defrect(p, &r) == 0 && r.width == 300.0 && r.height == 400.0; }},
        {"rect", [](t_object *p) { t_rect r = {5, 6, 70, 80}; return jpatcher_set_rect(p, &r); },
         [](t_object *p) { t_rect r{}; return jpatcher_get_rect(p, &r) == 0 && r.x == 5.0 && r.height == 80.0; }},
        {"imprint", [](t_object *p) { return jpatcher_set_imprint(p, 1); },
         [](t_object *p) { return jpatcher_get_imprint(p) == 1; }},
        {"bglocked", [](t_object *p) { return jpatcher_set_bglocked(p, 1); },
         [](t_object *p) { return jpatcher_get_bglocked(p) == 1; }},
    };
    for (const RoundTrip &t : trips) {
        EXPECT_EQ(t.set(&patcher->p_ob), 0) << t.what;
        EXPECT_TRUE(t.readsback(&patcher->p_ob)) << t.what;
    }
    EXPECT_EQ(jpatcher_is_patcher(patcher), 1);
    EXPECT_EQ(jpatcher_get_currentfileversion(), 1);
    // The expected size is read from the patcher's own field, not written as a number, so the test
    // holds whatever default the fixture's patcher carries.
    EXPECT_EQ(jpatcher_get_default_fontsize(&patcher->p_ob), patcher->default_fontsize);
}

// Works like the patcher table, but on one box. Several rows write the same rectangle: position
// moves the box that patching_rect had placed at (10, 20), which is harmless only because each
// value is checked before the next row runs.
TEST_F(AccessorTest, BoxValuesRoundTrip)
{
    // The number 10.3 has no exact binary form and returns as double(10.3f), while the colour
    // parts 0.5 and 0.25 are exact in single precision and can be compared directly.
    const RoundTrip trips[] = {
        {"patching_rect", [](t_object *b) { t_rect r = {10, 20, 60, 30}; return jbox_set_patching_rect(b, &r); },
         [](t_object *b) { t_rect r{}; return jbox_get_patching_rect(b, &r) == 0 && r.x == 10 && r.width == 60; }},
        {"position", [](t_object *b) { t_pt p = {40, 50}; return jbox_set_position(b, &p); },
         [](t_object *b) {
             // One set must reach both rectangles, so x is checked in the patching position (40)
             // and y in the presentation position (50). A setter that moved just one of them would
             // fail here.
             t_pt a{}, c{};
             return jbox_get_patching_position(b, &a) == 0 && jbox_get_presentation_position(b, &c) == 0 && a.x == 40 &&
                    c.y == 50;
         }},
        {"size", [](t_object *b) { t_size s = {90, 45}; return jbox_set_size(b, &s); },
         [](t_object *b) { t_size s{}; return jbox_get_presentation_size(b, &s) == 0 && s.width == 90 && s.height == 45; }},
        {"hidden", [](t_object *b) { return jbox_set_hidden(b, 1); }, [](t_object *b) { return jbox_get_hidden(b) == 1; }},
        {"fontname", [](t_object *b) { return jbox_set_fontname(b, gensym("Courier")); },
         [](t_object *b) { return jbox_get_fontname(b) == gensym("Courier"); }},
        {"fontsize", [](t_object *b) { return jbox_set_fontsize(b, 10.3); },
         [](t_object *b) { return jbox_get_fontsize(b) == double(10.3f); }},
        {"color", [](t_object *b) { t_jrgba c = {1, 0.5, 0.25, 1}; return jbox_set_color(b, &c); },
         [](t_object *b) { t_jrgba c{}; return jbox_get_color(b, &c) == 0 && c.green == 0.5 && c.blue == 0.25; }},
        {"varname", [](t_object *b) { return jbox_set_varname(b, gensym("x1box")); },
         [](t_object *b) { return jbox_get_varname(b) == gensym("x1box"); }},
        {"background", [](t_object *b) { return jbox_set_background(b, 1); },
         [](t_object *b) { return jbox_get_background(b) == 1; }},
        {"ignoreclick", [](t_object *b) { return jbox_set_ignoreclick(b, 1); },
         [](t_object *b) { return jbox_get_ignoreclick(b) == 1; }},
        {"presentation", [](t_object *b) { return jbox_set_presentation(b, 1); },
         [](t_object *b) { return jbox_get_presentation(b) == 1; }},
    };
    t_object *box = reinterpret_cast<t_object *>(make());
    for (const RoundTrip &t : trips) {
        EXPECT_EQ(t.set(box), 0) << t.what;
        EXPECT_TRUE(t.readsback(box)) << t.what;
    }
    EXPECT_EQ(jbox_get_patcher(box), &patcher->p_ob);
    // The fixture's box is its own object, so the accessor gives back the same pointer.
    EXPECT_EQ(jbox_get_object(box), box);
    EXPECT_EQ(jpatcher_is_patcher(box), 0);
}

// Getters that return their value answer 0 or null for a null object, which a caller can't tell
// from a real zero. Functions that fill in outputs or take several values answer -1 instead, so
// their failure can be seen.
TEST_F(AccessorTest, NullObjectsAnswerZeroOrNull)
{
    EXPECT_EQ(jpatcher_get_locked(nullptr), 0);
    EXPECT_EQ(jpatcher_get_count(nullptr), 0);
    EXPECT_EQ(jpatcher_get_title(nullptr), nullptr);
    EXPECT_EQ(jpatcher_get_box(nullptr), nullptr);
    EXPECT_EQ(jpatcher_is_patcher(nullptr), 0);
    EXPECT_EQ(jpatcher_get_parentpatcher(nullptr), nullptr);
    EXPECT_EQ(jbox_get_fontsize(nullptr), 0.0);
    EXPECT_EQ(jbox_get_varname(nullptr), nullptr);
    EXPECT_EQ(jbox_get_understanding(nullptr, gensym("bang")), 0);
    EXPECT_EQ(jbox_get_autocompletion(nullptr), 0);
    EXPECT_EQ(jpatchline_get_nummidpoints(nullptr), 0);
    EXPECT_EQ(patcherview_get_zoomfactor(nullptr), 0.0);
    EXPECT_EQ(textfield_get_emptytext(nullptr), nullptr);
    t_jrgba c{};
    t_rect r{};
    double x = 0, y = 0;
    EXPECT_EQ(jpatcher_get_bgcolor(nullptr, &c), -1);
    EXPECT_EQ(jpatcher_get_gridsize(nullptr, &x, &y), -1);
    EXPECT_EQ(jpatcher_set_gridsize(nullptr, 1, 1), -1);
    EXPECT_EQ(jpatchline_get_startpoint(nullptr, &x, &y), -1);
    // The object is real in this call and the next. What is missing is the output pointer here and
    // the attribute name there, and either one alone is enough for -1.
    EXPECT_EQ(object_attr_getcolor(&patcher->p_ob, gensym("bgcolor"), nullptr), -1);
    EXPECT_EQ(object_attr_get_rect(&patcher->p_ob, nullptr, &r), -1);
    EXPECT_EQ(textfield_set_textmargins(nullptr, 1, 2, 3, 4), -1);
}

// Attributes added to a plain object let the test choose their shapes: a colour with too few
// values, a patching rectangle with no presentation partner, and a complete set of margins.
TEST_F(AccessorTest, WrongValueCountsAreRefusedAndLeaveTheOutput)
{
    t_object *o = make_plain();
    // Three values where a colour needs four.
    object_addattr_parse(o, "bgcolor", gensym("float64"), 0, "0.1 0.2 0.3");
    object_addattr_parse(o, "patching_rect", gensym("float64"), 0, "1. 2. 3. 4.");
    object_addattr_parse(o, "textmargins", gensym("float64"), 0, "1. 2. 3. 4.");
    // The 9s are marks. If the getter copied the values it found before noticing the count, red
    // would read about 0.1 afterwards.
    t_jrgba c = {9, 9, 9, 9};
    EXPECT_EQ(jpatcher_get_bgcolor(o, &c), -1);
    EXPECT_EQ(c.red, 9.0);
    // The presentation rect is missing: the patching one stays as it was.
    t_rect r = {50, 60, 70, 80};
    // This sets both rectangles, so it has to find both before writing either. Had it written the
    // patching one first, x would read 50 below and not 1.
    EXPECT_NE(jbox_set_rect(o, &r), 0);
    t_rect now{};
    ASSERT_EQ(jbox_get_patching_rect(o, &now), 0);
    EXPECT_EQ(now.x, 1.0);
    double left = 0, right = 0;
    // Margins may be asked for singly: null skips an output. From the stored 1, 2, 3, 4, left is
    // the first value and right the third, so skipping top must not shift right to 2.
    EXPECT_EQ(textfield_get_textmargins(o, &left, nullptr, &right, nullptr), 0);
    EXPECT_EQ(left, 1.0);
    EXPECT_EQ(right, 3.0);
    object_free(o);
}

TEST_F(AccessorTest, HintAndAnnotationTextsAreCopiesAndNeverNull)
{
    t_object *box = reinterpret_cast<t_object *>(make());
    EXPECT_STREQ(jbox_get_hintstring(box), "");
    EXPECT_STREQ(jbox_get_hintstring(nullptr), "");
    // A writable array, so that it can be altered after the call. If the box kept the pointer, the
    // hint would then read "Xress me".
    char text[] = "press me";
    jbox_set_hintstring(box, text);
    text[0] = 'X';
    EXPECT_STREQ(jbox_get_hintstring(box), "press me");
    jbox_set_annotation(box, "notes");
    EXPECT_STREQ(jbox_get_annotation(box), "notes");
    // Null clears the text, and the getter goes back to the empty string, so callers can use its
    // result as a C string without a null check.
    jbox_set_annotation(box, nullptr);
    EXPECT_STREQ(jbox_get_annotation(box), "");
    jbox_set_prototypename(box, gensym("proto"));
    EXPECT_EQ(jbox_get_prototypename(box), gensym("proto"));
}

TEST_F(AccessorTest, RectForViewUsesPatchingWithoutAView)
{
    t_object *box = reinterpret_cast<t_object *>(make());
    t_rect r = {3, 4, 50, 20};
    ASSERT_EQ(jbox_set_rect_for_view(box, nullptr, &r), 0);
    t_rect got{};
    // Reading the rectangle by its attribute name shows which one the null view selected,
    // something a round trip through the view functions alone couldn't tell.
    ASSERT_EQ(jbox_get_rect_for_sym(box, _common_symbols->s_patching_rect, &got), 0);
    EXPECT_EQ(got.x, 3.0);
    ASSERT_EQ(jbox_get_rect_for_view(box, nullptr, &got), 0);
    EXPECT_EQ(got.width, 50.0);
    EXPECT_EQ(jbox_get_understanding(box, gensym("anything")), 1);
    // Understanding "anything" doesn't make a box understand every name: one with no method of its
    // own still answers 0.
    EXPECT_EQ(jbox_get_understanding(box, gensym("x1nothing")), 0);
}

TEST_F(AccessorTest, CordValuesRoundTrip)
{
    // The cord class must exist before object_new_typed below can make a cord by name.
    jpatchline_initclass();
    t_jbox *boxes[2];
    for (int i = 0; i < 2; i++) {
        boxes[i] = make(JBOX_NEW_DRAWFIRSTIN);
        auto *o = reinterpret_cast<t_object *>(boxes[i]);
        // Each box gets an outlet and an inlet before jbox_io runs, since the cord below refers to
        // outlet 0 of one box and inlet 0 of the other.
        outlet_append(o, nullptr, nullptr);
        inlet_append(o, o, nullptr, nullptr);
        jbox_io(boxes[i]);
        // Box 0 lies at (0, 0) and box 1 at (100, 100); at 60 by 20 they don't overlap.
        jbox_setrect(boxes[i], _common_symbols->s_patching_rect, 100.0 * i, 100.0 * i, 60, 20);
    }
    // The cord's arguments in order: patcher, source box, outlet index, destination box, inlet
    // index.
    t_atom av[5] = {obj(&patcher->p_ob), obj(reinterpret_cast<t_object *>(boxes[0])), lng(0),
                    obj(reinterpret_cast<t_object *>(boxes[1])), lng(0)};
    auto *l = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatchline, 5, av));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(jpatchline_set_hidden(l, 1), 0);
    EXPECT_EQ(jpatchline_get_hidden(l), 1);
    t_jrgba c = {0.25, 0.5, 0.75, 1};
    EXPECT_EQ(jpatchline_set_color(l, &c), 0);
    t_jrgba got{};
    EXPECT_EQ(jpatchline_get_color(l, &got), 0);
    EXPECT_EQ(got.blue, 0.75);
    EXPECT_EQ(jpatchline_set_straightthresh(l, 9), 0);
    EXPECT_EQ(jpatchline_get_straightthresh(l), 9);
    // Starting from -1 makes the check on y mean something: with the source box at the top edge, a
    // y of 0 or more shows that the getter wrote it.
    double x = -1, y = -1;
    EXPECT_EQ(jpatchline_get_startpoint(l, &x, &y), 0);
    EXPECT_GE(y, 0.0);
    // Unlike the grid size, a start point needs both outputs; one null pointer refuses the call.
    EXPECT_EQ(jpatchline_get_startpoint(l, &x, nullptr), -1);
    EXPECT_EQ(jpatchline_get_pending(l), 0);
    EXPECT_EQ(jpatchline_get_nummidpoints(l), 0);
    // This is the patcher's only cord, so none follows it.
    EXPECT_EQ(jpatchline_get_nextline(l), nullptr);
}

}  // namespace
