// jpatchline_test.cpp - patch cords: making them in both forms, the console
// lines of every refusal, the kernel connection and its order, midpoint
// snapping, and the "patchline" record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kro/dictionary.h"
#include "kro/inlet.h"
#include "kro/jpatchline.h"
#include "kro/linklist.h"
#include "kro/objectbox.h"
#include "kro/outlet.h"
#include "kernel/outlet_record.h"
#include "jbox_fixture.h"
#include "support/console.h"

using namespace kro_test;

namespace {

// Whether any console line since the last read contains text.
bool posted(const std::string &text)
{
    // Reading takes the whole batch, not just the matching line, so a second call sees only lines
    // printed after this one. Check one text per action.
    for (const std::string &line : console_texts())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Fixture for the cord tests: it builds boxes with known inlets and outlets and makes cords
// through the generic object constructor, so argument parsing is tested along with the connection.
class CordTest : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        // Runs before each test, so it has to bear repeated calls. The cord class must exist
        // before cord() or record_cord() asks for it by name.
        jpatchline_initclass();
        // Throws away what setup or an earlier test printed, so that posted() can only match lines
        // of the running test.
        console_texts();
    }
    // A box at x with the object itself as inlet 0, one more inlet and n outlets.
    t_jbox *iobox(double x, kro_int outlets = 3)
    {
        // With the default count a box has outlets 0 to 2 and inlets 0 and 1, so outlet 3 and
        // inlet 2 are the first indexes out of range. Inlet 0 is the box itself, which is why some
        // tests expect the box as receiver.
        t_jbox *b = make(JBOX_NEW_DRAWFIRSTIN);
        for (kro_int i = 0; i < outlets; i++)
            outlet_append(reinterpret_cast<t_object *>(b), nullptr, nullptr);
        inlet_append(reinterpret_cast<t_object *>(b), reinterpret_cast<t_object *>(b), nullptr, nullptr);
        jbox_io(b);
        // Only x differs between boxes; y, width and height are fixed, so left-to-right order
        // depends on x alone.
        jbox_setrect(b, _common_symbols->s_patching_rect, x, 100, 60, 20);
        return b;
    }
    // A cord in the atom form: (patcher, box1, outlet[, box2, inlet]).
    t_jpatchline *cord(t_jbox *from, kro_int outlet, t_jbox *to = nullptr, kro_int inlet = 0)
    {
        // Three atoms make a pending cord with no destination; five make a complete one. A refused
        // cord comes back as null, so callers must check the result before using it.
        std::vector<t_atom> av{obj(reinterpret_cast<t_object *>(patcher)), obj(reinterpret_cast<t_object *>(from)),
                               lng(outlet)};
        if (to) {
            av.push_back(obj(reinterpret_cast<t_object *>(to)));
            av.push_back(lng(inlet));
        }
        return static_cast<t_jpatchline *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatchline,
                                                            kro_int(av.size()), av.data()));
    }
    // A cord from a record whose ends are [id, n] pairs.
    t_jpatchline *record_cord(t_atom src0, kro_int srcn, t_atom dst0, kro_int dstn)
    {
        // The outer atoms are the patcher and the record; each end inside the record is a two-atom
        // array, for example obj-999 and 0.
        t_dictionary *d = dictionary_new();
        t_atom s[2] = {src0, lng(srcn)}, t[2] = {dst0, lng(dstn)};
        dictionary_appendatoms(d, _common_symbols->s_source, 2, s);
        dictionary_appendatoms(d, _common_symbols->s_destination, 2, t);
        t_atom av[2] = {obj(reinterpret_cast<t_object *>(patcher)), obj(reinterpret_cast<t_object *>(d))};
        auto *l = static_cast<t_jpatchline *>(
            object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatchline, 2, av));
        // The record stays the caller's and is freed whether or not a cord was made, so a cord
        // must not depend on it after construction.
        object_free(d);
        return l;
    }
    kro_int line_count() { return linklist_getsize(patcher->lines); }
};

// The box's id as a symbol atom, the first half of a record's source or destination pair.
t_atom id_of(t_jbox *b) { return sym(b->id->s_name); }

}  // namespace

