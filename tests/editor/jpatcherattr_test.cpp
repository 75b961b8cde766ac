// jpatcherattr_test.cpp - the attributes of the patcher: grid size and
// snapping, colours by message, presentation without a view, the fixed
// locked and dirty states, titles, file paths up the patcher tree, counts,
// global names; and the least preferences and object defaults they read.
// Kept with the editor: it needs the patcher view's class (patcherview_initclass), which is the editor's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/defaults.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/objmethod.h"
#include "kro/preferences.h"
#include "patcher/jbox_fixture.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "settings/preferences_internal.h"
#include "settings/defaults_internal.h"

using namespace kro_test;

namespace {

// The fixture changes the patcher through set(), the path a user's attribute message takes, or
// through the C functions, and then reads the fields or the getters. view() adds a view that
// counts notifications; the tests that do not call it run without a view.
class PatcherAttrTest : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        // view() makes an object of this class, so it has to be registered before a test runs.
        patcherview_initclass();
    }
    t_object *pob() { return &patcher->p_ob; }
    kro_int set(const char *name, std::initializer_list<t_atom> atoms)
    {
        // The elements of an initializer list are const while the call takes a plain pointer,
        // hence the cast. The list lives until the caller's statement ends. 0 is success and -1 a
        // refusal.
        return object_attr_setvalueof(pob(), gensym(name), kro_int(atoms.size()), const_cast<t_atom *>(atoms.begin()));
    }
    // Notifications heard by a stand-in view of the patcher.
    t_jpatcherview *view() { return reinterpret_cast<t_jpatcherview *>(jpatcher_makeview(patcher)); }
};

TEST_F(PatcherAttrTest, GridSizeIsTruncatedAndKeepsAxesGivenOneOrLess)
{
    // One number sets both axes, with its fraction cut off: 7.9 becomes 7 and 7.
    EXPECT_EQ(set("gridsize", {flt(7.9)}), 0);
    EXPECT_EQ(patcher->gridsize.x, 7.0);
    EXPECT_EQ(patcher->gridsize.y, 7.0);
    // Each axis is judged by itself: 1 leaves x at 7, while 20 is taken for y.
    EXPECT_EQ(set("gridsize", {lng(1), lng(20)}), 0);
    EXPECT_EQ(patcher->gridsize.x, 7.0);
    EXPECT_EQ(patcher->gridsize.y, 20.0);
    EXPECT_EQ(set("gridsize", {}), -1);
}

TEST_F(PatcherAttrTest, GridSizeAnnouncesSnapToGridOnlyWhenItChanges)
{
    t_jpatcherview *v = view();
    // Making the view may have sent notes already, so later counts are compared with this one.
    kro_int before = v->notecount;
    // The same size again changes nothing and so sends no note.
    jpatcher_setgridsize(patcher, patcher->gridsize.x, patcher->gridsize.y);
    EXPECT_EQ(v->notecount, before);
    jpatcher_setgridsize(patcher, 30.0, 30.0);
    EXPECT_EQ(v->notecount, before + 1);
    EXPECT_STREQ(v->lastnote->s_name, "snaptogrid");
}

TEST_F(PatcherAttrTest, SnappingGoesToTheNearestLineAndHalfWayAwayFromZero)
{
    struct Case {
        double c, g, want;
    };
    // On a grid of 15, -23 is 1.53 steps below zero and goes to -30, while -22 is 1.47 steps and
    // goes to -15. Exact halves move away from zero: 7.5 to 15, -7.5 to -15. A grid of 0 leaves
    // the coordinate as it is.
    const Case cases[] = {
        {-23.0, 15.0, -30.0}, {-22.0, 15.0, -15.0}, {7.5, 15.0, 15.0},  {-7.5, 15.0, -15.0}, {22.5, 15.0, 30.0},
        {16.0, 15.0, 15.0},   {0.0, 15.0, 0.0},   {7.0, 15.0, 0.0},    {13.0, 0.0, 13.0},
    };
    for (const Case &k : cases)
        EXPECT_EQ(jpatcher_snapcoord(k.c, k.g), k.want) << k.c << " on " << k.g;
    patcher->gridsize = {10.0, 4.0};
    // With a grid of 10 by 4, 6 is 0.6 of a step and goes to 10, and 5 is 1.25 steps and goes to
    // 4. A null coordinate leaves out that axis, and a null patcher is accepted without effect.
    double x = 6.0, y = 5.0;
    jpatcher_snappointtogrid(patcher, &x, nullptr);
    jpatcher_snappointtogrid(patcher, nullptr, &y);
    jpatcher_snappointtogrid(nullptr, &x, &y);
    EXPECT_EQ(x, 10.0);
    EXPECT_EQ(y, 4.0);
}

