// palettes_test.cpp - insertion at a view's point and the two palettes: a
// picture-sized box made in front, the recent palette kept inside the
// visible canvas, the object palette's order, layout, caption search with
// its one-second pause, arrow keys, Recent, the rect preference, and the
// navigator's picture size.
#include <gtest/gtest.h>

#include "document_fixture.h"
#include "editor/navigatorpalette.h"
#include "editor/objectpalette.h"
#include "editor/patcherinsert.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jpatcherquery.h"
#include "kro/krocontrol.h"
#include "kro/preferences.h"
#include "kro/sysmem.h"
#include "kro/systimer.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jpatcherquery_internal.h"
#include "kernel/krocontrol_internal.h"

using namespace kro_test;

namespace {

// Checks insertion through a loaded document and its view, reading back the resulting boxes or the
// view's insert fields. The rules for order, search, arrows, layout and picture size are called
// directly with plain values and need no view. The typing test swaps the palette's clock for one
// that returns s_now, so a pause is an exact step in time and not a wait. Dictionaries for the
// ordering test are parsed from attribute text, which goes through a "%s" format so that it is not
// itself read as one; the test frees them.
t_dictionary *item(const char *text) { return dictionary_sprintf("%s", text); }

using InsertTest = DocumentTest;

TEST_F(InsertTest, ABoxWithARectGetsExactlyThatRectInFront)
{
    load(grid_document(2, 1, 60, 22, 100, 0, -1));
    make_view();
    reinterpret_cast<t_patcherview *>(view)->locked = 0;
    // Fractional positions, so that rounding to whole pixels or snapping to a grid would show up
    // as a difference.
    const t_rect r{33.5, 44.25, 120, 80};
    patcherview_insertobjwithrect(view, gensym("canvastestbox"), &r);
    kro_int n = 0;
    t_atom *boxes = nullptr;
    jpatcher_getboxes(patcher, &n, &boxes);
    // The document supplies two boxes and the insertion a third.
    ASSERT_EQ(n, 3);
    t_object *front = boxes[n - 1].a_w.w_obj;  // back-most first
    // Frees just the array; the boxes belong to the patcher, so front stays usable.
    sysmem_freeptr(boxes);
    t_rect got{};
    jbox_get_patching_rect(front, &got);
    EXPECT_DOUBLE_EQ(got.x, r.x);
    EXPECT_DOUBLE_EQ(got.y, r.y);
    EXPECT_DOUBLE_EQ(got.width, r.width);
    EXPECT_DOUBLE_EQ(got.height, r.height);
}

TEST_F(InsertTest, TheRecentPaletteOpensInsideTheVisibleCanvas)
{
    load(grid_document(1, 1, 60, 22, 0, 0));
    make_view(400, 300);
    t_rect v{};
    // The visible area is asked for instead of taken as 400 by 300, so the expected values follow
    // whatever the view really shows.
    object_method(view, gensym("getvisiblecanvasrect"), &v);
    // The point is 100 past the right edge, while its y is already inside.
    patcherview_insertrecent(view, 0, nullptr, v.x + v.width + 100, v.y + 10);
    auto *pv = reinterpret_cast<t_patcherview *>(view);
    EXPECT_TRUE(pv->insertvalid);
    // The x is pulled back to 50 short of the right edge and y is kept. With a visible area from 0
    // to 400, a request at 500 would open at 350.
    EXPECT_DOUBLE_EQ(pv->insertx, v.x + v.width - 50);
    EXPECT_DOUBLE_EQ(pv->inserty, v.y + 10);
}

TEST(ObjectPaletteRules, ItemsGoFirstNumberedAlphabeticalLast)
{
    std::vector<t_dictionary *> items;
    const char *texts[] = {
        "@palette_action zeta",     "@palette_action omega @palette_order last",
        "@palette_action beta @palette_numerical_order 2", "@palette_action alpha",
        "@palette_action gamma @palette_numerical_order 1", "@palette_action start @palette_order first",
    };
    // Items go in one by one and each must find its place among those present: gamma with number 1
    // arrives after beta with number 2 but has to land before it, and alpha has to pass zeta.
    for (const char *t : texts)
        objectpalette::insert_ordered(items, item(t));
    std::vector<std::string> order;
    for (t_dictionary *d : items) {
        t_symbol *s = nullptr;
        dictionary_getsym(d, gensym("palette_action"), &s);
        // The name is copied before the dictionary it was read from is freed.
        order.push_back(s->s_name);
        object_free(d);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"start", "gamma", "beta", "alpha", "zeta", "omega"}));
}