TEST_F(CordTest, RefusedCordsPostTheirReasonAndLeaveNoCord)
{
    t_jbox *a = iobox(50), *b = iobox(200);
    t_atom nothing = lng(7);
    // Each cord is made by a stored function, not when the table is built, so its console lines
    // appear just before the loop looks for them.
    struct Case {
        const char *why;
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
        // Make first, then read the console: the read also empties it, so one case's message
        // cannot satisfy the next.
        EXPECT_EQ(c.make(), nullptr) << c.why;
        EXPECT_TRUE(posted(c.line)) << c.why;
    }
    EXPECT_EQ(line_count(), 0);
    // The inlet 2 case named a valid outlet 0 and failed only at the destination, so this outlet
    // is where a half-made connection would show.
    EXPECT_EQ(static_cast<t_outlet *>(jbox_getoutlet(a, 0))->o_connections, nullptr);
}

TEST_F(CordTest, ARecordWhoseDestinationIsMissingIsDroppedWithAConsoleLine)
{
    t_jbox *a = iobox(50);
    // The source and its outlet are valid; only the destination id is unknown. Unlike the
    // three-atom form, a record that names a destination it can't find gives no pending cord.
    t_jpatchline *l = record_cord(id_of(a), 0, sym("obj-404"), 0);
    EXPECT_EQ(l, nullptr);
    EXPECT_TRUE(posted("jpatchline_new: can't find destination box"));
    EXPECT_EQ(line_count(), 0);
}

TEST_F(CordTest, ACordConnectsItsEndsAndFreeingItDisconnects)
{
    t_jbox *a = iobox(50), *b = iobox(200);
    // Outlet 1 and inlet 1 are used rather than 0, so an index that was dropped or left at zero
    // would show up in the checks.
    t_jpatchline *l = cord(a, 1, b, 1);
    ASSERT_NE(l, nullptr);
    auto *out = static_cast<t_outlet *>(jbox_getoutlet(a, 1));
    EXPECT_TRUE(l->plugged);
    EXPECT_EQ(l->outlet, out);
    EXPECT_EQ(l->inlet, jbox_getinlet(b, 1));
    EXPECT_TRUE(outlet_connected(out, static_cast<t_object *>(jbox_getinlet(b, 1))));
    EXPECT_EQ(jpatcher_getfirstline(patcher), reinterpret_cast<t_object *>(l));
    EXPECT_EQ(jpatchline_get_box1(reinterpret_cast<t_object *>(l)), reinterpret_cast<t_object *>(a));
    EXPECT_EQ(jpatchline_get_inletnum(reinterpret_cast<t_object *>(l)), 1);
    object_free(l);
    // The outlet was fetched from the box, so it can still be read after the cord is freed. The
    // cord must leave both the outlet's connections and the patcher's line list.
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
    // Completing the cord supplies the missing end and plugs it in one step. A cord takes a
    // destination once: the second call is refused with -1 even though it names the same box and
    // inlet.
    EXPECT_EQ(jpatchline_completeconnection(l, b, 0), 0);
    EXPECT_TRUE(l->plugged);
    EXPECT_EQ(jpatchline_completeconnection(l, b, 0), -1);
    EXPECT_TRUE(posted("jpatchline_completeconnection: connection already completed."));
}

