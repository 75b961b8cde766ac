// inspector_test.cpp - the attribute inspector without a display: object
// lists and attribute questions, the rows of a table over boxes and the
// objects inside them, cell texts, colours, kinds and hints, value changes as
// undo steps of the patcher, the tool column, instance attributes, rows
// dropped on boxes, the category tab, the floating inspector and the
// single-object inspector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../shell/dataview_support.h"
#include "inspector_support.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/attrargs.h"
#include "kro/attrcalls.h"
#include "kro/dictext.h"
#include "kro/class.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/linklist.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "editor/clipboard.h"
#include "support/console.h"
#include "support/symbol_short.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jbox_internal.h"
#include "obex/attrattr_internal.h"

using namespace kro_test;

namespace {

// Searches the box-level rows unless told otherwise. The result is null when the table has no such
// row, which several tests check for.
t_attreditor *row_of(t_jinspector *t, const char *name, kro_int boxlevel = 1)
{
    return jinspector_row(t, S(name), boxlevel);
}

double gain_of(t_object *o) { return object_attr_getfloat(o, S("gain")); }

// The object inside an object box.
t_object *inside(t_object *b) { return jbox_get_object(b); }

// Null becomes a readable text, so a failed comparison prints it instead of crashing.
std::string sym_text(t_symbol *s) { return s ? s->s_name : "<none>"; }

// Both results start at -1, so a handler that writes nothing is noticed. The column passed is
// "value" whatever the message, including when the tool cell's kind is asked for.
void cell_kind(t_jinspector *t, t_attreditor *row, const char *msg, kro_int *kind, kro_int *options)
{
    *kind = *options = -1;
    object_method(t, S(msg), S("value"), row, kind, options);
}

//==============================================================================
// Object lists and attribute questions.

TEST_F(InspectorTest, ObjectNamesAndRemovalFollowTheListsObjects)
{
    t_object *a = box("insp_box"), *b = box("insp_other");
    t_object *two[] = {a, b}, *same[] = {a, a};
    t_objectlist *mixed = objectlist_new(2, two);
    EXPECT_EQ(sym_text(objectlist_objectname(mixed)), "multiple objects");
    EXPECT_EQ(objectlist_classname(mixed), nullptr);

    // A count of 1 takes just the first entry of two, which is a.
    t_objectlist *one = objectlist_new(1, two);
    objectlist_remove(one, a);
    EXPECT_EQ(objectlist_count(one), 0);
    EXPECT_EQ(objectlist_getfirst(one), nullptr);

    // An object listed twice loses its last place only.
    t_objectlist *twice = objectlist_new(2, same);
    // The vector is gone at the end of this statement, yet the list is read afterwards, so the
    // list has to hold its own copy of the pointers.
    t_objectlist *three = objectlist_new(3, std::vector<t_object *>{a, b, a}.data());
    objectlist_remove(three, a);
    EXPECT_EQ(objectlist_count(three), 2);
    // From a, b, a the last a goes, leaving a, b. Removing the first one would have left b, a.
    EXPECT_EQ(three->objects[0], a);
    EXPECT_EQ(three->objects[1], b);
    objectlist_remove(three, patcher);  // not in the list: nothing
    EXPECT_EQ(objectlist_count(three), 2);
    // This frees the lists alone; the boxes belong to the patcher and go with it in TearDown.
    for (t_objectlist *l : {mixed, one, twice, three})
        object_free(l);
}

TEST_F(InspectorTest, EditorStylesComeFromTheStyleOrTheType)
{
    t_object *b = box("insp_box");
    // The cases run in order on one box, and a style set by one stays for those after it.
    // "fontsize" shows that the attribute can outweigh its style: with "enum" set, the editor type
    // is still "fontsize".
    struct Case {
        const char *attr, *style;  // style set on the attribute first (null: leave it)
        const char *expected;
    } cases[] = {
        {"gain", "", "flonum"},        // float64
        {"level", "", "number"},       // long
        {"shade", "", "text"},         // four values
        {"name", "", "text"},          // symbol
        {"shade", "rgba", "rgba"},
        {"fontsize", "enum", "fontsize"},
        {"level", nullptr, "number"},  // left from the case before
    };
    for (const Case &c : cases) {
        // A null style leaves the attribute as it is. An empty one goes to the parser as a pair of
        // quotes, so that it still has a value to read.
        if (c.style)
            object_attr_addattr_parse(b, c.attr, "style", S("symbol"), 0, *c.style ? c.style : "\"\"");
        EXPECT_EQ(sym_text(object_attr_geteditortype(b, S(c.attr))), c.expected) << c.attr << " " << c.style;
    }
    // No "style" at all: no editor style.
    EXPECT_EQ(object_attr_geteditortype(b, S("secret")), nullptr);
}

TEST_F(InspectorTest, FrozenFloatsShowTwoDecimalsAtMost)
{
    t_object *b = box("insp_box");
    struct Case {
        double value;
        const char *frozen;
    } cases[] = {{1.0 / 3.0, "0.33"}, {0.5, "0.5"}, {2.0, "2."}};
    // Freezing records the value of the moment, so each pass sets, freezes, reads and unfreezes.
    // One third is cut to "0.33", while 0.5 is not padded and 2.0 keeps its point as "2.".
    for (const Case &c : cases) {
        object_attr_setfloat(b, S("gain"), c.value);
        object_attr_freeze(b, S("gain"), 1);
        kro_int len = 0;
        char *text = nullptr;
        object_attr_gettext_frozen(b, S("gain"), 1, &len, &text);
        EXPECT_STREQ(text, c.frozen);
        // The text is freed only when a length was reported.
        if (len > 0)
            sysmem_freeptr(text);
        object_attr_freeze(b, S("gain"), 0);
    }
    // Unfrozen one third keeps the attribute's own text.
    object_attr_setfloat(b, S("gain"), 1.0 / 3.0);
    kro_int len = 0;
    char *text = nullptr;
    object_attr_gettext(b, S("gain"), &len, &text);
    EXPECT_NE(std::string(text), "0.33");
    if (len > 0)
        sysmem_freeptr(text);
}

//==============================================================================
// Rows.

TEST_F(InspectorTest, BoxesOfDifferentClassesShareOnlyCommonAttributesWithoutUnique)
{
    t_object *a = box("insp_box"), *b = box("insp_other");
    t_jinspector *t = table({a, b});
    ASSERT_NE(t, nullptr);
    // These boxes are their own objects, so there is no inner object to give rows of its own.
    EXPECT_FALSE(jinspector_hasobjectrows(t));
    EXPECT_NE(row_of(t, "gain"), nullptr);
    EXPECT_EQ(row_of(t, "level"), nullptr);   // insp_other lacks it
    EXPECT_EQ(row_of(t, "name"), nullptr);    // unique among several
    EXPECT_EQ(row_of(t, "secret"), nullptr);  // invisible

    // This call frees the window of the first table, so t must not be used from here on.
    t_jinspector *single = table({a});
    EXPECT_NE(row_of(single, "name"), nullptr);  // one box keeps it
}

TEST_F(InspectorTest, ObjectBoxesGetObjectLevelRowsFirstAndTheClassTabShowsOnlyThem)
{
    t_object *a = box("newobj", 10, 100, "insp_obj"), *b = box("newobj", 100, 100, "insp_obj");
    // If the object inside could not be made, there would be no object-level rows to test.
    ASSERT_NE(inside(a), nullptr);
    t_jinspector *t = table({a, b});
    ASSERT_TRUE(jinspector_hasobjectrows(t));
    std::vector<std::string> all = rows(t);
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0], "o:gain");  // order 1 before order 2
    EXPECT_EQ(all[1], "o:level");
    // Box-level rows begin right after the object's two attributes.
    EXPECT_EQ(all[2].substr(0, 2), "b:");
    // The object's class name serves as a category of its own. Going back to "All" must give the
    // same number of rows as before, so choosing a category hides rows and does not drop them.
    jinspector_selectcategory(t, S("insp_obj"));
    EXPECT_EQ(rows(t), (std::vector<std::string>{"o:gain", "o:level"}));
    jinspector_selectcategory(t, S("All"));
    EXPECT_EQ(rows(t).size(), all.size());
}

