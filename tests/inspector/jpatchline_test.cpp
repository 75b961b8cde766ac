// jpatchline_test.cpp - patch cords: making them in both forms, the console
// lines of every refusal, the kernel connection and its order, midpoint
// snapping, hit testing, watchpoints, and the "patchline" record.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kro/dictionary.h"
#include "kro/inlet.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchline.h"
#include "kro/linklist.h"
#include "kro/objectbox.h"
#include "kro/objmethod.h"
#include "kro/outlet.h"
#include "kro/preferences.h"
#include "kro/wiretap.h"
#include "kernel/outlet_record.h"
#include "patcher/cordindex.h"
#include "patcher/jpatcher_internal.h"
#include "../patcher/jbox_fixture.h"
#include "support/console.h"
#include "patcher/jbox_internal.h"
#include "inspector/wiretap_internal.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/objectbox_internal.h"
#include "kernel/outlet_internal.h"

using namespace kro_test;

namespace {

// Whether any console line since the last read contains text.
bool posted(const std::string &text)
{
    // Reading the console also empties it, so one call uses up the lines of everything before it.
    // A second question about the same action would find nothing, even when the first call
    // returned early.
    for (const std::string &line : console_texts())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Tests build boxes with iobox and join them either through atoms (cord) or through a dictionary
// record (record_cord). Both forms go through the same class constructor and return null when it
// refuses, so callers check the result before they use it.
class CordTest : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        jpatchline_initclass();
        wiretap_initclass();
        console_texts();
    }
    // A box at x with the object itself as inlet 0, one more inlet and n outlets.
    t_jbox *iobox(double x, kro_int outlets = 3)
    {
        t_jbox *b = make(JBOX_NEW_DRAWFIRSTIN);
        // With the default count the valid outlets are 0 to 2 and the valid inlets 0 and 1, so
        // outlet 3 and inlet 2 are the first numbers out of range.
        for (kro_int i = 0; i < outlets; i++)
            outlet_append(reinterpret_cast<t_object *>(b), nullptr, nullptr);
        inlet_append(reinterpret_cast<t_object *>(b), reinterpret_cast<t_object *>(b), nullptr, nullptr);
        // The outlets and the inlet are appended before this call, and the tests then reach them
        // through jbox_getoutlet and jbox_getinlet.
        jbox_io(b);
        jbox_setrect(b, _common_symbols->s_patching_rect, x, 100, 60, 20);
        return b;
    }
    // A cord in the atom form: (patcher, box1, outlet[, box2, inlet]).
    t_jpatchline *cord(t_jbox *from, kro_int outlet, t_jbox *to = nullptr, kro_int inlet = 0)
    {
        std::vector<t_atom> av{obj(reinterpret_cast<t_object *>(patcher)), obj(reinterpret_cast<t_object *>(from)),
                               lng(outlet)};
        // Without a destination only three atoms are passed, which makes a pending cord. With one
        // there are five.
        if (to) {
            av.push_back(obj(reinterpret_cast<t_object *>(to)));
            av.push_back(lng(inlet));
        }
        return static_cast<t_jpatchline *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatchline,
                                                            kro_int(av.size()), av.data()));
    }
    // A cord from a box at x 50 down to one at (200, 300), with its start and
    // end points; null when a point cannot be found.
    t_jpatchline *slanted_cord(t_pt *s, t_pt *e)
    {
        t_jbox *a = iobox(50), *b = iobox(200);
        // Both boxes start at y 100. The second is moved down before the cord is made, so that the
        // end points found below belong to the final layout.
        jbox_setrect(b, _common_symbols->s_patching_rect, 200, 300, 60, 20);
        t_jpatchline *l = cord(a, 0, b, 0);
        // The checks stop at the first failure, so a refused cord is never asked for its points.
        // The caller sees null in either case and stops with its own assertion.
        bool found = l && jpatchline_startpoint(l, s) == 0 && jpatchline_endpoint(l, e) == 0;
        return found ? l : nullptr;
    }
    // A cord from a record whose ends are [id, n] pairs; more adds further keys.
    t_jpatchline *record_cord(t_atom src0, kro_int srcn, t_atom dst0, kro_int dstn,
                              const std::function<void(t_dictionary *)> &more = {})
    {
        t_dictionary *d = dictionary_new();
        t_atom s[2] = {src0, lng(srcn)}, t[2] = {dst0, lng(dstn)};
        dictionary_appendatoms(d, _common_symbols->s_source, 2, s);
        dictionary_appendatoms(d, _common_symbols->s_destination, 2, t);
        // An empty std::function tests as false, so the default argument adds no keys.
        if (more)
            more(d);
        t_atom av[2] = {obj(reinterpret_cast<t_object *>(patcher)), obj(reinterpret_cast<t_object *>(d))};
        auto *l = static_cast<t_jpatchline *>(
            object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatchline, 2, av));
        // The dictionary belongs to this helper and is freed whether or not a cord was made.
        object_free(d);
        return l;
    }
    kro_int line_count() { return linklist_getsize(patcher->lines); }
};