TEST(ObjectPaletteRules, CaptionSearchAndArrows)
{
    const std::vector<std::string> captions{"button", "message", "metro", "number", "toggle"};
    const struct {
        const char *typed;
        // The index of the first caption that starts with the typed text, or -1. "me" fits both
        // message and metro and gives 1, while "met" moves on to 2. "t" gives toggle, although
        // button contains a t as well.
        int found;
    } cases[] = {{"me", 1}, {"met", 2}, {"n", 3}, {"x", -1}, {"t", 4}};
    for (const auto &c : cases)
        EXPECT_EQ(objectpalette::caption_search(captions, c.typed), c.found) << c.typed;
    using K = juce::KeyPress;
    // The arguments are the current icon, the icon count, the columns and the key. Five icons in
    // three columns make rows 0 to 2 and 3 to 4.
    EXPECT_EQ(objectpalette::neighbour(4, 5, 3, K::rightKey), 4) << "the last icon stays";
    // With nothing selected, shown as -1, right enters at the first icon and up at the last.
    EXPECT_EQ(objectpalette::neighbour(-1, 5, 3, K::rightKey), 0);
    EXPECT_EQ(objectpalette::neighbour(-1, 5, 3, K::upKey), 4);
    // Down adds one row, 1 + 3 = 4; up from the top row has nowhere to go and stays.
    EXPECT_EQ(objectpalette::neighbour(1, 5, 3, K::downKey), 4);
    EXPECT_EQ(objectpalette::neighbour(1, 5, 3, K::upKey), 1);
}

TEST(ObjectPaletteRules, LayoutFitsTheIconsInTheWindow)
{
    for (int n : {1, 5, 20, 60}) {
        const objectpalette::Layout l = objectpalette::layout(n, 554, 256, 12, 40);
        // Division rounded up, so a partly filled row counts: 20 icons in 9 columns would give (20
        // + 8) / 9 = 3 rows.
        const int rows = (n + l.columns - 1) / l.columns;
        // The icons have 542 across and 196 down to share; the small allowance absorbs
        // floating-point rounding.
        EXPECT_LE(l.columns * l.cellWidth, 554 - 12 + 0.001) << n;
        EXPECT_LE(rows * l.cellHeight, 256 - 40 - 20 + 0.001) << n;
        // Even a single icon with the whole window to itself does not grow past this height.
        EXPECT_LE(l.cellHeight, 64) << n;
    }
}

// The fake time in milliseconds; it moves only when a test changes it.
kro_int s_now = 0;
kro_int fake_clock() { return s_now; }

class ObjectPaletteTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        objectpalette_clock = fake_clock;
    }
    void TearDown() override
    {
        // The clock pointer is global, so later tests would see a frozen time if it were not put
        // back.
        objectpalette_clock = systime_ms;
        DocumentTest::TearDown();
    }
};