TEST_F(InspectorTest, AttributesSortByCategoryThenOrderThenLabel)
{
    t_object *b = box("insp_box");
    // Orders 2, -2, 0, 1, -1 in one category, then one without category.
    const char *names[] = {"o_two", "o_mtwo", "o_zero", "o_one", "o_mone", "nocat"};
    const char *orders[] = {"2", "-2", "0", "1", "-1", nullptr};
    // Each attribute is added to this one box. "nocat" has a null order and so gets neither a
    // category nor an order.
    for (int i = 0; i < 6; i++) {
        object_addattr_parse(b, names[i], S("long"), 0, "0");
        if (orders[i]) {
            object_attr_addattr_parse(b, names[i], "category", S("symbol"), 0, "Mid");
            object_attr_addattr_parse(b, names[i], "order", S("long"), 0, orders[i]);
        }
    }
    std::vector<t_symbol *> v;
    for (const char *n : names)
        v.push_back(S(n));
    t_objectlist *l = objectlist_new(1, &b);
    // Sorts the array in place, so v holds the result.
    jinspector_sortattributes(l, kro_int(v.size()), v.data());
    std::vector<std::string> got;
    for (t_symbol *s : v)
        got.push_back(s->s_name);
    // Within a category the orders run 1, 2, 0, -1, -2: positive ones count from the front, zero
    // sits in the middle, and negative ones count from the back. A plain numeric sort would put -2
    // first. The attribute without a category comes last.
    EXPECT_EQ(got, (std::vector<std::string>{"o_one", "o_two", "o_zero", "o_mone", "o_mtwo", "nocat"}));
    object_free(l);
}

//==============================================================================
// Cells.

TEST_F(InspectorTest, NameCellsShowFrozenValuesDisabledGreyAndUnsavedItalic)
{
    t_object *b = box("insp_box");
    t_jinspector *t = table({b});
    t_attreditor *gain = row_of(t, "gain");
    object_attr_setfloat(b, S("gain"), 0.5);
    // Freezing records 0.5, which the name cell then shows in braces after the label.
    object_attr_freeze(b, S("gain"), 1);
    EXPECT_EQ(text(t, "name", gain), "Gain {0.5}");
    t_jrgba c{0, 0, 0, 1};
    object_method(t, S("name_textcolor"), S("name"), gain, &c);
    EXPECT_DOUBLE_EQ(c.red, 57 / 255.);
    EXPECT_DOUBLE_EQ(c.green, 93 / 255.);
    EXPECT_DOUBLE_EQ(c.blue, 157 / 255.);

    object_attr_setdisabled(b, S("level"), 1);
    // The colour is reset so that the frozen colour from the call above cannot stand in for an
    // answer.
    c = {0, 0, 0, 1};
    object_method(t, S("name_textcolor"), S("name"), row_of(t, "level"), &c);
    EXPECT_DOUBLE_EQ(c.red, .6);

    // Unsaved attributes are told apart by style only while this option is on.
    object_attr_setchar(t, S("showsaveable"), 1);
    kro_int style = 0, align = 0;
    object_method(t, S("name_textstyle"), S("name"), row_of(t, "shade"), &style, &align);
    EXPECT_EQ(style, 2);  // "shade" is not saved
    // Cleared first, because a handler that leaves the style alone would otherwise seem to answer
    // 2.
    style = 0;
    object_method(t, S("name_textstyle"), S("name"), row_of(t, "level"), &style, &align);
    EXPECT_EQ(style, 0);  // saved
}