t_atom id_of(t_jbox *b) { return sym(b->id->s_name); }

}  // namespace

TEST_F(CordTest, RefusedCordsPostTheirReasonAndLeaveNoCord)
{
    t_jbox *a = iobox(50), *b = iobox(200);
    // A plain integer stands where the patcher object should be, which makes the "missing patcher"
    // case.
    t_atom nothing = lng(7);
    struct Case {
        const char *why;
        // The attempt is wrapped in a function so that it runs inside the loop, right before its
        // own console check. Made in the table itself, all four would post their lines before the
        // first check read them away.
        std::function<t_jpatchline *()> make;
        const char *line;
    } cases[] = {
        {"outlet 3 of 3", [&] { return cord(a, 3, b, 0); }, "jpatchline_new: outlet index out of range"},
        {"inlet 2 of 2", [&] { return cord(a, 0, b, 2); }, "jpatchline_completeconnection: index out of range."},
        {"no patcher",
         [&] {
             return static_cast<t_jpatchline *>(
                 object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatchline, 1, &nothing));
         },
         "jpatchline_new: missing patcher"},
        {"unknown source id", [&] { return record_cord(sym("obj-999"), 0, id_of(b), 0); },
         "jpatchline_new: can't find box"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.make(), nullptr) << c.why;
        EXPECT_TRUE(posted(c.line)) << c.why;
    }
    EXPECT_EQ(line_count(), 0);
    // The bad inlet case names a valid outlet 0, so this shows that a cord refused at its second
    // end leaves no connection behind on the first.
    EXPECT_EQ(static_cast<t_outlet *>(jbox_getoutlet(a, 0))->o_connections, nullptr);
}

TEST_F(CordTest, ARecordWhoseDestinationIsMissingIsDroppedWithAConsoleLine)
{
    t_jbox *a = iobox(50);
    // The source is valid here and only the destination is unknown. Such a record yields no cord
    // at all, unlike the atom form without a destination, which yields a pending one.
    t_jpatchline *l = record_cord(id_of(a), 0, sym("obj-404"), 0);
    EXPECT_EQ(l, nullptr);
    EXPECT_TRUE(posted("jpatchline_new: can't find destination box"));
    EXPECT_EQ(line_count(), 0);
}

TEST_F(CordTest, ACordConnectsItsEndsAndFreeingItDisconnects)
{
    t_jbox *a = iobox(50), *b = iobox(200);
    t_jpatchline *l = cord(a, 1, b, 1);
    ASSERT_NE(l, nullptr);
    // The outlet is fetched from the box and kept in a local, because it is inspected again after
    // the cord has been freed and l can no longer be read.
    auto *out = static_cast<t_outlet *>(jbox_getoutlet(a, 1));
    EXPECT_TRUE(l->plugged);
    EXPECT_EQ(l->outlet, out);
    EXPECT_EQ(l->inlet, jbox_getinlet(b, 1));
    EXPECT_TRUE(outlet_connected(out, static_cast<t_object *>(jbox_getinlet(b, 1))));
    EXPECT_EQ(jpatcher_getfirstline(patcher), reinterpret_cast<t_object *>(l));
    EXPECT_EQ(jpatchline_get_box1(reinterpret_cast<t_object *>(l)), reinterpret_cast<t_object *>(a));
    EXPECT_EQ(jpatchline_get_inletnum(reinterpret_cast<t_object *>(l)), 1);
    object_free(l);
    EXPECT_EQ(out->o_connections, nullptr);
    EXPECT_EQ(line_count(), 0);
}

TEST_F(CordTest, APendingCordTakesItsDestinationLater)
{
    t_jbox *a = iobox(50), *b = iobox(200);
    t_jpatchline *l = cord(a, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->box2, nullptr);
    EXPECT_FALSE(l->plugged);
    EXPECT_EQ(jpatchline_completeconnection(l, b, 0), 0);
    EXPECT_TRUE(l->plugged);
    // A cord takes its destination once. Even the same box and inlet are refused the second time.
    EXPECT_EQ(jpatchline_completeconnection(l, b, 0), -1);
    EXPECT_TRUE(posted("jpatchline_completeconnection: connection already completed."));
}