TEST_F(PatcherAttrTest, BrgbScalesIntegersTo255AndFillsTheRest)
{
    // Integers count from 0 to 255: 128 / 255 is 0.50196. Of the parts not given, blue becomes 0
    // and alpha 1.
    t_atom av[2] = {lng(255), lng(128)};
    object_method_typed(pob(), gensym("brgb"), 2, av, nullptr);
    EXPECT_EQ(patcher->bgcolor.red, 1.0);
    EXPECT_NEAR(patcher->bgcolor.green, 0.50196, 1e-5);
    EXPECT_EQ(patcher->bgcolor.blue, 0.0);
    EXPECT_EQ(patcher->bgcolor.alpha, 1.0);
}

TEST_F(PatcherAttrTest, PresentationWithoutAViewReadsMinusOneForOn)
{
    EXPECT_EQ(jpatcher_set_presentation(pob(), 1), 0);
    // On reads as -1 here, so callers have to test for nonzero rather than for 1.
    EXPECT_EQ(object_attr_getlong(pob(), gensym("presentation")), -1);
    jpatcher_set_presentation(pob(), 0);
    EXPECT_EQ(object_attr_getlong(pob(), gensym("presentation")), 0);
}

TEST_F(PatcherAttrTest, LockedAndDirtyKeepTheirCreationValues)
{
    // The setters and the dirty message are accepted but leave the patcher as it was made: locked
    // and not dirty.
    jpatcher_set_locked(pob(), 0);
    jpatcher_set_dirty(pob(), 1);
    object_method_typed(pob(), gensym("dirty"), 0, nullptr, nullptr);
    EXPECT_EQ(jpatcher_get_locked(pob()), 1);
    EXPECT_EQ(jpatcher_get_dirty(pob()), 0);
}

TEST_F(PatcherAttrTest, TitleIsTheAtomsAsTextCutAt511Bytes)
{
    EXPECT_EQ(set("title", {sym("my"), lng(3), sym("patch")}), 0);
    EXPECT_STREQ(patcher->title->s_name, "my 3 patch");
    // Two words of 400 bytes and the space between them make 801 bytes, of which 511 are kept.
    std::string word(400, 'w');
    set("title", {sym(word.c_str()), sym(word.c_str())});
    EXPECT_EQ(std::strlen(patcher->title->s_name), 511u);
}

TEST_F(PatcherAttrTest, FullTitleFallsBackToTheName)
{
    t_atom av[1] = {sym("sub")};
    // The "p" message names the patcher. The name serves as the full title until a title is set,
    // which then wins.
    object_method_typed(pob(), gensym("p"), 1, av, nullptr);
    EXPECT_STREQ(object_attr_getsym(pob(), gensym("fulltitle"))->s_name, "sub");
    set("title", {sym("shown")});
    EXPECT_STREQ(object_attr_getsym(pob(), gensym("fulltitle"))->s_name, "shown");
}

TEST_F(PatcherAttrTest, FileInACollectiveHasItsBareNameAndNoFolder)
{
    patcher->filename = gensym("a.kropat");
    // A pathid of 0 stands for a file in a collective, which has no folder to put before the name.
    patcher->pathid = 0;
    EXPECT_STREQ(jpatcher_get_filepath(pob())->s_name, "a.kropat");
    EXPECT_STREQ(jpatcher_getpathname(patcher)->s_name, "");
    patcher->filename = gensym("");
    EXPECT_STREQ(jpatcher_get_filepath(pob())->s_name, "");
}