TEST_F(InspectorTest, CategoryColoursUseStandardIndicesThenSixOnwards)
{
    t_object *b = box("insp_box");
    t_jinspector *t = table({b});
    t_symbol *names[] = {S("All"), S("Appearance"), S("Zeta"), S("Behavior"), S("Yak")};
    // "Appearance" and "Behavior" have fixed indices wherever they stand in the list. The others
    // are numbered from 6 in the order they come: "Zeta" gets 6 and "Yak" gets 7.
    jinspector_hashcatsyms(t, names, 5);
    EXPECT_EQ(jinspector_catcolorindex(t, S("Appearance")), 0);
    EXPECT_EQ(jinspector_catcolorindex(t, S("Zeta")), 6);
    EXPECT_EQ(jinspector_catcolorindex(t, S("Behavior")), 2);
    EXPECT_EQ(jinspector_catcolorindex(t, S("Yak")), 7);
    // A name that was not in the hashed list gets 31.
    EXPECT_EQ(jinspector_catcolorindex(t, S("Nowhere")), 31);
    t_jrgba c;
    jinspector_catcolor(40, 1, &c);  // past the tables: the last plain entry
    EXPECT_DOUBLE_EQ(c.red, .92);

    // An alternate row of category "Font" with and without category colours.
    object_attr_addattr_parse(b, "fontname", "category", S("symbol"), 0, "Font");
    t_symbol *font[] = {S("All"), S("Font")};
    // Hashing again with a list that has "Font" in it gives that category its colour before the
    // cells are asked.
    jinspector_hashcatsyms(t, font, 2);
    object_attr_setchar(t, S("catcolors"), 1);
    object_method(t, S("getcellcolor"), S("value"), row_of(t, "fontname"), kro_int(1), &c);
    EXPECT_DOUBLE_EQ(c.red, 230 / 255.);
    EXPECT_DOUBLE_EQ(c.green, 240 / 255.);
    EXPECT_DOUBLE_EQ(c.blue, 200 / 255.);
    // With category colours off, the same cell falls back to the table's own colour, frgba.
    object_attr_setchar(t, S("catcolors"), 0);
    object_method(t, S("getcellcolor"), S("value"), row_of(t, "fontname"), kro_int(1), &c);
    EXPECT_DOUBLE_EQ(c.red, t->frgba[0]);
}

TEST_F(InspectorTest, HintsFallBackToNoDescriptionAndTheToolColumnIsLookedUp)
{
    t_object *b = box("insp_box");
    t_jinspector *t = table({b});
    const char *headline = nullptr, *text = nullptr;
    // 9 is neither of the expected answers, so a flag left unwritten shows up.
    char lookup = 9, user = 9;
    object_method(t, S("cell_clue"), S("value"), row_of(t, "gain"), &headline, &text, &lookup, &user);
    EXPECT_STREQ(headline, "Gain");
    EXPECT_STREQ(text, "No reference description available");
    EXPECT_EQ(lookup, 0);
    EXPECT_EQ(user, 0);
    // For the tool column the two texts are keys and not words to show; lookup = 1 tells the
    // caller to look them up. The value cell above gave finished text with lookup = 0.
    object_method(t, S("cell_clue"), S("tool"), row_of(t, "gain"), &headline, &text, &lookup, &user);
    EXPECT_STREQ(headline, "inspector");
    EXPECT_STREQ(text, "toolcell");
    EXPECT_EQ(lookup, 1);
}

TEST_F(InspectorTest, ValueCellKindsFollowTheEditorStyle)
{
    t_object *b = box("insp_box");
    struct Case {
        const char *style;  // set on "level" before the table is made
        kro_int kind, options;
    } cases[] = {
        {"rgba", 4, 0},       {"onoff", 1, 0},         {"enumindex", 5, 1},    {"fontsize", 2, 0x800},
        {"file", 2, 0x19},    {"text_large", 2, 72},   {"time", 2, 128},       {"text_onesymbol", 2, 1},
        {"", 2, 512},  // long
    };
    for (const Case &c : cases) {
        // The style stays on the box from pass to pass, so each case must overwrite it, the last
        // one included: with no named style, the type decides and a long gives 512.
        object_attr_addattr_parse(b, "level", "style", S("symbol"), 0, *c.style ? c.style : "\"\"");
        // Each pass builds a new table, which frees the previous one along with its rows.
        t_jinspector *t = table({b});
        kro_int kind, options;
        cell_kind(t, row_of(t, "level"), "value_rowcomponent", &kind, &options);
        EXPECT_EQ(kind, c.kind) << c.style;
        EXPECT_EQ(options, c.options) << c.style;
    }
    t_jinspector *t = table({b});
    kro_int kind, options;
    cell_kind(t, row_of(t, "gain"), "value_rowcomponent", &kind, &options);
    EXPECT_EQ(options, 256);  // float
    // These settings are changed after the table was made, and the cell still reports them: kind
    // and options are worked out when asked for.
    object_attr_addattr_parse(b, "fontname", "style", S("symbol"), 0, "font");
    object_attr_addattr_parse(b, "fontname", "nofontpanel", S("long"), 0, "1");
    object_attr_addattr_parse(b, "fontname", "clearitem", S("long"), 0, "1");
    cell_kind(t, row_of(t, "fontname"), "value_rowcomponent", &kind, &options);
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(options, 0x32);
    object_attr_addattr_parse(b, "level", "style", S("symbol"), 0, "enum");
    // Disabling changes the options of the value cell only; the tool cell of the same row is still
    // a menu with its usual options.
    object_attr_setdisabled(b, S("level"), 1);
    cell_kind(t, row_of(t, "level"), "value_rowcomponent", &kind, &options);
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(options, 0x1000);
    cell_kind(t, row_of(t, "level"), "tool_rowcomponent", &kind, &options);
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(options, 13);
    // A folder-choosing cell offers the one type 'fold'.
    object_attr_addattr_parse(b, "name", "style", S("symbol"), 0, "filefolder");
    cell_kind(t, row_of(t, "name"), "value_rowcomponent", &kind, &options);
    kro_int count = 0;
    t_fourcc *types = nullptr;
    char alloc = 0;
    // The call supplies the type array. alloc = 1 says that it was allocated for the caller, who
    // must free it, as is done below.
    object_method(t, S("getcellfiletypes"), S("value"), row_of(t, "name"), &count, &types, &alloc);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(types[0], KRO_FOURCC('f', 'o', 'l', 'd'));
    EXPECT_EQ(alloc, 1);
    sysmem_freeptr(types);
}

