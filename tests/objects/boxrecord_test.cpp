// boxrecord_test.cpp - the box record: what a box writes into its dictionary
// and what reading one does beyond plain attributes (text, patcher
// arguments, instance and frozen attributes, the prototype's rectangle).
// Kept with the objects: text is measured at the default font size, a preference of the objects room's "kro".

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "kro/attrargs.h"
#include "kro/dictext.h"
#include "../patcher/jpatcherdoc_fixture.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcherdoc_internal.h"
#include "obex/dictionary_internal.h"
#include "obex/attrattr_internal.h"

namespace kro_test {
namespace {

// Text boxes: a text buffer and a text field.
constexpr kro_int k_textbox_flags = JBOX_NEW_TEXT | JBOX_NEW_TEXTFIELD;

// Adds a text-field box class and an optional patcher with arguments to the document fixture. The
// tests follow one round trip: JSON becomes a box through box_from_json or box_with_argument,
// record_of writes that box into a dictionary, and value_of turns an entry into typed strings such
// as "long:440" for comparison. The test frees what record_of and parse_json return; sub gives a
// dictionary inside another one, which goes with its parent.
class BoxRecordTest : public DocTest {
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        testbox_class("recordtextbox", JBOX_CLASS_TEXTFIELD);
    }
    void TearDown() override
    {
        // Freed before the base tear-down, while what DocTest set up still stands. The pointer is
        // null in tests that use only the plain patcher.
        if (abstraction)
            object_free(abstraction);
        DocTest::TearDown();
    }
    // A patcher opened with the load argument 440, as an abstraction is
    // (the loader puts the "#0" value first).
    t_jpatcher *with_argument()
    {
        // Position in the list is the number of the placeholder: 1001 answers "#0" and 440 answers
        // "#1", so "#2" has no value here. Each call overwrites the pointer that TearDown frees,
        // so call this once per test.
        abstraction = patcher_from_json(R"({"arguments": [1001, 440]})");
        return abstraction;
    }
    // A "jboxtest" box made from rec in a patcher with arguments (rec stays the caller's).
    t_jbox *box_with_argument(t_dictionary *rec)
    {
        // Tests that loop over several records get all their boxes in one patcher, which leaves
        // TearDown a single patcher to free.
        if (!abstraction)
            with_argument();
        t_atom args[2] = {obj(&abstraction->p_ob), obj(&rec->d_obj)};
        return static_cast<t_jbox *>(object_new_typed(_common_symbols->s_box, gensym("jboxtest"), 2, args));
    }
    t_jpatcher *abstraction = nullptr;  // owned; freed after the test
};

TEST_F(BoxRecordTest, KroclassIsTheFirstKeyOfARecord)
{
    t_jbox *b = box_from_json(patcher, R"({"kroclass": "jboxtest", "varname": "k", "patching_rect": [1, 2, 30, 40]})");
    ASSERT_NE(b, nullptr);
    t_dictionary *d = record_of(b);
    std::vector<std::string> keys = keys_in_order(d);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys[0], "kroclass");
    EXPECT_EQ(value_of(d, "kroclass"), std::vector<std::string>{"sym:jboxtest"});
    EXPECT_EQ(value_of(d, "varname"), std::vector<std::string>{"sym:k"});
    // The rectangle was read as integers but is written from the box as floats, so 30 comes back
    // as "float:30".
    EXPECT_EQ(value_of(d, "patching_rect"), (std::vector<std::string>{"float:1", "float:2", "float:30", "float:40"}));
    object_free(d);
}

TEST_F(BoxRecordTest, AttributesAtTheirDefaultAreLeftOutUnlessTheRecordIsImprinted)
{
    t_jbox *b = make();
    ASSERT_NE(b, nullptr);
    t_dictionary *d = record_of(b);
    EXPECT_FALSE(dictionary_hasentry(d, gensym("hidden")));
    EXPECT_FALSE(dictionary_hasentry(d, gensym("presentation_rect")));
    EXPECT_TRUE(dictionary_hasentry(d, gensym("id")));  // no declared default: always written
    object_free(d);

    object_attr_setlong(b, gensym("hidden"), 1);
    d = record_of(b);
    EXPECT_EQ(value_of(d, "hidden"), std::vector<std::string>{"long:1"});
    object_free(d);

    // The value is back at its default, so the entry "long:0" below can only come from the imprint
    // flag.
    object_attr_setlong(b, gensym("hidden"), 0);
    patcher->imprint = 1;
    d = record_of(b);
    EXPECT_EQ(value_of(d, "hidden"), std::vector<std::string>{"long:0"});
    object_free(d);
}