TEST_F(PatcherAttrTest, UnsavedSubpatcherTakesTheSavePathOfItsContainer)
{
    patcher->filename = gensym("outer.kropat");
    t_jbox *holder = make();
    auto *sub = static_cast<t_jpatcher *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
    // The walk up the tree goes from sub to its box and on to that box's patcher. The link is set
    // by hand, and sub has no file name of its own, so its save path has to come from outside.
    sub->box = holder;
    EXPECT_EQ(jpatcher_getparentpatcher(sub), patcher);
    EXPECT_EQ(jpatcher_gettoppatcher(sub), patcher);
    EXPECT_STREQ(object_attr_getsym(&sub->p_ob, gensym("savefilepath"))->s_name, "outer.kropat");
    // The class asked for is that of the box around sub, not of sub itself.
    EXPECT_EQ(jpatcher_containedwithin(sub, gensym("jboxtest"), 1), 1);
    EXPECT_EQ(jpatcher_get_kroclass(&sub->p_ob), gensym("jpatcher"));
    EXPECT_EQ(jpatcher_get_parentclass(&sub->p_ob), gensym("jpatcher"));
    // The link is cut before sub is freed, as the holder stays behind for the tear-down.
    sub->box = nullptr;
    object_free(sub);
}

TEST_F(PatcherAttrTest, CountsSplitForegroundAndBackground)
{
    make();
    make();
    jbox_setbackground(make(), 1);
    // The total counts both layers: two boxes in front and one in the background.
    EXPECT_EQ(jpatcher_get_count(pob()), 3);
    EXPECT_EQ(object_attr_getlong(pob(), gensym("fgcount")), 2);
    EXPECT_EQ(object_attr_getlong(pob(), gensym("bgcount")), 1);
    EXPECT_EQ(jpatcher_getnumviews(patcher), 0);
}

TEST_F(PatcherAttrTest, RectNeedsFourValuesAndFallsBackToDefrect)
{
    // A short list is refused as a whole rather than filled up.
    EXPECT_EQ(set("rect", {lng(1), lng(2), lng(3)}), -1);
    EXPECT_EQ(set("rect", {lng(10), lng(20), lng(300), lng(200)}), 0);
    t_rect r{};
    // There is no view to ask, so the rectangle just stored is the answer.
    EXPECT_EQ(jpatcher_getrect(patcher, &r), 0);
    EXPECT_EQ(r.x, 10.0);
    EXPECT_EQ(r.height, 200.0);
    EXPECT_EQ(jpatcher_getrect(patcher, nullptr), -1);
}

TEST_F(PatcherAttrTest, GlobalNamesGetASuffixWhenTaken)
{
    auto *other = static_cast<t_jpatcher *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
    EXPECT_EQ(set("globalpatchername", {sym("x1global")}), 0);
    // The name is held by the first patcher, so this one still succeeds but under the changed name
    // x1global[1].
    EXPECT_EQ(jpatcher_setglobalpatchername(other, gensym("x1global")), 0);
    EXPECT_STREQ(other->globalpatchername->s_name, "x1global[1]");
    // A name that leaves no room for a suffix is refused, never cut short.
    std::string huge(510, 'g');
    // The name itself fits with 510 characters, but a suffix such as [1] would bring it to 513, so
    // the second patcher gets null instead of a shortened name.
    EXPECT_EQ(jpatcher_setglobalpatchername(patcher, gensym(huge.c_str())), 0);
    EXPECT_EQ(jpatcher_uniqueglobalpatchername(other, gensym(huge.c_str())), nullptr);
    // Both global names are given up before other is freed, so no name is left pointing to it.
    jpatcher_setglobalpatchername(patcher, nullptr);
    jpatcher_setglobalpatchername(other, nullptr);
    object_free(other);
}

TEST_F(PatcherAttrTest, FontAliasesReachTheDefaultFontAttributes)
{
    EXPECT_EQ(set("fontsize", {flt(14.0)}), 0);
    // The value set as fontsize lands in default_fontsize: one field, reached by two attribute
    // names.
    EXPECT_EQ(patcher->default_fontsize, 14.0);
    t_object *alias = object_attr_attr_get(pob(), gensym("fontsize"), gensym("alias"));
    EXPECT_NE(alias, nullptr);
}

TEST(PreferencesTest, FontPreferencesAndTheDefaultGridAreReadByKey)
{
    EXPECT_STREQ(preferences_getsym(gensym("default_fontname"))->s_name, "Arial");
    EXPECT_EQ(preferences_getfloat(gensym("default_fontsize")), 12.0);
    EXPECT_EQ(preferences_getchar(gensym("autocompletion")), 1);
    double x = 0.0, y = 0.0;
    jpatcher_getdefaultgridsize(&x, &y);
    kro_int ac = 0;
    // A null pointer with count 0 asks for a new array, which the caller has to free.
    t_atom *av = nullptr;
    ASSERT_EQ(preferences_getatoms(gensym("gridsizedefault"), &ac, &av), 0);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getfloat(av), x);
    sysmem_freeptr(av);
    // An unknown key gives null, not the empty symbol, so the result needs a check before its
    // s_name is read.
    EXPECT_EQ(preferences_getsym(gensym("no_such_preference")), nullptr);
}