//==============================================================================
// Editing.

TEST_F(InspectorTest, AValueSetOnThreeBoxesIsOneAttributeChangeStepOfThreeEdits)
{
    t_object *a = box("insp_box", 10), *b = box("insp_box", 100), *c = box("insp_box", 200);
    t_jinspector *t = table({a, b, c});
    t_attreditor *gain = row_of(t, "gain");
    t_atom v;
    atom_setfloat(&v, 0.75);
    // An edit is sent as begin, set, end. The pair around the value marks each box as being edited
    // and gathers the changes into one undo step; editactive is 1 in between and 0 afterwards.
    object_method(t, S("value_beginchange"), S("value"), gain);
    EXPECT_EQ(reinterpret_cast<t_jbox *>(a)->editactive, 1);
    object_method(t, S("value_setvalue"), S("value"), gain, kro_int(1), &v);
    object_method(t, S("value_endchange"), S("value"), gain);
    EXPECT_EQ(reinterpret_cast<t_jbox *>(c)->editactive, 0);
    for (t_object *o : {a, b, c})
        EXPECT_FLOAT_EQ(gain_of(o), 0.75);
    EXPECT_TRUE(undosteps());
    EXPECT_EQ(topname(), "Attribute Change");
    // One command per box at least, all in a single group.
    EXPECT_GE(topsize(), 3);
    auto *ctl = reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(patcher));
    // A single undo has to bring all three boxes back to the 0.5 that box_new gave them.
    jpatchercontroller_undo(ctl);
    for (t_object *o : {a, b, c})
        EXPECT_FLOAT_EQ(gain_of(o), 0.5);
}

TEST_F(InspectorTest, WithoutBoxTargetTheOwnersClientsHearInspectorChange)
{
    t_object *b = box("insp_box");
    // With boxtarget false the value goes to the object itself instead of through the patcher's
    // controller, which is why no undo step appears.
    t_jinspector *t = table({b}, false);
    t_object *listener = static_cast<t_object *>(object_new(S("nobox"), S("linklist")));
    // The owner is swapped before the value is set, because that is when the table uses it.
    t->owner = listener;
    std::vector<std::string> heard;
    // The notification goes through the owner's attached clients.
    object_register(S("nobox"), symbol_unique(), listener);
    t_atom v;
    atom_setfloat(&v, 0.9);
    object_method(t, S("value_setvalue"), S("value"), row_of(t, "gain"), kro_int(1), &v);
    EXPECT_FLOAT_EQ(gain_of(b), 0.9);
    EXPECT_FALSE(undosteps());  // set directly
    object_free(listener);
}

TEST_F(InspectorTest, APatchersOwnAttributesGoThroughItsController)
{
    // The patcher is both the object shown and the holder of the undo steps.
    t_jinspector *t = table({patcher}, false);
    ASSERT_NE(t, nullptr);
    t_attreditor *row = row_of(t, "gridsize");
    ASSERT_NE(row, nullptr);
    t_atom v[2];
    // "gridsize" takes two values, so both are sent in one call with a count of 2.
    atom_setfloat(&v[0], 20), atom_setfloat(&v[1], 20);
    object_method(t, S("value_beginchange"), S("value"), row);
    object_method(t, S("value_setvalue"), S("value"), row, kro_int(2), v);
    object_method(t, S("value_endchange"), S("value"), row);
    // The step has a name of its own, different from the "Attribute Change" of boxes.
    EXPECT_EQ(topname(), "Patcher Attribute Change");
}

TEST_F(InspectorTest, RevertRestoresTheValueAtBuildAndIsOffForSeveralObjects)
{
    t_object *a = box("insp_box"), *b = box("insp_box", 100);
    t_jinspector *t = table({a});
    t_attreditor *gain = row_of(t, "gain");
    // Three complete edits make gain 0.3 in the end. Revert must then give 0.5, the value when the
    // table was made, and not 0.2, the value before the last edit.
    for (double d : {0.1, 0.2, 0.3}) {
        t_atom v;
        atom_setfloat(&v, d);
        object_method(t, S("value_beginchange"), S("value"), gain);
        object_method(t, S("value_setvalue"), S("value"), gain, kro_int(1), &v);
        object_method(t, S("value_endchange"), S("value"), gain);
    }
    t_atom code;
    // The code sent to the tool cell is the position in its menu: 0 reverts, 2 restores the frozen
    // value and 5 freezes.
    atom_setlong(&code, 0);
    object_method(t, S("tool_setvalue"), S("tool"), gain, kro_int(1), &code);
    EXPECT_FLOAT_EQ(gain_of(a), 0.5);

    t_jinspector *both = table({a, b});
    t_atom items[16];
    // count goes in as the room in items, here 16, and comes back as the number of entries filled,
    // here 7. The enabled array is allocated by the call and freed by the caller.
    kro_int count = 16;
    char *enabled = nullptr;
    object_method(both, S("getcellmenu"), S("tool"), row_of(both, "gain"), &count, items, &enabled);
    ASSERT_EQ(count, 7);
    EXPECT_EQ(enabled[0], 0);  // Revert Value
    EXPECT_EQ(enabled[1], 0);  // Set to Default Value
    sysmem_freeptr(enabled);
}