// An answer of 1 needs a declared default that matches; an attribute with no default and an
// unknown name both give 0.
TEST_F(BoxRecordTest, DefaultTestComparesEveryAtomWithTheDeclaredDefault)
{
    t_jbox *b = make();
    EXPECT_EQ(jbox_isdefaultattribute(b, gensym("hidden")), 1);
    EXPECT_EQ(jbox_isdefaultattribute(b, gensym("patching_rect")), 0);  // no default declared
    EXPECT_EQ(jbox_isdefaultattribute(b, gensym("nosuchattribute")), 0);
    // Only the last of the four numbers is not zero, so a comparison that stopped before the
    // fourth atom could miss the difference.
    jbox_setrect(b, gensym("presentation_rect"), 0, 0, 0, 1);
    EXPECT_EQ(jbox_isdefaultattribute(b, gensym("presentation_rect")), 0);
}

TEST_F(BoxRecordTest, TextWithArgumentsShowsThemAndSavesTheFrozenText)
{
    // Set before the box is made, so that the box gets its text buffer and text field.
    testbox_flags() = k_textbox_flags;
    t_jbox *b = box_from_json(with_argument(), R"({"kroclass": "recordtextbox", "text": "+ #1"})");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->text, nullptr);
    // The placeholder becomes a number atom, not the symbol "440".
    EXPECT_EQ(describe_all(atombuf_count(b->text), b->text->a_argv), (std::vector<std::string>{"sym:+", "long:440"}));
    t_dictionary *d = record_of(b);
    const char *text = nullptr;
    ASSERT_EQ(dictionary_getstring(d, gensym("text"), &text), 0);
    EXPECT_STREQ(text, "+ #1");
    object_free(d);

    abstraction->save_frozen_text = 0;  // the patcher asks for the text as shown
    d = record_of(b);
    ASSERT_EQ(dictionary_getstring(d, gensym("text"), &text), 0);
    EXPECT_STREQ(text, "+ 440");
    object_free(d);
}

// A patcher without arguments has nothing to put in place of "#1", so neither the text nor the
// color counts as substituted and no frozen entry may appear.
TEST_F(BoxRecordTest, TextWithoutArgumentsMakesNoFrozenState)
{
    testbox_flags() = k_textbox_flags;
    t_jbox *b = box_from_json(patcher, R"({"kroclass": "recordtextbox", "text": "+ #1", "color": ["#1", 0, 0, 1]})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_attr_get(b, gensym("frozen_text")), nullptr);
    t_dictionary *d = record_of(b);
    EXPECT_FALSE(dictionary_hasentry(d, gensym("frozen_box_attributes")));
    object_free(d);
}

// Making the box replaces "#1" by 440 for the box itself and stores the original atoms in the
// record under "replaced_args". Writing the box then gives back those originals and lists the
// attribute name in "frozen_box_attributes".
TEST_F(BoxRecordTest, SubstitutedAttributeIsFrozenAndWrittenUnsubstituted)
{
    const char *const records[] = {
        R"({"kroclass": "jboxtest", "color": ["#1", 0, 0, 1]})",
        // as saved: the frozen mark read back must not freeze the substituted value
        R"({"kroclass": "jboxtest", "color": ["#1", 0, 0, 1], "frozen_box_attributes": ["color"]})",
    };
    for (const char *text : records) {
        t_dictionary *rec = parse_json(text);
        t_jbox *b = box_with_argument(rec);
        ASSERT_NE(b, nullptr) << text;
        // The record read keeps what it held before substitution.
        EXPECT_EQ(value_of(sub(rec, "replaced_args"), "color"),
                  (std::vector<std::string>{"sym:#1", "long:0", "long:0", "long:1"})) << text;
        EXPECT_NE(b->color.red, 0.0) << text;  // the substituted value reached the box
        t_dictionary *d = record_of(b);
        // All four atoms are the kept originals: the plain numbers stay "long:0" and "long:1" as
        // in the JSON, not the floats that a color frozen from the box's own value is written
        // with.
        EXPECT_EQ(value_of(d, "color"), (std::vector<std::string>{"sym:#1", "long:0", "long:0", "long:1"})) << text;
        EXPECT_EQ(value_of(d, "frozen_box_attributes"), std::vector<std::string>{"sym:color"}) << text;
        object_free(d);
        object_free(rec);
    }
}

TEST_F(BoxRecordTest, SeveralSubstitutedAttributesAreKeptInTheRecordsKeyOrder)
{
    // Either order of writing: what is kept follows the order the record
    // gives its keys; the values without a placeholder are not kept.
    const char *const records[] = {
        R"({"kroclass": "jboxtest", "color": ["#1", 0, 0, 1], "hint": "#2", "patching_rect": [1, 2, 30, 40]})",
        R"({"kroclass": "jboxtest", "hint": "#2", "patching_rect": [1, 2, 30, 40], "color": ["#1", 0, 0, 1]})",
    };
    for (const char *text : records) {
        t_dictionary *rec = parse_json(text);
        t_jbox *b = box_with_argument(rec);
        ASSERT_NE(b, nullptr) << text;
        kro_int count = 0;
        t_symbol **keys = nullptr;
        // The expected order is taken from the dictionary itself, so the test does not assume that
        // keys come in the order of the JSON text. By now the record also holds "replaced_args",
        // which the filter below drops.
        ASSERT_EQ(dictionary_getkeys(rec, &count, &keys), 0);
        std::vector<std::string> expected;
        for (kro_int i = 0; i < count; i++)
            if (keys[i] == gensym("color") || keys[i] == gensym("hint"))
                expected.push_back(keys[i]->s_name);
        // The names were copied into strings above, so the key array can be released before they
        // are compared.
        dictionary_freekeys(rec, count, keys);
        EXPECT_EQ(keys_in_order(sub(rec, "replaced_args")), expected) << text;
        EXPECT_EQ(value_of(sub(rec, "replaced_args"), "hint"), std::vector<std::string>{"sym:#2"}) << text;
        t_dictionary *d = record_of(b);
        std::vector<std::string> frozen = value_of(d, "frozen_box_attributes");
        // Sorted because this test fixes which names are listed, not their order.
        std::sort(frozen.begin(), frozen.end());
        EXPECT_EQ(frozen, (std::vector<std::string>{"sym:color", "sym:hint"})) << text;
        // The patcher has no second argument, yet "#2" is still kept and written back as it stood.
        EXPECT_EQ(value_of(d, "hint"), std::vector<std::string>{"sym:#2"}) << text;
        object_free(d);
        object_free(rec);
    }
}

// Unlike a record passed straight to object_new_typed, which gains "replaced_args", one passed
// through jpatcher_newobject must keep its keys and its "#1" as they were.
TEST_F(BoxRecordTest, RecordHandedToNewobjectComesBackUnchanged)
{
    t_dictionary *rec = parse_json(R"({"box": {"kroclass": "jboxtest", "color": ["#1", 0, 0, 1]}})");
    t_atom arg = obj(&rec->d_obj), rv;
    jpatcher_newobject(with_argument(), _common_symbols->s_newobject, 1, &arg, &rv);
    ASSERT_NE(rv.a_w.w_obj, nullptr);
    t_dictionary *box = sub(rec, "box");
    EXPECT_FALSE(dictionary_hasentry(box, gensym("replaced_args")));
    EXPECT_EQ(value_of(box, "color"), (std::vector<std::string>{"sym:#1", "long:0", "long:0", "long:1"}));
    object_free(rec);
}

TEST_F(BoxRecordTest, FrozenAttributesLoadWithTheirFrozenValues)
{
    t_jbox *b = box_from_json(patcher, R"({"kroclass": "jboxtest", "color": [0.5, 0, 0, 1],
                                           "frozen_box_attributes": ["color"]})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_attr_attr_getlong(b, gensym("color"), gensym("frozen")), 1);
    const kro_float other[4] = {0.25f, 0.25f, 0.25f, 1};
    // Changes the live color after loading. The record must still hold the frozen 0.5 and not this
    // 0.25.
    object_attr_setfloat_array(b, gensym("color"), 4, other);
    t_dictionary *d = record_of(b);
    EXPECT_EQ(value_of(d, "color"), (std::vector<std::string>{"float:0.5", "float:0", "float:0", "float:1"}));
    EXPECT_EQ(value_of(d, "frozen_box_attributes"), std::vector<std::string>{"sym:color"});
    object_free(d);
}

// Entries of the "instance_attributes" dictionary become attributes that can be read on the box
// like others: "gain" gives two numbers, 3 and 4. On writing they return to that inner dictionary
// and must not also appear at the top level.
TEST_F(BoxRecordTest, InstanceAttributesAreAddedAndWrittenBack)
{
    t_jbox *b = box_from_json(patcher, R"({"kroclass": "jboxtest", "instance_attributes": {"gain": [3, 4], "tag": "x"}})");
    ASSERT_NE(b, nullptr);
    kro_int vals[2] = {0, 0};
    EXPECT_EQ(object_attr_getlong_array(b, gensym("gain"), 2, vals), 2);
    EXPECT_EQ(vals[1], 4);
    t_dictionary *d = record_of(b);
    t_dictionary *inst = sub(d, "instance_attributes");
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(value_of(inst, "gain"), (std::vector<std::string>{"long:3", "long:4"}));
    EXPECT_EQ(value_of(inst, "tag"), std::vector<std::string>{"sym:x"});
    EXPECT_FALSE(dictionary_hasentry(d, gensym("gain")));
    object_free(d);
}

TEST_F(BoxRecordTest, PatchingRectangleFallsBackToRectThenToThePrototype)
{
    t_jbox *b = box_from_json(patcher, R"({"kroclass": "jboxtest", "rect": [5, 6, 70, 80]})");
    ASSERT_NE(b, nullptr);
    // With no "patching_rect" in the record, the third number of "rect" supplies the width.
    EXPECT_EQ(b->patching_rect.width, 70);

    t_class *c = testbox_class("protorectbox", 0);
    // The prototype is made writable before the rectangle is appended, and both steps come before
    // the box that reads it. The class is used by this test alone, so the changed prototype does
    // not reach the other boxes here.
    dictionary_readonly(dictionary_prototypefromclass(c), 0);
    t_atom r[4] = {flt(1), flt(2), flt(30), flt(40)};
    dictionary_appendatoms(dictionary_prototypefromclass(c), gensym("rect"), 4, r);
    b = box_from_json(patcher, R"({"kroclass": "protorectbox"})");
    ASSERT_NE(b, nullptr);
    // This record has no rectangle of its own, so 40 can only be the prototype's fourth number.
    EXPECT_EQ(b->patching_rect.height, 40);

}

TEST_F(BoxRecordTest, PresentationRectangleWithoutAreaIsNotApplied)
{
    t_jbox *b = box_from_json(patcher, R"({"kroclass": "jboxtest", "presentation_rect": [5, 6, 0, 20]})");
    ASSERT_NE(b, nullptr);
    // The width would be 0 either way; the height tells the cases apart, as it would be 20 had the
    // rectangle been applied.
    EXPECT_EQ(b->presentation_rect.height, 0);
}

TEST_F(BoxRecordTest, LineCountIsWrittenOnlyAboveOne)
{
    testbox_flags() = k_textbox_flags;
    t_jbox *b = box_from_json(patcher, R"({"kroclass": "recordtextbox", "text": "alpha beta gamma delta",
                                           "patching_rect": [0, 0, 400, 20]})");
    ASSERT_NE(b, nullptr);
    if (!b->textfield)
        GTEST_SKIP() << "no text field class";
    t_dictionary *d = record_of(b);
    EXPECT_FALSE(dictionary_hasentry(d, gensym("linecount")));
    object_free(d);
    // The text is unchanged; narrowing the box from 400 to 40 makes it wrap.
    jbox_setrect(b, gensym("patching_rect"), 0, 0, 40, 60);
    d = record_of(b);
    kro_int lines = 0;
    EXPECT_EQ(dictionary_getlong(d, gensym("linecount"), &lines), 0);
    // The exact count depends on how the font measures, so only the lower bound is checked.
    EXPECT_GE(lines, 2);
    object_free(d);
}

// Both boxes ask for the same 600-character name. The second must get a different symbol of at
// most 511 characters, which with its closing zero fits 512 bytes. Whatever tells the names apart
// must survive the shortening, or both would end as the same run of letters.
TEST_F(BoxRecordTest, LongScriptingNamesStayUniqueWithinTheirBuffer)
{
    std::string name(600, 'n');
    std::string rec = R"({"kroclass": "jboxtest", "varname": ")" + name + R"("})";
    t_jbox *first = box_from_json(patcher, rec);
    t_jbox *second = box_from_json(patcher, rec);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->varname, second->varname);
    EXPECT_LT(std::strlen(second->varname->s_name), 512u);
}

}  // namespace
}  // namespace kro_test
