// jboxattr_test.cpp - the box attributes: colours, scripting names, size
// limits through the setters, the presentation switch, background, refused
// values, and the metadata every box attribute carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/linklist.h"
#include "kro/sysmem.h"
#include "patcher/jbox_fixture.h"
#include "graphics/jgraphics_internal.h"
#include "obex/attrattr_internal.h"

using namespace kro_test;

namespace {

// Sets box attributes by name and checks the stored fields, the result codes and the notifications
// that follow. The fixture's set() passes a list of atoms through the general attribute call, so a
// test goes the same way as any outside caller, including refusals of read-only attributes. A
// result of 0 means the value was taken and -1 that it was refused. Name and order tests also
// depend on state kept by the patcher, namely its table of scripting names and its box list, so
// the order in which boxes are made and named matters.
class BoxAttr : public BoxTest {
protected:
    kro_int set(t_jbox *b, const char *name, std::vector<t_atom> av)
    {
        return object_attr_setvalueof(b, gensym(name), kro_int(av.size()), av.data());
    }
};

TEST_F(BoxAttr, ColorTakesAPaletteIndexThreeOrFourValuesAndRefusesTwo)
{
    struct Case {
        std::vector<t_atom> atoms;
        kro_int result;
        t_jrgba expected;
    };
    const t_jrgba white{1, 1, 1, 1};
    // Index 3 selects a palette colour, while 16 and -1 are accepted and give white. Three values
    // imply an alpha of 1, and four set it. Two values or none are refused.
    const Case cases[] = {
        {{lng(3)}, 0, {204 / 255.0, 140 / 255.0, 140 / 255.0, 1}},
        {{lng(16)}, 0, white},
        {{lng(-1)}, 0, white},
        {{flt(0.5), flt(0.25), flt(0)}, 0, {0.5, 0.25, 0, 1}},
        {{flt(0.5), flt(0.25), flt(0), flt(0.75)}, 0, {0.5, 0.25, 0, 0.75}},
        {{flt(0.5), flt(0.25)}, -1, white},
        {{}, -1, white},
    };
    for (const Case &c : cases) {
        // A new box per case starts out white, so a refused value can be told from one that was
        // stored.
        t_jbox *b = make();
        EXPECT_EQ(set(b, "color", c.atoms), c.result);
        EXPECT_EQ(jrgba_compare(&b->color, &c.expected), 1) << c.atoms.size() << " atoms";
    }
}

TEST_F(BoxAttr, ATakenScriptingNameGetsTheFirstFreeSuffixAndTheRenamingIsRecorded)
{
    g_renames.clear();
    jbox_set_namechange_fn(record_rename);
    // All three boxes ask for "osc". The first gets it as asked, the later ones the lowest free
    // number.
    const char *expected[] = {"osc", "osc[1]", "osc[2]"};
    for (const char *name : expected) {
        t_jbox *b = make();
        EXPECT_EQ(set(b, "varname", {sym("osc")}), 0);
        EXPECT_STREQ(b->varname->s_name, name);
    }
    // A suffixed name that is free is accepted as it stands, even though it leaves a gap after
    // osc[2].
    t_jbox *five = make();
    set(five, "varname", {sym("osc[5]")});
    EXPECT_STREQ(five->varname->s_name, "osc[5]");
    t_jbox *again = make();
    set(again, "varname", {sym("osc[5]")});
    // The taken suffix is stripped and counting restarts at 1, so the result is osc[3] and not
    // osc[6].
    EXPECT_STREQ(again->varname->s_name, "osc[3]");  // osc[1] and osc[2] are taken

    // Names granted as requested leave no record, so the first "osc" and the first "osc[5]" are
    // absent.
    const std::vector<std::pair<std::string, std::string>> renames = {
        {"osc", "osc[1]"}, {"osc", "osc[2]"}, {"osc[5]", "osc[3]"}};
    EXPECT_EQ(g_renames, renames);
}

TEST_F(BoxAttr, RequestingATakenSuffixedNameStartsAgainFromOne)
{
    // Shows that a box without a name does not affect the numbering.
    make();  // holds no name
    t_jbox *holder = make();
    set(holder, "varname", {sym("osc[5]")});
    t_jbox *b = make();
    set(b, "varname", {sym("osc[5]")});
    // Plain "osc" is free as well, but a clash goes to the first numbered form, not to the bare
    // name.
    EXPECT_STREQ(b->varname->s_name, "osc[1]");
}

TEST_F(BoxAttr, RenamingAnnouncesUnsetBeforeSetAndKeepingTheNameSendsNothing)
{
    t_jbox *b = make();
    set(b, "varname", {sym("a")});
    box_notes().clear();
    set(b, "varname", {sym("b")});
    // The order matters to the name table: the recorder removes or stores whatever name the box
    // holds at that moment. Unset must arrive while the box still has "a"; otherwise the old key
    // would stay in the table.
    EXPECT_EQ(box_notes(), (std::vector<std::string>{"varname_unset", "varname_set"}));
    box_notes().clear();
    set(b, "varname", {sym("b")});
    EXPECT_TRUE(box_notes().empty());
}

TEST_F(BoxAttr, AVeryLongNameStaysWithinTheCandidateBufferWhenSuffixed)
{
    // Longer than the 512-character limit checked below, so adding a suffix forces the name to be
    // shortened.
    std::string name(600, 'x');
    set(make(), "varname", {sym(name.c_str())});
    t_jbox *b = make();
    set(b, "varname", {sym(name.c_str())});
    EXPECT_LT(std::string(b->varname->s_name).size(), 512u);
    // The last three characters must be the suffix, which shows that the base was cut and the
    // number kept whole.
    EXPECT_EQ(std::string(b->varname->s_name).substr(std::string(b->varname->s_name).size() - 3), "[1]");
}

TEST_F(BoxAttr, SizeWithThreeValuesIsRefusedAndChangesNeitherRectangle)
{
    t_jbox *b = make();
    set(b, "patching_rect", {flt(1), flt(2), flt(50), flt(60)});
    // The width staying at 50 shows that the first two values are not applied before the refusal.
    EXPECT_EQ(set(b, "size", {flt(30), flt(30), flt(30)}), -1);
    EXPECT_EQ(b->patching_rect.width, 50);
    EXPECT_EQ(b->presentation_rect.width, 0);
}

TEST_F(BoxAttr, ASizeBelowTheMinimumIsRaisedToTenOnBothRectangles)
{
    // Presentation is switched on first so that the size applies to both rectangles.
    t_jbox *b = make();
    set(b, "presentation", {lng(1)});
    // A size that is too small is corrected and not refused: the call returns 0 and 4 by 4 becomes
    // 10 by 10.
    EXPECT_EQ(set(b, "size", {flt(4), flt(4)}), 0);
    EXPECT_EQ(b->patching_rect.width, 10);
    EXPECT_EQ(b->patching_rect.height, 10);
    EXPECT_EQ(b->presentation_rect.width, 10);
    EXPECT_EQ(b->presentation_rect.height, 10);
}

TEST_F(BoxAttr, PositionsAndRectanglesReplaceOnlyTheValuesGiven)
{
    t_jbox *b = make();
    set(b, "patching_rect", {flt(1), flt(2), flt(50), flt(60)});
    set(b, "patching_rect", {flt(7)});
    set(b, "patching_position", {flt(8), flt(9), flt(99)});
    // The single value 7 changed x alone, then the position call set 8 and 9 and ignored its third
    // value. Width keeps the 50 from the first call.
    EXPECT_EQ(b->patching_rect.x, 8);
    EXPECT_EQ(b->patching_rect.y, 9);
    EXPECT_EQ(b->patching_rect.width, 50);
}

TEST_F(BoxAttr, FontSizeIsClippedAtFourWithoutAMaximum)
{
    t_jbox *b = make();
    set(b, "fontsize", {flt(2)});
    EXPECT_EQ(b->fontsize, 4);
    set(b, "fontsize", {flt(200)});
    // There is no upper limit, so 200 is stored unchanged.
    EXPECT_EQ(b->fontsize, 200);
}

TEST_F(BoxAttr, FontFaceTakesNumbersAndTheFourNames)
{
    t_jbox *b = make();
    // Bold is 1, italic 2, and both together 3. The box is reused, so the unknown name "heavy"
    // must overwrite the earlier bold with 0, not leave it in place.
    const std::pair<t_atom, char> cases[] = {{lng(2), 2}, {sym("bold italic"), 3}, {sym("bold"), 1}, {sym("heavy"), 0}};
    for (const auto &c : cases) {
        set(b, "fontface", {c.first});
        EXPECT_EQ(b->fontface, c.second);
    }
}

TEST_F(BoxAttr, PresentationOnCopiesThePatchingRectangleAndOffZeroesIt)
{
    t_jbox *b = make();
    set(b, "patching_rect", {flt(5), flt(6), flt(70), flt(80)});
    set(b, "presentation", {lng(1)});
    EXPECT_EQ(b->presentation_rect.x, 5);
    EXPECT_EQ(b->presentation_rect.height, 80);
    set(b, "presentation", {lng(0)});
    // Switching off discards the copied rectangle, so the earlier 5 and 80 are both gone.
    EXPECT_EQ(b->presentation_rect.x + b->presentation_rect.height, 0);
    EXPECT_EQ(set(b, "presentation", {}), -1);
}

TEST_F(BoxAttr, BackgroundSetToItsValueSendsNothingAndKeepsTheOrder)
{
    // After both are made, "front" sits at index 0, the rearmost place, despite its name, and
    // "back" comes after it.
    t_jbox *back = make();
    t_jbox *front = make();  // a new box goes to the back
    box_notes().clear();
    set(front, "background", {lng(0)});
    EXPECT_TRUE(box_notes().empty());
    EXPECT_EQ(linklist_getindex(patcher->boxes, 0), front);
    set(back, "background", {lng(1)});
    EXPECT_EQ(linklist_getindex(patcher->boxes, 0), back);
    // The move to the rear is announced before the attribute change itself.
    EXPECT_EQ(box_notes(), (std::vector<std::string>{"zorder", "background"}));
}

TEST_F(BoxAttr, RefusedValuesLeaveTheBoxAsItWas)
{
    t_jbox *b = make();
    EXPECT_EQ(set(b, "opaque", {}), -1);
    EXPECT_EQ(set(b, "useimagebuffer", {}), -1);
    EXPECT_EQ(b->useimagebuffer, 1);
    EXPECT_EQ(set(b, "annotation", {lng(3)}), -1);
    // A number is not turned into text; the field stays null as on a new box.
    EXPECT_EQ(b->annotation, nullptr);
    EXPECT_EQ(set(b, "hint", {}), -1);
    // A size needs both width and height, unlike patching_rect, which accepts a partial list.
    EXPECT_EQ(set(b, "patching_size", {flt(30)}), -1);
}

TEST_F(BoxAttr, TextAttributesAreCopiedInAndReadBackAsSymbols)
{
    t_jbox *b = make();
    set(b, "hint", {sym("a hint")});
    set(b, "annotation", {sym("a note")});
    EXPECT_EQ(object_attr_getsym(b, gensym("hint")), gensym("a hint"));
    EXPECT_EQ(object_attr_getsym(b, gensym("annotation")), gensym("a note"));
    EXPECT_EQ(object_attr_getsym(b, gensym("kroclass")), gensym("jboxtest"));
    // The test class creates no inlets, so the count read through the attribute is 0.
    EXPECT_EQ(object_attr_getlong(b, gensym("numinlets")), 0);
}

TEST_F(BoxAttr, BoxAttributesAreMarkedAndAllButFourAreLeftToTheBoxBase)
{
    t_jbox *b = make();
    for (const char *name : {"patching_rect", "varname", "opaque", "prototypename", "color"}) {
        auto *a = reinterpret_cast<t_attr *>(object_attr_get(b, gensym(name)));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(object_attr_attr_getlong(b, gensym(name), gensym("jboxattr")), 1) << name;
        // Tells attributes handled by the box base from those a box class handles for itself; of
        // the names sampled, opaque and prototypename must lack the flag.
        bool left_to_box = (a->flags & ATTR_FLAG_BOXATTR) != 0;
        bool own = std::string(name) == "opaque" || std::string(name) == "prototypename";
        EXPECT_EQ(left_to_box, !own) << name;
    }
}

TEST_F(BoxAttr, MetadataTextsBecomeAttributeAttributes)
{
    t_jbox *b = make();
    kro_int ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_attr_attr_getvalueof(b, gensym("fontface"), gensym("enumvals"), &ac, &av), 0);
    // "bold italic" must come back as one symbol despite its space, giving four values and not
    // five. Atoms are compared through their descriptions.
    EXPECT_EQ(describe_all(ac, av), (std::vector<std::string>{describe(sym("regular")), describe(sym("bold")),
                                                                describe(sym("italic")), describe(sym("bold italic"))}));
    sysmem_freeptr(av);
    // Cleared because the previous array has just been freed.
    ac = 0;
    av = nullptr;
    ASSERT_EQ(object_attr_attr_getvalueof(b, gensym("hidden"), gensym("label"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getsym(av), gensym("Hide on Lock"));
    sysmem_freeptr(av);
    EXPECT_EQ(object_attr_attr_getlong(b, gensym("hidden"), gensym("save")), 1);
    EXPECT_EQ(object_attr_attr_getlong(b, gensym("kroclass"), gensym("invisible")), 1);
}

TEST_F(BoxAttr, ReadOnlyAttributesRefuseToBeSet)
{
    t_jbox *b = make();
    // The refusal must also leave the field alone, so the box still points at its patcher
    // afterwards.
    EXPECT_EQ(set(b, "patcher", {obj(nullptr)}), -1);
    EXPECT_EQ(b->patcher, patcher);
    // An id can be given in a creation dictionary but not through the attribute later.
    EXPECT_EQ(set(b, "id", {sym("obj-77")}), -1);
    EXPECT_NE(b->id, gensym("obj-77"));
}

TEST_F(BoxAttr, IgnoreClickIsReadOnlyWithItsClassFlag)
{
    testbox_class("jboxtest_noclick", JBOX_CLASS_IGNORECLICK);
    t_jbox *b = make(0, "jboxtest_noclick");
    auto *a = reinterpret_cast<t_attr *>(object_attr_get(b, _common_symbols->s_ignoreclick));
    ASSERT_NE(a, nullptr);
    // The mask looks at four flag bits: 0x200 and 0x002 must be set, 0x100 and 0x001 clear. Other
    // flags on the attribute do not affect the check.
    EXPECT_EQ(a->flags & 0x303, 0x202);
    EXPECT_EQ(object_attr_get(b, _common_symbols->s_color), nullptr);  // no colour without its flag
}

} // namespace