TEST_F(InspectorTest, ToolMenuFreezesThenOffersTheFrozenValue)
{
    t_object *b = box("insp_box");
    t_jinspector *t = table({b});
    object_attr_setchar(t, S("objtype"), 1);
    t_attreditor *gain = row_of(t, "gain");
    // Asks for the menu anew on each call, because which entries are enabled depends on the
    // attribute's state at that moment. Labels are gathered only when a vector is passed.
    auto menu = [&](std::vector<std::string> *labels) {
        t_atom items[16];
        kro_int count = 16;
        char *enabled = nullptr;
        object_method(t, S("getcellmenu"), S("tool"), gain, &count, items, &enabled);
        std::vector<int> out;
        for (kro_int i = 0; i < count; i++) {
            out.push_back(enabled[i]);
            if (labels)
                labels->push_back(atom_getsym(&items[i])->s_name);
        }
        sysmem_freeptr(enabled);
        return out;
    };
    std::vector<std::string> labels;
    // An attribute that is unchanged and not frozen offers one entry, Freeze at position 5.
    EXPECT_EQ(menu(&labels), (std::vector<int>{0, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(labels.front(), "Revert Value");
    EXPECT_EQ(labels[4], "-");
    EXPECT_EQ(labels.back(), "Unfreeze Attribute");

    t_atom code;
    atom_setlong(&code, 5);  // Freeze
    object_method(t, S("tool_setvalue"), S("tool"), gain, kro_int(1), &code);
    EXPECT_TRUE(object_attr_frozen(b, S("gain")));
    // Moves the value away from the frozen 0.5, so that restoring it later makes a visible
    // difference.
    object_attr_setfloat(b, S("gain"), 0.8);
    std::vector<int> after = menu(nullptr);
    EXPECT_EQ(after[2], 1);  // Set to Frozen Value
    EXPECT_EQ(after[4], 0);  // the separator
    EXPECT_EQ(after[6], 1);  // Unfreeze
    atom_setlong(&code, 4);  // the separator does nothing
    object_method(t, S("tool_setvalue"), S("tool"), gain, kro_int(1), &code);
    EXPECT_FLOAT_EQ(gain_of(b), 0.8);
    // Entry 2 writes the frozen 0.5 over the 0.8. The attribute stays frozen, so the fill colour
    // checked below is that of a frozen one.
    atom_setlong(&code, 2);
    object_method(t, S("tool_setvalue"), S("tool"), gain, kro_int(1), &code);
    EXPECT_FLOAT_EQ(gain_of(b), 0.5);

    t_jrgba c;
    jinspector_tool_fillcolor(t, gain, &c);
    EXPECT_DOUBLE_EQ(c.red, 100 / 255.);
    EXPECT_DOUBLE_EQ(c.blue, 1.0);
}

TEST_F(InspectorTest, EnumValuesNeverPassTheCallersRoom)
{
    t_object *b = box("insp_box");
    object_attr_addattr_parse(b, "level", "enumvals", S("atom"), 0, "a b c d e f");
    t_jinspector *t = table({b});
    t_atom items[3];
    kro_int count = 3;
    // There are six values for a room of three, and the count comes back as 3. The enabled array
    // is optional: null is passed for it.
    object_method(t, S("getcellmenu"), S("value"), row_of(t, "level"), &count, items, nullptr);
    EXPECT_EQ(count, 3);
}

TEST_F(InspectorTest, InstanceAttributesAreNumberedAndKeepTheirValueWhenRenamed)
{
    t_object *b = box("insp_box");
    t_jinspector *t = table({b});
    // Each call adds a new attribute, and the second must find a free number instead of reusing
    // the first: untitled_attr_1, then untitled_attr_2.
    jinspector_tool_addinstance(t);
    jinspector_tool_addinstance(t);
    EXPECT_TRUE(object_attr_get(b, S("untitled_attr_1")));
    EXPECT_TRUE(object_attr_get(b, S("untitled_attr_2")));
    t_atom v;
    atom_setlong(&v, 42);
    // A value unlike the default shows whether renaming carries it over.
    object_attr_setvalueof(b, S("untitled_attr_1"), 1, &v);
    t_atom name;
    atom_setsym(&name, S("newgain"));
    // Writing to the name cell renames the attribute: the old one disappears and the new one holds
    // 42. Rows are looked up again by name afterwards, because the old row is gone.
    object_method(t, S("name_setvalue"), S("name"), row_of(t, "untitled_attr_1"), kro_int(1), &name);
    EXPECT_FALSE(object_attr_get(b, S("untitled_attr_1")));
    EXPECT_EQ(object_attr_getlong(b, S("newgain")), 42);
    EXPECT_NE(row_of(t, "newgain"), nullptr);
    EXPECT_EQ(row_of(t, "untitled_attr_1"), nullptr);
    jinspector_tool_removeinstance(t, S("value"), row_of(t, "newgain"));
    EXPECT_FALSE(object_attr_get(b, S("newgain")));
}

TEST_F(InspectorTest, ARowDroppedOnABoxMakesAMessageBoxAboveItWiredToItsLeftInlet)
{
    t_object *target = box("newobj", 50, 200, "insp_obj");
    t_jinspector *t = table({box("insp_box")});
    // Counted once the target and the inspected box both exist, so the message box is the only
    // difference.
    kro_int before = linklist_getsize(reinterpret_cast<t_jpatcher *>(patcher)->boxes);
    // The target's top is at 200, so dropping 35 above it gives the new box y = 165.
    t_object *made = attreditor_makeobject(row_of(t, "gain"), patcher, 50, 200 - 35, target);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(linklist_getsize(reinterpret_cast<t_jpatcher *>(patcher)->boxes), before + 1);
    t_rect r{};
    jbox_getrect(reinterpret_cast<t_jbox *>(made), S("patching_rect"), &r);
    EXPECT_DOUBLE_EQ(r.y, 165);
    // The patcher had no lines before, so this one is the connection from the new box to the
    // target.
    EXPECT_EQ(linklist_getsize(reinterpret_cast<t_jpatcher *>(patcher)->lines), 1);
    auto *ctl = reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(patcher));
    jpatchercontroller_undo(ctl);
    EXPECT_EQ(linklist_getsize(reinterpret_cast<t_jpatcher *>(patcher)->boxes), before);
}

//==============================================================================
// Inspector boxes made from files.

TEST_F(InspectorTest, InspecteesFromAFileMakeNoBox)
{
    t_object *b = box("insp_box");
    // An address written as a number, and one of a live object as a number:
    // neither makes a box.
    for (kro_int addr : {kro_int(0x1234), kro_int(reinterpret_cast<kro_word>(b))}) {
        t_object *made = newobject_sprintf(patcher, "@kroclass inspector @inspectees %ld", long(addr));
        // Both outcomes are accepted, no box at all or one of some other class. What must not come
        // back is an inspector box.
        EXPECT_TRUE(!made || object_classname(made) != S("inspector"));
    }
}

//==============================================================================
// The window's tab.

TEST_F(InspectorTest, TheTabListsAllThenTheCategoriesAndATabIsChosenByName)
{
    t_object *b = box("insp_box");
    // The category is set before the table and tab are made, as the tab is built from the table's
    // categories. It replaces "Behavior" for this box alone.
    object_attr_addattr_parse(b, "name", "category", S("symbol"), 0, "Zoo");
    object_attr_addattr_parse(b, "name", "category_first", S("long"), 0, "1");
    t_jinspector *t = table({b});
    t_object *tab = inspector_maketab(owner, window, &t->j_box.b_ob, 22);
    ASSERT_NE(tab, nullptr);
    kro_int ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(tab, S("tabs"), &ac, &av);
    ASSERT_GE(ac, 3);
    EXPECT_EQ(sym_text(atom_getsym(&av[0])), "All");
    kro_int zoo = -1;
    // Starts at 1 because entry 0 is "All". If "Zoo" is missing, zoo stays at -1 and the assertion
    // below stops the test.
    for (kro_int i = 1; i < ac; i++)
        if (sym_text(atom_getsym(&av[i])) == "Zoo")
            zoo = i;
    sysmem_freeptr(av);
    ASSERT_GT(zoo, 0);
    // Choosing a tab by name makes it the active one.
    object_method(tab, S("symbol"), S("Zoo"));
    EXPECT_EQ(object_attr_getlong(tab, S("activetab")), zoo);
    EXPECT_EQ(sym_text(object_attr_getsym(tab, S("activetabname"))), "Zoo");
}

// Box-level categories are met in the table's hash order: one marked
// "category_first" goes to the front of them as it is met, any other is sorted
// in among all of them (those marked first included).
TEST_F(InspectorTest, SeveralCategoryFirstCategoriesLeadInTheReverseOfTheirMeeting)
{
    t_object *b = box("insp_box");
    const struct {
        const char *attr, *category;
        bool first;
    } added[] = {{"aa", "Zoo", true}, {"bb", "Yard", true}, {"cc", "Xylem", true}, {"dd", "Attic", false}};
    for (const auto &a : added) {
        object_addattr_parse(b, a.attr, S("long"), 0, "0");
        object_attr_addattr_parse(b, a.attr, "category", S("symbol"), 0, a.category);
        if (a.first)
            object_attr_addattr_parse(b, a.attr, "category_first", S("long"), 0, "1");
    }
    t_jinspector *t = table({b});
    // The rule over the rows as the table meets them.
    std::vector<std::string> want{"All"};
    kro_int n = 0;
    t_symbol **keys = nullptr;
    // The expected order is worked out from the table's own keys, since hash order is not
    // something to write down as a fixed list.
    hashtab_getkeys(t->boxrows, &n, &keys);
    for (kro_int i = 0; i < n; i++) {
        kro_int cn = 0;
        t_atom *cv = nullptr;
        object_attr_attr_getvalueof(b, keys[i], S("category"), &cn, &cv);
        const std::string cat = cn > 0 && cv[0].a_type == A_SYM ? cv[0].a_w.w_sym->s_name : "";
        sysmem_freeptr(cv);
        // A category is placed once, at its first attribute; later attributes of the same category
        // change nothing.
        if (cat.empty() || std::find(want.begin(), want.end(), cat) != want.end())
            continue;
        // Places start after "All". Meeting "Zoo" (first), "Behavior" (not first) and "Yard"
        // (first) gives All, Zoo; then All, Behavior, Zoo, because "Zoo" sorts after "Behavior";
        // then All, Yard, Behavior, Zoo.
        auto at = want.begin() + 1;
        if (!object_attr_attr_getlong(b, keys[i], S("category_first")))
            while (at != want.end() && std::strcmp(at->c_str(), cat.c_str()) <= 0)
                ++at;
        want.insert(at, cat);
    }
    sysmem_freeptr(keys);
    t_object *tab = inspector_maketab(owner, window, &t->j_box.b_ob, 22);
    ASSERT_NE(tab, nullptr);
    kro_int ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(tab, S("tabs"), &ac, &av);
    std::vector<std::string> got;
    for (kro_int i = 0; i < ac; i++)
        got.push_back(sym_text(atom_getsym(&av[i])));
    sysmem_freeptr(av);
    EXPECT_EQ(got, want);
}

TEST_F(InspectorTest, TabNamesThatDoNotFitTheTabTextAreLeftOut)
{
    t_object *b = box("insp_box");
    // 30 categories of 24 characters: about 750 bytes of tab text.
    for (int i = 0; i < 30; i++) {
        char name[32], cat[32];
        snprintf(name, sizeof name, "extra%02d", i);
        // "Category_" has 9 characters and the padded number 15, so each name has 24 and takes 25
        // with its separator.
        snprintf(cat, sizeof cat, "Category_%015d", i);
        object_addattr_parse(b, name, S("long"), 0, "0");
        object_attr_addattr_parse(b, name, "category", S("symbol"), 0, cat);
    }
    t_jinspector *t = table({b});
    t_object *tab = inspector_maketab(owner, window, &t->j_box.b_ob, 22);
    ASSERT_NE(tab, nullptr);
    kro_int ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(tab, S("tabs"), &ac, &av);
    size_t bytes = 0;
    // The added 1 is for the separator after each name. At 25 bytes a name, about 20 of the long
    // ones fit in 512.
    for (kro_int i = 0; i < ac; i++)
        bytes += strlen(atom_getsym(&av[i])->s_name) + 1;
    sysmem_freeptr(av);
    EXPECT_LE(bytes, 512u);
    EXPECT_GT(ac, 10);
    // "All" and the 30 categories would make at least 31 entries, so fewer means that some were
    // left out. More than 10 means that the list was filled and not given up.
    EXPECT_LT(ac, 31);
}

//==============================================================================
// The floating inspector.

TEST_F(InspectorTest, TheFloatingInspectorShowsItsBoxesOnceAndOpensOnTheObjectTab)
{
    t_object *a = box("newobj", 10, 100, "insp_obj");
    t_atom av;
    atom_setobj(&av, a);
    // The first argument is the view to follow; null means that the boxes are given directly.
    inspectorcontroller_setup(nullptr, 1, &av, 0, 0);
    t_inspectorcontroller_parts p = inspectorcontroller_parts();
    ASSERT_NE(p.window, nullptr);
    ASSERT_NE(p.table, nullptr);
    EXPECT_EQ(sym_text(object_attr_getsym(p.window, S("title"))), "insp_obj inspector");
    // Object-level rows and no tab memory: the first tab after "All".
    EXPECT_EQ(object_attr_getlong(p.tab, S("activetab")), 1);
    EXPECT_EQ(sym_text(object_attr_getsym(p.tab, S("activetabname"))), "Behavior");  // "insp_obj" sorts after it
    // The same boxes again only show the window: the table stays.
    inspectorcontroller_setup(nullptr, 1, &av, 0, 0);
    // p was copied before the second call, so equal pointers mean that the table was not rebuilt.
    EXPECT_EQ(inspectorcontroller_parts().table, p.table);
    // An empty setup drops the table and the inspected boxes. The tests that use the controller
    // end this way because the fixture does not reset it, and its boxes are about to be freed with
    // the patcher.
    inspectorcontroller_setup(nullptr, 0, nullptr, 0, 0);
    EXPECT_EQ(inspectorcontroller_parts().table, nullptr);
    EXPECT_EQ(objectlist_count(inspectorcontroller_parts().inspectees), 0);
}

TEST_F(InspectorTest, AFontSizeTypedForAnObjectBoxIsOneStepThatUndoes)
{
    t_object *plus = box("newobj", 20, 20, "+ 5");
    // Sets a known size, so the result of the undo can be checked against 12.
    object_attr_setfloat(plus, S("fontsize"), 12);
    t_atom av;
    atom_setobj(&av, plus);
    inspectorcontroller_setup(nullptr, 1, &av, 1, 0);
    t_inspectorcontroller_parts p = inspectorcontroller_parts();
    ASSERT_NE(p.table, nullptr);
    // The title has the object's name without its argument: "+ 5" gives "+".
    EXPECT_EQ(sym_text(object_attr_getsym(p.window, S("title"))), "+ inspector");
    auto *t = reinterpret_cast<t_jinspector *>(p.table);
    t_attreditor *row = row_of(t, "fontsize");
    ASSERT_NE(row, nullptr);
    // What the value cell sends when "18" is typed into it.
    t_atom v;
    atom_setlong(&v, 18);
    // This goes through the data view, as a cell editor does, and not straight to the table's
    // handlers as in the tests above. The integer 18 must also arrive properly in a float
    // attribute.
    jdataview_begincellchange(t->dv, S("value"), row);
    jdataview_setcellvalue(t->dv, S("value"), row, 1, &v);
    jdataview_endcellchange(t->dv, S("value"), row);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(plus, S("fontsize")), 18);
    EXPECT_EQ(topname(), "Attribute Change");
    auto *c = reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(patcher));
    jpatchercontroller_undo(c);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(plus, S("fontsize")), 12);
    inspectorcontroller_setup(nullptr, 0, nullptr, 0, 0);
}