// The cords of the patcher's list that start or end at b, in list order.
std::vector<t_jpatchline *> listed_at(t_jpatcher *p, t_jbox *b)
{
    std::vector<t_jpatchline *> out;
    for (t_object *o : jpatcher_listitems(p->lines)) {
        auto *l = reinterpret_cast<t_jpatchline *>(o);
        // One test covers both ends, so a cord from a box to itself is listed once, not twice.
        if (l->box1 == b || l->box2 == b)
            out.push_back(l);
    }
    return out;
}

// A long pseudo-random run of making, completing and freeing cords compares the per-box index with
// a plain scan of the patcher's list. The index must give the same cords in the same order after
// each step, which a few hand-picked cases would hardly show.
TEST_F(CordTest, EachBoxsCordsAreFoundInListOrderThroughMakingCompletingAndFreeing)
{
    std::vector<t_jbox *> boxes;
    for (int i = 0; i < 5; i++)
        boxes.push_back(iobox(50.0 * i));
    std::vector<t_jpatchline *> cords;
    // The seed is fixed, so the sequence repeats on each run and a failing step number can be
    // reproduced.
    unsigned seed = 7;
    // A linear congruential generator whose low 16 bits are dropped, since those repeat after
    // short periods. With 32-bit unsigned arithmetic, seed 7 becomes 3429651764, which divided by
    // 65536 gives 52332, and 52332 % 5 picks box 2 as the first source.
    auto next = [&seed](unsigned n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
    for (int step = 0; step < 300; step++) {
        // The two draws are independent, so both ends may be the same box.
        t_jbox *a = boxes[next(5)], *b = boxes[next(5)];
        kro_int outlet = kro_int(next(3)), inlet = kro_int(next(2));
        // Draws 2 and 3 both fall to the default branch, so about half of the steps try to make a
        // whole cord.
        switch (next(4)) {
        case 0:  // a pending cord, completed at once or never
        {
            t_jpatchline *l = cord(a, outlet);
            // The result of completing is not needed: the cord exists either way and is kept in
            // the list, pending or plugged.
            if (l && next(2))
                jpatchline_completeconnection(l, b, inlet);
            if (l)
                cords.push_back(l);
            break;
        }
        case 1:  // a cord freed, the newest or an old one
            if (!cords.empty()) {
                // Half of the frees take the newest cord. The others draw from the whole list, so
                // removal from the middle of the patcher's list is exercised too.
                size_t k = next(2) ? cords.size() - 1 : next(unsigned(cords.size()));
                object_free(cords[k]);
                cords.erase(cords.begin() + long(k));
            }
            break;
        default:  // a whole cord, or none when it is there already
            // This break leaves the switch, not the loop, so the comparison below still runs for a
            // step that makes nothing.
            if (jpatcher_getpatchline(patcher, &a->b_ob, outlet, &b->b_ob, inlet))
                break;
            if (t_jpatchline *l = cord(a, outlet, b, inlet))
                cords.push_back(l);
        }
        // All five boxes are compared, not just the two drawn, so a change that disturbs another
        // box's entries is caught at the step where it happens.
        for (t_jbox *x : boxes)
            ASSERT_EQ(cordindex_at(patcher, x), listed_at(patcher, x)) << "step " << step;
    }
    // A completed pending cord can repeat another's ends: the newest is found.
    std::vector<t_jpatchline *> listed = listed_at(patcher, boxes[0]);
    for (t_jpatchline *l : listed) {
        // A pending cord has no second box, so there are no full ends to search for.
        if (!l->box2)
            continue;
        // Two cords count as the same when both boxes and both numbers agree. The first match in
        // list order is the expected answer, which may be a different cord from l.
        auto same = [l](const t_jpatchline *m) {
            return m->box1 == l->box1 && m->outletnum == l->outletnum && m->box2 == l->box2 && m->inletnum == l->inletnum;
        };
        EXPECT_EQ(jpatcher_getpatchline(patcher, &l->box1->b_ob, l->outletnum, &l->box2->b_ob, l->inletnum),
                  reinterpret_cast<t_object *>(*std::find_if(listed.begin(), listed.end(), same)));
    }
}

TEST_F(CordTest, AnOutletReachesItsRightmostReceiverFirst)
{
    t_jbox *src = iobox(10), *left = iobox(50), *right = iobox(200), *middle = iobox(120);
    // The cords are made in the order left, right, middle, so neither the order of making nor its
    // reverse gives the expected right, middle, left. Only sorting by position (x 200, 120, 50)
    // does.
    for (t_jbox *to : {left, right, middle})
        ASSERT_NE(cord(src, 0, to, 0), nullptr);
    std::vector<t_object *> order;
    // Inlet 0 of these boxes is the box itself, so the receivers on the connection chain can be
    // compared directly with the boxes.
    for (t_dll *d = static_cast<t_outlet *>(jbox_getoutlet(src, 0))->o_connections; d; d = d->d_next)
        order.push_back(d->d_receiver);
    std::vector<t_object *> expected{reinterpret_cast<t_object *>(right), reinterpret_cast<t_object *>(middle),
                                     reinterpret_cast<t_object *>(left)};
    EXPECT_EQ(order, expected);
}

TEST_F(CordTest, ARecordReadDuringAPasteFollowsTheRenamedId)
{
    t_jbox *a = iobox(50), *b = iobox(200);
    patcher->namechanges = dictionary_new();
    // The table maps the id written in the record to the id the box has now. No box is called
    // "obj-old", so the cord can only be made through this entry.
    dictionary_appendsym(patcher->namechanges, gensym("obj-old"), a->id);
    t_jpatchline *l = record_cord(sym("obj-old"), 2, id_of(b), 0);
    object_free(patcher->namechanges);
    // The pointer is cleared along with the free, so nothing later follows it to a freed
    // dictionary. Both happen before the assertion, which would otherwise skip them on failure.
    patcher->namechanges = nullptr;
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->box1, a);
    EXPECT_EQ(l->outletnum, 2);
}