TEST_F(ObjectPaletteTest, TypingFindsACaptionAPauseStartsAgainAndRecentIsNewestFirst)
{
    t_object *palette = nullptr;
    t_rect rect{0, 0, 0, 0};
    t_object *pp = objectpalette_startup(&palette, &rect);
    ASSERT_NE(palette, nullptr);
    ASSERT_NE(pp, nullptr);
    EXPECT_DOUBLE_EQ(rect.width, 554) << "the default rect";
    static bool filled = false;
    // The static flag keeps a repeated run in the same process from adding the four items twice.
    if (!filled) {
        for (const char *a : {"button", "message", "metro", "toggle"})
            objectpalette::add_item(palette, dictionary_sprintf("@palette_action %s @pic x.svg", a));
        filled = true;
    }
    object_method(palette, gensym("invisaction"));
    t_atom rv;
    // Sends one key as the fourth argument after three null objects. The result is reset to the
    // number 0 first, so an object left from the previous key cannot pass for an answer.
    auto key = [&](kro_int code) {
        t_atom av[4];
        atom_setobj(&av[0], nullptr);
        atom_setobj(&av[1], nullptr);
        atom_setobj(&av[2], nullptr);
        atom_setlong(&av[3], code);
        atom_setlong(&rv, 0);
        object_method_typed(palette, gensym("keyaction"), 4, av, &rv);
        return rv;
    };
    // Show "All" again (the icons of the items just added).
    object_method(palette, gensym("showrecent"));
    object_method(palette, gensym("invisaction"));
    s_now = 10000;
    key('m');
    // Half a second is short enough to continue the search, so the typed text becomes "me".
    s_now += 500;
    t_atom found = key('e');
    ASSERT_EQ(found.a_type, A_OBJ);
    t_atom caption;
    t_atom av[3];
    atom_setobj(&av[0], nullptr);
    atom_setobj(&av[1], nullptr);
    // The key's answer is an object atom standing for the found icon, and the palette is asked for
    // its caption in turn.
    av[2] = found;
    object_method_typed(palette, gensym("caption"), 3, av, &caption);
    EXPECT_STREQ(atom_getsym(&caption)->s_name, "message");
    // Just over one second, so the search starts again with "t" alone. Had it gone on as "met",
    // the answer would be metro.
    s_now += 1001;
    found = key('t');
    av[2] = found;
    object_method_typed(palette, gensym("caption"), 3, av, &caption);
    EXPECT_STREQ(atom_getsym(&caption)->s_name, "toggle") << "a pause starts a new search";

    objectpalette::add_recent(palette, gensym("metro"));
    objectpalette::add_recent(palette, gensym("button"));
    // Using metro again moves it ahead of button, and the repeat after that changes nothing: four
    // calls leave two entries.
    objectpalette::add_recent(palette, gensym("metro"));
    objectpalette::add_recent(palette, gensym("metro"));
    EXPECT_EQ(objectpalette::category_actions(palette, "Recent"), (std::vector<std::string>{"metro", "button"}));
}

TEST(ObjectPaletteRect, FewerThanFourValuesChangeNothing)
{
    t_object *kro = _common_symbols->s_kro->s_thing;
    // Another test in the same process may have created the object already, so it is set up only
    // when the symbol has none.
    if (!kro)
        krocontrol_init();
    // Registers the preference with the view class.
    patcherview_initclass();
    t_atom four[4], two[2];
    for (int i = 0; i < 4; i++)
        atom_setfloat(&four[i], 10 * (i + 1));
    atom_setfloat(&two[0], 1);
    atom_setfloat(&two[1], 2);
    t_symbol *name = gensym("objectpalette_rect");
    preferences_setatoms(name, 4, four);
    // The short list must report an error and leave the rectangle from the first call, which is
    // why x is still 10 and not 1.
    EXPECT_NE(preferences_setatoms(name, 2, two), 0);
    const t_rect &r = patcherview_objectpaletterect();
    EXPECT_DOUBLE_EQ(r.x, 10);
    EXPECT_DOUBLE_EQ(r.height, 40);
}

TEST(NavigatorFit, HeightOfOneHundredTwentyThenThePreferredSize)
{
    const struct {
        // Picture size, preferred size and expected size. The proportions are kept: 120 / 200 is a
        // scale of 0.6, giving 240 wide; 300 / 400 is 0.75, giving 150 high; 200 / 400 is 0.5,
        // giving 100 wide.
        double w, h, pw, ph, ew, eh;
    } cases[] = {
        {400, 200, 0, 0, 240, 120},      // never resized: 120 high
        {400, 200, 300, 200, 300, 150},  // wider than high: the preferred width
        {200, 400, 300, 200, 100, 200},  // else the preferred height
    };
    for (const auto &c : cases) {
        double w = 0, h = 0;
        navigatepalette::fit(c.w, c.h, c.pw, c.ph, &w, &h);
        EXPECT_DOUBLE_EQ(w, c.ew);
        EXPECT_DOUBLE_EQ(h, c.eh);
    }
}

}  // namespace