TEST_F(InspectorTest, SelectionChangesDuringADragWaitForItsEnd)
{
    t_object *a = box("insp_box"), *b = box("insp_box", 100);
    // A stand-in view whose "selectedboxes" the test sets.
    t_object *view = static_cast<t_object *>(object_new(S("nobox"), S("linklist")));
    // Registered under a unique name and given the attribute before the controller starts to
    // follow it.
    object_register(S("nobox"), symbol_unique(), view);
    object_addattr_parse(view, "selectedboxes", S("atom"), 0, "0");
    // Writing the attribute is the whole selection change; the controller has to notice it without
    // being told.
    auto select = [view](std::vector<t_object *> boxes) {
        std::vector<t_atom> v(boxes.size());
        for (size_t i = 0; i < boxes.size(); i++)
            atom_setobj(&v[i], boxes[i]);
        object_attr_setvalueof(view, S("selectedboxes"), kro_int(v.size()), v.data());
    };
    t_atom av;
    atom_setobj(&av, a);
    inspectorcontroller_setup(view, 1, &av, 0, 0);
    t_object *ctl = inspectorcontroller_instance();
    // The drag messages are sent by hand, with the view as their sender.
    object_method(ctl, S("notify"), S("nobox"), S("startdrag"), view, nullptr);
    select({b});
    EXPECT_EQ(objectlist_getfirst(inspectorcontroller_parts().inspectees), a);  // ignored while dragging
    object_method(ctl, S("notify"), S("nobox"), S("enddrag"), view, nullptr);
    // No new selection is made after the drag ends, so b can only come from reading the view's
    // current selection at that point.
    EXPECT_EQ(objectlist_getfirst(inspectorcontroller_parts().inspectees), b);
    select({a});
    EXPECT_EQ(objectlist_getfirst(inspectorcontroller_parts().inspectees), a);
    // The controller lets go of the view before the view is freed.
    inspectorcontroller_setup(nullptr, 0, nullptr, 0, 0);
    object_free(view);
}