TEST_F(CordTest, AnOutletReachesItsRightmostReceiverFirst)
{
    // The receivers stand at x 50, 200 and 120 and are connected in that order. The expected order
    // 200, 120, 50 is neither the order of making nor its reverse, so only sorting by position can
    // give it.
    t_jbox *src = iobox(10), *left = iobox(50), *right = iobox(200), *middle = iobox(120);
    for (t_jbox *to : {left, right, middle})
        ASSERT_NE(cord(src, 0, to, 0), nullptr);
    std::vector<t_object *> order;
    // Walks the outlet's own connection list, whose order is the order of sending. Each receiver
    // is a box because the cords go to inlet 0.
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
    // Maps the id written in the record to the id the box now has. No box is called obj-old, so
    // the source can be found only through this table.
    dictionary_appendsym(patcher->namechanges, gensym("obj-old"), a->id);
    t_jpatchline *l = record_cord(sym("obj-old"), 2, id_of(b), 0);
    // The table is freed and the pointer cleared before the assertions, so a failed ASSERT cannot
    // return early and leave the patcher pointing at freed memory.
    object_free(patcher->namechanges);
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
    // Gives the cord one midpoint, so that the midpoints key is expected in the record.
    jpatchline_insertsegment(l, -1, 80, 150);
    // Writes the cord to a fresh record and returns its keys in stored order, so the comparisons
    // below check order as well as presence. It also checks the source pair on each call.
    auto keys_of = [&](t_jpatchline *line) {
        t_dictionary *d = dictionary_new();
        jpatchline_appendtodictionary(line, d);
        std::vector<std::string> names;
        // The lambda captures nothing, so the plus sign below can turn it into a plain function
        // pointer, which as_method needs; the output vector travels as the extra argument.
        auto collect = [](t_dictionary_entry *e, std::vector<std::string> *out) { out->push_back(e->de_key->s_name); };
        dictionary_funall(d, kro_native::as_method(+collect), &names);
        kro_int ac = 0;
        t_atom *av = nullptr;
        dictionary_getatoms(d, _common_symbols->s_source, &ac, &av);
        EXPECT_EQ(describe_all(ac, av), (std::vector<std::string>{"sym:" + std::string(a->id->s_name), "long:2"}));
        object_free(d);
        return names;
    };
    EXPECT_EQ(keys_of(l), (std::vector<std::string>{"source", "destination", "hidden", "midpoints"}));
    t_jrgba red{1, 0, 0, 1};
    jpatchline_setcolor(l, &red);
    EXPECT_EQ(keys_of(l), (std::vector<std::string>{"source", "destination", "hidden", "color", "midpoints"}));
    // Setting a colour equal to the patcher's default makes the cord lose its own colour again, so
    // owncolor depends on the value and not on whether a setter was called.
    t_jrgba def = patcher->default_plcolor;
    jpatchline_setcolor(l, &def);
    EXPECT_FALSE(l->owncolor);
}

TEST_F(CordTest, ARecordRestoresHiddenAndMidpoints)
{
    t_jbox *a = iobox(50), *b = iobox(200);
    t_dictionary *d = dictionary_new();
    // Midpoints are stored flat as x, y pairs: four atoms give the points (70, 160) and (300,
    // 170), so points[1].x is the third atom.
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
    // Adds a point at a throwaway position; each case below moves this same point.
    jpatchline_insertsegment(l, 0, 0, 0);
    // Offsets of 4 and -6 land on the start's x, while 7 is kept, so the limit lies from 6 up to
    // but not including 7 and works on both sides.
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
    // Index 99 is past the end each time, so every point is appended and x runs from 1000 to 1024.
    // Removing at -1 then takes 1024 and leaves 1023 last.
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
    // The patcher goes in as a reference because the record is freed a few lines below while the
    // patcher is still needed.
    dictionary_appendobject_flags(d, _common_symbols->s_hash_P, reinterpret_cast<t_object *>(patcher),
                                  DICTIONARY_ENTRY_REFERENCE);
    t_atom a = obj(reinterpret_cast<t_object *>(d));
    auto *ph = static_cast<t_jbox *>(object_new_typed(_common_symbols->s_box, gensym("juibogus"), 1, &a));
    object_free(d);
    ASSERT_NE(ph, nullptr);
    ph->bogus = 1;  // as the document reader marks the stand-in of a missing class
    t_jbox *b = iobox(200);
    // An ordinary box refuses an outlet index past its last one. A box marked bogus grows instead:
    // index 3 needs four outlets, which the next checks confirm.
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
    // Called on the receiving box, yet the connection disappears from the sender's outlet. The
    // cord object itself survives and keeps its ends, which is what lets jbox_pluginlines restore
    // it.
    jbox_unpluglines(b);
    EXPECT_FALSE(l->plugged);
    EXPECT_EQ(out->o_connections, nullptr);
    jbox_pluginlines(b);
    EXPECT_TRUE(l->plugged);
    EXPECT_TRUE(outlet_connected(out, static_cast<t_object *>(jbox_getinlet(b, 1))));
}