TEST_F(CordTest, TheRecordHoldsSourceDestinationHiddenAndMidpointsAndColourOnlyWhenOwn)
{
    t_jbox *a = iobox(50), *b = iobox(200);
    t_jpatchline *l = cord(a, 2, b, 1);
    ASSERT_NE(l, nullptr);
    // Index -1 adds the point at the end, which gives the cord the midpoints that the record must
    // hold.
    jpatchline_insertsegment(l, -1, 80, 150);
    auto keys_of = [&](t_jpatchline *line) {
        t_dictionary *d = dictionary_new();
        jpatchline_appendtodictionary(line, d);
        std::vector<std::string> names;
        auto collect = [](t_dictionary_entry *e, std::vector<std::string> *out) { out->push_back(e->de_key->s_name); };
        // The plus sign turns the lambda into a plain function pointer, which works only because
        // it captures nothing. The list to fill therefore travels as the extra argument.
        dictionary_funall(d, kro_native::as_method(+collect), &names);
        kro_int ac = 0;
        t_atom *av = nullptr;
        dictionary_getatoms(d, _common_symbols->s_source, &ac, &av);
        // The atoms are compared while the dictionary they were read from is still alive.
        EXPECT_EQ(describe_all(ac, av), (std::vector<std::string>{"sym:" + std::string(a->id->s_name), "long:2"}));
        object_free(d);
        return names;
    };
    EXPECT_EQ(keys_of(l), (std::vector<std::string>{"source", "destination", "hidden", "midpoints"}));
    t_jrgba red{1, 0, 0, 1};
    jpatchline_setcolor(l, &red);
    EXPECT_EQ(keys_of(l), (std::vector<std::string>{"source", "destination", "hidden", "color", "midpoints"}));
    // Setting exactly the patcher's default colour counts as having no colour of one's own, so it
    // undoes the red set above.
    t_jrgba def = patcher->default_plcolor;
    jpatchline_setcolor(l, &def);
    EXPECT_FALSE(l->owncolor);
}

TEST_F(CordTest, ARecordRestoresHiddenAndMidpoints)
{
    t_jbox *a = iobox(50), *b = iobox(200);
    t_dictionary *d = dictionary_new();
    // Midpoints are stored flat as x, y pairs: four numbers make the two points (70, 160) and
    // (300, 170), so points[1].x is 300.
    t_atom s[2] = {id_of(a), lng(0)}, t[2] = {id_of(b), lng(0)}, m[4] = {flt(70), flt(160), flt(300), flt(170)};
    dictionary_appendatoms(d, _common_symbols->s_source, 2, s);
    dictionary_appendatoms(d, _common_symbols->s_destination, 2, t);
    dictionary_appendlong(d, _common_symbols->s_hidden, 1);
    dictionary_appendatoms(d, _common_symbols->s_midpoints, 4, m);
    t_atom av[2] = {obj(reinterpret_cast<t_object *>(patcher)), obj(reinterpret_cast<t_object *>(d))};
    auto *l = static_cast<t_jpatchline *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatchline, 2, av));
    object_free(d);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->hidden);
    ASSERT_EQ(l->trail->count, 2);
    EXPECT_EQ(l->trail->points[1].x, 300);
}