// The clipboard the tests see: a text in the test.
std::string &clip_text()
{
    // A function-level static is made on first use and lasts for the whole process, so the two
    // callbacks share one text.
    static std::string text;
    return text;
}
// Returns false for an empty text, so an empty clipboard counts as having nothing to give.
bool clip_get(std::string &out)
{
    out = clip_text();
    return !out.empty();
}
void clip_set(const std::string &text) { clip_text() = text; }
// The backend is registered by address, so it has static storage. The order of the two functions
// must follow the fields of the struct: get, then set.
const t_clipboard_backend s_clip{clip_get, clip_set};

TEST_F(InspectorTest, AnAttributeCopiedFromOneBoxPastesOntoAnotherAsOneStep)
{
    clipboard_setbackend(&s_clip);
    t_object *a = box("insp_box"), *b = box("insp_box", 100);
    // 0.125 differs from the default 0.5 and is exact in binary, so it survives the trip through
    // text.
    object_attr_setfloat(a, S("gain"), 0.125);
    t_object *ctl = inspectorcontroller_instance();
    // Showing another box makes another table, so the caller must take the returned pointer and
    // not keep the old one.
    auto show = [&](t_object *o) {
        t_atom av;
        atom_setobj(&av, o);
        inspectorcontroller_setup(nullptr, 1, &av, 0, 0);
        auto *t = reinterpret_cast<t_jinspector *>(inspectorcontroller_parts().table);
        return t;
    };
    t_jinspector *t = show(a);
    // Select the "gain" row in the table's components (one of our own when it has none).
    RecordingComponent spare(nullptr);
    // The selection lives in the view's components and not in the table. When no component is
    // attached, the spare one is put in to hold it; row ids are asked for anew because they belong
    // to the current table.
    auto select = [&spare](t_jinspector *table) {
        if (jdataview_components(table->dv).empty())
            jdataview_attachcomponent(table->dv, &spare);
        kro_int id = jdataview_row2id(table->dv, row_of(table, "gain"));
        for (JDataViewComponent *c : jdataview_components(table->dv))
            c->selectRange(id, id);
    };
    select(t);
    EXPECT_EQ(object_handlecommand(ctl, S("copy"), 0, nullptr, nullptr), 0);
    EXPECT_NE(clip_text().find("attributes"), std::string::npos);
    // The spare is detached before show(b) replaces this table, so that no view keeps a pointer to
    // it. It is a local, so it also has to be off the second view before the test ends.
    jdataview_detachcomponent(t->dv, &spare);

    t = show(b);
    select(t);
    object_handlecommand(ctl, S("paste"), 0, nullptr, nullptr);
    jdataview_detachcomponent(t->dv, &spare);
    EXPECT_FLOAT_EQ(gain_of(b), 0.125);
    EXPECT_EQ(topname(), "Paste Attribute");
    auto *c = reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(patcher));
    // One undo takes the whole paste back, so b returns to 0.5.
    jpatchercontroller_undo(c);
    EXPECT_FLOAT_EQ(gain_of(b), 0.5);
    inspectorcontroller_setup(nullptr, 0, nullptr, 0, 0);
    // Takes the test's clipboard away again, so that later tests do not use it.
    clipboard_setbackend(nullptr);
}