// Adds an entry made from texts to the defaults -> 0, or -1 when none was made.
kro_int add_default(const char *cls, const char *attr, const char *value)
{
    t_object *entry = defaults_define_parse(cls, attr, nullptr, nullptr, nullptr, value);
    // The entry is found by lookups after it is added, not when it is parsed; a null entry is not
    // passed on.
    return entry ? object_addattr(defaults_getinstance(), entry) : -1;
}

TEST(DefaultsTest, EntriesAreFoundByClassAndAttributeAndLongNamesFindNone)
{
    ASSERT_NE(defaults_getinstance(), nullptr);
    EXPECT_EQ(gensym("defs")->s_thing, defaults_getinstance());
    EXPECT_EQ(add_default("newobj", "x1color", "0.5 0.25 0. 1."), 0);
    t_atom a;
    // Added under newobj and found under newex: the lookup treats the two class names as one. It
    // returns the first of the four atoms.
    EXPECT_EQ(defaults_getatom(gensym("newex"), gensym("x1color"), &a), 0);
    EXPECT_EQ(atom_getfloat(&a), 0.5f);
    // An entry is named by class and attribute joined by an underscore, here 258 characters. That
    // is too long, so adding fails and the lookup finds nothing rather than the entry of a
    // shortened name.
    std::string longclass(250, 'c');
    EXPECT_EQ(add_default(longclass.c_str(), "bgcolor", "1"), -1);
    EXPECT_EQ(defaults_getatom(gensym(longclass.c_str()), gensym("bgcolor"), &a), -1);
}

TEST_F(PatcherAttrTest, DefaultColourComparesAtSinglePrecision)
{
    ASSERT_EQ(add_default("jpatcher", "x1edge", "0.1 0.2 0.3 1."), 0);
    // Parsed values are held in single precision, and 0.1f widened to double is about
    // 0.1000000015, not 0.1. A colour has to have gone through the same rounding to compare equal.
    const t_jrgba fromatoms = {double(0.1f), double(0.2f), double(0.3f), 1.0};
    const t_jrgba asdouble = {0.1, 0.2, 0.3, 1.0};
    EXPECT_EQ(defaults_comparecolor(pob(), gensym("x1edge"), &fromatoms), 1);
    EXPECT_EQ(defaults_comparecolor(pob(), gensym("x1edge"), &asdouble), 0);
}

TEST_F(PatcherAttrTest, ColourDefaultsAreReadAsTheyStandAfterEveryChange)
{
    t_symbol *attr = gensym("x2edge");
    // The colour starts at 9, which no entry here holds, so a result of 9 means that the lookup
    // left it untouched.
    auto red = [&] {
        t_jrgba c = {9.0, 9.0, 9.0, 9.0};
        jpatcher_getdefaultcolor(patcher, attr, &c);
        return c.red;
    };
    EXPECT_EQ(red(), 9.0);  // no entry: the colour given stays
    t_object *entry = defaults_define_parse("jpatcher", "x2edge", nullptr, nullptr, nullptr, "0.1 0.2 0.3 1.");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(red(), 9.0);  // defined but not yet added
    ASSERT_EQ(object_addattr(defaults_getinstance(), entry), 0);
    EXPECT_EQ(red(), double(0.1f));
    t_atom av[4] = {flt(0.5), flt(0.5), flt(0.5), flt(1.0)};
    // The attribute is set on the defaults object under its joined name, and the next read already
    // gives the new value: an earlier result is not kept.
    ASSERT_EQ(object_attr_setvalueof(defaults_getinstance(), gensym("jpatcher_x2edge"), 4, av), 0);
    EXPECT_EQ(red(), 0.5);
    t_atom one = flt(0.25);
    ASSERT_EQ(object_attr_setvalueof(defaults_getinstance(), gensym("jpatcher_x2edge"), 1, &one), 0);
    EXPECT_EQ(red(), 9.0);  // fewer than four atoms: no colour
}

}  // namespace