TEST_F(CordTest, ANewMidpointSnapsUprightWithinTheThreshold)
{
    t_jbox *a = iobox(50), *b = iobox(200);
    t_jpatchline *l = cord(a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    t_pt s{};
    ASSERT_EQ(jpatchline_startpoint(l, &s), 0);
    // Adds the point that the loop then moves. Its own position does not matter, because
    // setmidpoint places it anew for each case.
    jpatchline_insertsegment(l, 0, 0, 0);
    const struct {
        double dx;
        double expected_x;
    } cases[] = {{4, s.x}, {-6, s.x}, {7, s.x + 7}};
    for (const auto &c : cases) {
        EXPECT_EQ(jpatchline_setmidpoint(l, 0, s.x + c.dx, s.y + 30), 0);
        EXPECT_EQ(l->trail->points[0].x, c.expected_x) << c.dx;
    }
}

TEST_F(CordTest, MidpointsAreInsertedAndRemovedAtTheEndWhenTheIndexIsOutOfRange)
{
    t_jbox *a = iobox(50), *b = iobox(200);
    t_jpatchline *l = cord(a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(jpatchline_removesegment(l, 0), 0);  // nothing to remove
    EXPECT_EQ(l->trail->count, 0);
    // Index 99 is beyond the count each time, so the points are appended in order and the last
    // one, i = 24, has x 1024. Removing at -1 then takes that one and leaves 1023 as the last.
    for (int i = 0; i < 25; i++)  // grows past the first block
        ASSERT_EQ(jpatchline_insertsegment(l, 99, 1000 + i, 500), 0);
    EXPECT_EQ(l->trail->count, 25);
    EXPECT_EQ(l->trail->points[24].x, 1024);
    jpatchline_removesegment(l, -1);
    EXPECT_EQ(l->trail->count, 24);
    EXPECT_EQ(l->trail->points[23].x, 1023);
}

TEST_F(CordTest, ACordFromAPlaceholderGrowsItsOutletsAndConnects)
{
    jbogus_initclass();
    t_dictionary *d = dictionary_new();
    // The entry only refers to the patcher, so freeing the dictionary below does not free the
    // patcher with it.
    dictionary_appendobject_flags(d, _common_symbols->s_hash_P, reinterpret_cast<t_object *>(patcher),
                                  DICTIONARY_ENTRY_REFERENCE);
    t_atom a = obj(reinterpret_cast<t_object *>(d));
    auto *ph = static_cast<t_jbox *>(object_new_typed(_common_symbols->s_box, gensym("juibogus"), 1, &a));
    object_free(d);
    ASSERT_NE(ph, nullptr);
    ph->bogus = 1;  // as the document reader marks the stand-in of a missing class
    t_jbox *b = iobox(200);
    // Outlet 3 is refused on an ordinary box with three outlets, as tested above. A placeholder
    // instead grows to four outlets, numbered 0 to 3, so that the cord can be kept.
    t_jpatchline *l = cord(ph, 3, b, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(jbox_numoutlets(ph), 4);
    EXPECT_TRUE(l->plugged);
    EXPECT_EQ(l->outlet, jbox_getoutlet(ph, 3));
    EXPECT_TRUE(outlet_connected(static_cast<t_outlet *>(l->outlet), reinterpret_cast<t_object *>(b)));
}

TEST_F(CordTest, UnpluggingAndPluggingABoxsCordsRemakesTheirConnections)
{
    t_jbox *a = iobox(50), *b = iobox(200);
    t_jpatchline *l = cord(a, 0, b, 1);
    ASSERT_NE(l, nullptr);
    auto *out = static_cast<t_outlet *>(jbox_getoutlet(a, 0));
    // Unplugging takes away the kernel connection but keeps the cord with its ends, which is why
    // plugging in again can restore the same outlet and inlet.
    jbox_unpluglines(b);
    EXPECT_FALSE(l->plugged);
    EXPECT_EQ(out->o_connections, nullptr);
    jbox_pluginlines(b);
    EXPECT_TRUE(l->plugged);
    EXPECT_TRUE(outlet_connected(out, static_cast<t_object *>(jbox_getinlet(b, 1))));
}

//==============================================================================
// Hit testing.

namespace {

// The answer of "hittest" for a w by h rectangle centred on (x, y).
kro_int hittest_at(t_jpatchline *l, double x, double y, double w = 4, double h = 4)
{
    // The method takes left, top, width and height, so the centre is converted: a 4 by 4 rectangle
    // at (100, 150) is sent as 98, 148, 4, 4.
    t_atom av[4] = {flt(x - w / 2), flt(y - h / 2), flt(w), flt(h)}, rv;
    EXPECT_EQ(object_method_typed(l, gensym("hittest"), 4, av, &rv), 0);
    return atom_getlong(&rv);
}

}  // namespace

TEST_F(CordTest, RectanglesOverlapOnlyPastTheirEdges)
{
    const t_rect a{0, 0, 10, 10};
    const struct {
        t_rect a, b;
        kro_int expected;
    } cases[] = {
        {a, {5, 5, 10, 10}, 1},   // overlapping corners
        {a, {2, 2, 1, 1}, 1},     // b inside a
        {a, {10, 0, 5, 5}, 0},    // touching the right edge
        {a, {0, -5, 5, 5}, 0},    // touching the top edge
        {{0, 0, 0, 10}, {-1, -1, 5, 5}, 0},  // a without width
    };
    // Shared edges do not count: a ends at x 10 exactly where the third b starts, and the answer
    // is 0. A rectangle without width overlaps nothing, even when it lies inside the other's
    // range.
    for (const auto &c : cases)
        EXPECT_EQ(rect_intersectsrect(&c.a, &c.b), c.expected) << c.b.x << "," << c.b.y;
}

TEST_F(CordTest, AStraightCordIsHitAsSegmentZeroWhereTheRectangleCrossesIt)
{
    t_pt s{}, e{};
    t_jpatchline *l = slanted_cord(&s, &e);
    ASSERT_NE(l, nullptr);
    const t_pt mid{(s.x + e.x) / 2, (s.y + e.y) / 2};
    // A hit means that the rectangle's outline meets the cord. The 10 by 10 case has its top left
    // corner exactly on the end point and counts, while the 1000 by 1000 one spans 0 to 1000,
    // holds the cord entirely and does not.
    const struct {
        const char *what;
        double x, y, w, h;
        kro_int expected;
    } cases[] = {
        {"on the middle of the cord", mid.x, mid.y, 4, 4, 0},
        {"beside the cord", mid.x + 40, mid.y - 40, 4, 4, -1},
        {"around the start point", s.x, s.y, 4, 4, 0},
        {"corner on the end point", e.x + 5, e.y + 5, 10, 10, 0},
        {"beyond the end point", e.x, e.y + 20, 4, 4, -1},
        {"holding the whole cord", 500, 500, 1000, 1000, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hittest_at(l, c.x, c.y, c.w, c.h), c.expected) << c.what;
}

TEST_F(CordTest, ACordWithMidpointsAnswersItsFirstCrossedSegment)
{
    t_pt s{}, e{};
    t_jpatchline *l = slanted_cord(&s, &e);
    ASSERT_NE(l, nullptr);
    // Down from the outlet, across at y 200, down into the inlet.
    jpatchline_insertsegment(l, -1, s.x, 200);
    // Each point is appended, so the order of these two calls sets the numbering: segment 0 runs
    // down to the first bend, 1 across to the second, 2 down to the inlet.
    jpatchline_insertsegment(l, -1, e.x, 200);
    const double across = (s.x + e.x) / 2;
    const struct {
        const char *what;
        double x, y;
        kro_int expected;
    } cases[] = {
        {"on the way down", s.x, 150, 0},
        {"on the way across", across, 200, 1},
        {"on the way into the inlet", e.x, 250, 2},
        {"on the second bend, which ends segment 1", e.x, 200, 1},
        {"inside the bends, touching none", across, 160, -1},
        {"on the straight line the bends replace", (s.x + e.x) / 2, (s.y + e.y) / 2, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hittest_at(l, c.x, c.y), c.expected) << c.what;
}

TEST_F(CordTest, APendingCordOrAShortHittestAnswersMinusOne)
{
    t_jbox *a = iobox(50), *b = iobox(200);
    t_jpatchline *pending = cord(a, 0);
    ASSERT_NE(pending, nullptr);
    t_pt s{};
    ASSERT_EQ(jpatchline_startpoint(pending, &s), 0);
    // The rectangle is large and close to the start point, so the -1 comes from the missing end
    // and not from a near miss.
    EXPECT_EQ(hittest_at(pending, s.x, s.y + 10, 40, 40), -1);

    t_jpatchline *l = cord(a, 1, b, 0);
    ASSERT_NE(l, nullptr);
    t_atom av[3] = {flt(0), flt(0), flt(1000)}, rv;
    // The method's own result and the answer atom are separate. With only three of the four
    // numbers both must be -1, because 0 would name a real segment.
    EXPECT_EQ(object_method_typed(l, gensym("hittest"), 3, av, &rv), -1);
    EXPECT_EQ(atom_getlong(&rv), -1);  // a refusal is never read as segment 0
}

//==============================================================================
// Watchpoints.

namespace {

// The flag word of the first kernel connection of l's outlet.
kro_int connection_flags(t_jpatchline *l)
{
    auto *o = static_cast<t_outlet *>(l->outlet);
    // Having no connection gives -1, which keeps it apart from a connection whose flags are 0.
    return o && o->o_connections ? o->o_connections->d_flags : -1;
}

// Adds "watchpoint_id" and/or "watchpoint_flags" to a cord record.
std::function<void(t_dictionary *)> watchpoint_keys(kro_int id, kro_int flags, bool with_id = true,
                                                    bool with_flags = true)
{
    // The values are captured by copy because the function runs later, inside record_cord, when
    // the parameters of this one are gone.
    return [=](t_dictionary *d) {
        if (with_id)
            dictionary_appendlong(d, _common_symbols->s_watchpoint_id, id);
        if (with_flags)
            dictionary_appendlong(d, _common_symbols->s_watchpoint_flags, flags);
    };
}

// The "watchpoint_" keys l writes, as "key:value".
std::vector<std::string> written_watchpoint(t_jpatchline *l)
{
    t_dictionary *d = dictionary_new();
    jpatchline_appendtodictionary(l, d);
    std::vector<std::string> out;
    // A key is listed only when the record really holds it, so an empty result means that neither
    // was written.
    for (t_symbol *k : {_common_symbols->s_watchpoint_id, _common_symbols->s_watchpoint_flags}) {
        kro_int v = 0;
        if (dictionary_getlong(d, k, &v) == KRO_ERR_NONE)
            out.push_back(std::string(k->s_name) + ":" + std::to_string(v));
    }
    object_free(d);
    return out;
}

}  // namespace

TEST_F(CordTest, ARecordWithBothWatchpointKeysLoadsAWatchpointAndWritesItBackOnlyWhenSaved)
{
    // The count is not tied to one cord or patcher, so the checks below hold only if earlier tests
    // left no watchpoint behind.
    ASSERT_EQ(wiretap_count(), 0);
    t_jbox *a = iobox(50), *b = iobox(200);
    t_jpatchline *l = record_cord(id_of(a), 0, id_of(b), 0, watchpoint_keys(7, 3));
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->wiretap, nullptr);
    EXPECT_EQ(jpatchline_get_wiretap(reinterpret_cast<t_object *>(l)), l->wiretap);
    EXPECT_EQ(wiretap_get_id(l->wiretap), 7);
    EXPECT_EQ(wiretap_get_flags(l->wiretap), 3);
    EXPECT_EQ(connection_flags(l), 3);  // the watchpoint monitors the cord's connection
    EXPECT_EQ(wiretap_count(), 1);
    outlet_anything(static_cast<t_outlet *>(l->outlet), gensym("foo"), 0, nullptr);  // through the monitor
    // Sending through the monitored connection must post nothing. Each line found is reported as a
    // failure of its own, with its text.
    for (const std::string &line : console_texts())
        ADD_FAILURE() << line;

    EXPECT_TRUE(written_watchpoint(l).empty());  // "savewatchpoints" is off by default
    preferences_setchar(gensym("savewatchpoints"), 1);
    EXPECT_EQ(written_watchpoint(l), (std::vector<std::string>{"watchpoint_id:7", "watchpoint_flags:3"}));
    // The preference is not part of the cord, so it is set back to 0 for the tests that follow.
    preferences_setchar(gensym("savewatchpoints"), 0);
    EXPECT_TRUE(written_watchpoint(l).empty());
}

TEST_F(CordTest, ARecordWithOneWatchpointKeyLoadsNoWatchpoint)
{
    t_jbox *a = iobox(50), *b = iobox(200);
    t_jpatchline *only_id = record_cord(id_of(a), 0, id_of(b), 0, watchpoint_keys(4, 1, true, false));
    t_jpatchline *only_flags = record_cord(id_of(a), 1, id_of(b), 0, watchpoint_keys(4, 1, false, true));
    ASSERT_NE(only_id, nullptr);
    ASSERT_NE(only_flags, nullptr);
    EXPECT_EQ(only_id->wiretap, nullptr);
    EXPECT_EQ(only_flags->wiretap, nullptr);
    EXPECT_EQ(wiretap_count(), 0);
    // Saving is switched on first, so the empty result proves that there is no watchpoint rather
    // than that writing was disabled.
    preferences_setchar(gensym("savewatchpoints"), 1);
    EXPECT_TRUE(written_watchpoint(only_id).empty());
    preferences_setchar(gensym("savewatchpoints"), 0);
}

TEST_F(CordTest, WatchpointIdsAreTakenWhenFreeElseTheLowestFreeOne)
{
    ASSERT_EQ(wiretap_count(), 0);
    t_jbox *a = iobox(50), *b = iobox(200);
    t_jpatchline *l[4];
    for (kro_int i = 0; i < 4; i++) {
        // A box has three outlets, so the fourth cord starts again at outlet 0 but goes to inlet
        // 1. This keeps the four pairs of ends distinct.
        l[i] = cord(a, i % 3, b, i / 3);
        ASSERT_NE(l[i], nullptr);
    }
    const struct {
        int cord;
        kro_int requested, expected;
    } cases[] = {{0, 2, 2}, {1, 2, 1}, {2, 0, 3}, {3, 5000, 4}};
    for (const auto &c : cases) {
        jpatchline_addwiretap(l[c.cord], c.requested, 1);
        ASSERT_NE(l[c.cord]->wiretap, nullptr);
        EXPECT_EQ(wiretap_get_id(l[c.cord]->wiretap), c.expected) << "requested " << c.requested;
    }
    EXPECT_EQ(wiretap_count(), 4);
    object_free(l[0]);  // freeing a cord frees its watchpoint and gives id 2 back
    EXPECT_EQ(wiretap_count(), 3);
    jpatchline_removewiretap(l[1]);
    // Ids 1 and 2 are both free at this point, the lower one is handed out, and the next cord then
    // gets 2 in place of its former 3.
    jpatchline_addwiretap(l[1], 0, 1);
    EXPECT_EQ(wiretap_get_id(l[1]->wiretap), 1);
    jpatchline_removewiretap(l[2]);
    jpatchline_addwiretap(l[2], 0, 1);
    EXPECT_EQ(wiretap_get_id(l[2]->wiretap), 2);
}

TEST_F(CordTest, DisablingKeepsTheWatchpointAndRemovingClearsIt)
{
    t_jbox *a = iobox(50), *b = iobox(200);
    t_jpatchline *l = cord(a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    object_method(l, gensym("addwiretap"), kro_int(9), kro_int(1));
    ASSERT_NE(l->wiretap, nullptr);
    // The pointer is kept to prove that later calls reuse this same watchpoint instead of
    // replacing it.
    t_object *w = l->wiretap;
    object_method(l, gensym("addwiretap"), kro_int(3), kro_int(2));  // one already: only the flags change
    EXPECT_EQ(l->wiretap, w);
    EXPECT_EQ(wiretap_get_id(w), 9);
    EXPECT_EQ(connection_flags(l), 2);

    object_method(l, gensym("disablewiretap"));
    EXPECT_EQ(l->wiretap, w);
    EXPECT_EQ(wiretap_get_flags(w), 0);
    EXPECT_EQ(connection_flags(l), 0);

    // Flags are raised from 0 to 3 first, so that the 0 found after removal comes from the removal
    // and not from the earlier disabling.
    object_method(l, gensym("addwiretap"), kro_int(0), kro_int(3));
    object_method(l, gensym("removewiretap"));
    EXPECT_EQ(l->wiretap, nullptr);
    EXPECT_EQ(connection_flags(l), 0);  // the monitor is off the connection
    EXPECT_EQ(wiretap_count(), 0);
    object_method(l, gensym("removewiretap"));  // none left: nothing happens
    EXPECT_EQ(wiretap_count(), 0);
}

TEST_F(CordTest, AWatchpointOfAnUnpluggedCordIsRemovedWithoutItsOldConnection)
{
    t_jbox *a = iobox(50), *b = iobox(200);
    t_jpatchline *l = cord(a, 0, b, 1);
    ASSERT_NE(l, nullptr);
    jpatchline_addwiretap(l, 0, 1);
    // From here the cord has a watchpoint but no kernel connection, so removing it must work
    // without one. Plugging in again then makes a fresh connection, whose flags of 0 show that
    // nothing of the old watchpoint returns.
    jbox_unpluglines(b);
    jpatchline_removewiretap(l);
    EXPECT_EQ(l->wiretap, nullptr);
    EXPECT_EQ(wiretap_count(), 0);
    jbox_pluginlines(b);
    EXPECT_TRUE(l->plugged);
    EXPECT_EQ(connection_flags(l), 0);
}