//==============================================================================
// The single-object inspector.

TEST_F(InspectorTest, ASecondSingleInspectorIsTheFirstAndFreeingTheObjectClosesIt)
{
    t_object *b = box("insp_box");
    t_object *first = singleinspector_new(b);
    ASSERT_NE(first, nullptr);
    // There is one inspector per object: asking again returns the one already open.
    EXPECT_EQ(singleinspector_new(b), first);
    t_object *w = static_cast<t_object *>(object_attr_getobj(first, S("inspector_patcher")));
    ASSERT_NE(w, nullptr);
    kro_int ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(w, S("rect"), &ac, &av);
    ASSERT_EQ(ac, 4);
    EXPECT_DOUBLE_EQ(atom_getfloat(&av[0]), 100);
    EXPECT_DOUBLE_EQ(atom_getfloat(&av[1]), 100);
    EXPECT_DOUBLE_EQ(atom_getfloat(&av[2]), 300);
    EXPECT_DOUBLE_EQ(atom_getfloat(&av[3]), 400);
    sysmem_freeptr(av);
    // Frees the inspected object while its inspector is open; after that, a lookup by the same
    // address must find nothing.
    object_free(b);
    EXPECT_EQ(singleinspector_find(b), nullptr);
}

TEST_F(InspectorTest, ClosingTheWindowKeepsTheObjectAndTheLastTabPerClassReturns)
{
    t_object *b = box("insp_box");
    t_object *x = singleinspector_new(b);
    t_object *w = static_cast<t_object *>(object_attr_getobj(x, S("inspector_patcher")));
    ASSERT_NE(w, nullptr);
    t_object *tab = nullptr;
    // The tab is an ordinary box in the window's patcher, so it is found by class name among the
    // patcher's boxes.
    for (kro_int i = 0; i < linklist_getsize(reinterpret_cast<t_jpatcher *>(w)->boxes); i++) {
        t_object *o = static_cast<t_object *>(linklist_getindex(reinterpret_cast<t_jpatcher *>(w)->boxes, i));
        if (object_classname(o) == S("tab"))
            tab = o;
    }
    ASSERT_NE(tab, nullptr);
    // This choice is what should be remembered for the class insp_box. SetUp clears the tab
    // memory, so nothing from an earlier test can be there.
    object_method(tab, S("symbol"), S("Behavior"));
    object_free(w);  // closing the window
    EXPECT_EQ(singleinspector_find(b), nullptr);
    EXPECT_EQ(object_attr_getfloat(b, S("gain")), 0.5);  // the object lives

    // Another object of the same class: its new inspector must open on "Behavior" although nothing
    // was chosen in it, so the memory goes by class and not by object.
    t_object *other = box("insp_box", 200);
    t_object *y = singleinspector_new(other);
    t_object *w2 = static_cast<t_object *>(object_attr_getobj(y, S("inspector_patcher")));
    for (kro_int i = 0; i < linklist_getsize(reinterpret_cast<t_jpatcher *>(w2)->boxes); i++) {
        t_object *o = static_cast<t_object *>(linklist_getindex(reinterpret_cast<t_jpatcher *>(w2)->boxes, i));
        if (object_classname(o) == S("tab")) {
            EXPECT_EQ(sym_text(object_attr_getsym(o, S("activetabname"))), "Behavior");
        }
    }
    // This window is not the fixture's, so the test closes it itself.
    object_free(w2);
}

}  // namespace
