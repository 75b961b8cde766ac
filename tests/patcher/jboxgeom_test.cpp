// jboxgeom_test.cpp - box geometry: iolet placement, the order of an outlet's
// connections, hit-testing in the three kinds of view, rectangle
// notifications and the stacking moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/inlet.h"
#include "kro/linklist.h"
#include "kro/outlet.h"
#include "kernel/outlet_record.h"
#include "patcher/jbox_fixture.h"
#include "patcher/jbox_internal.h"
#include "kernel/outlet_internal.h"

using namespace kro_test;

namespace {

// A stand-in for a patcher view: just the flags the box base reads.
struct View {
    t_object ob;               // object header
    char locked;               // "locked"
    char presentation;         // "presentation"
    char unlockedinteraction;  // "unlockedinteraction"
};

void *view_new() { return nullptr; }

t_object *make_view(char locked, char presentation)
{
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("jboxtest_view", kro_native::as_method(view_new), nullptr, sizeof(View), nullptr, 0);
        const std::pair<const char *, std::size_t> fields[] = {{"locked", offsetof(View, locked)},
                                                               {"presentation", offsetof(View, presentation)},
                                                               {"unlockedinteraction", offsetof(View, unlockedinteraction)}};
        for (const auto &f : fields)
            class_addattr(c, attr_offset_new(f.first, _common_symbols->s_char, 0, nullptr, nullptr, kro_int(f.second)));
        class_register(_common_symbols->s_nobox, c);
    }
    auto *v = static_cast<View *>(object_alloc(c));
    v->locked = locked;
    v->presentation = presentation;
    return &v->ob;
}

class BoxGeom : public BoxTest {
protected:
    // A box at (x, y, w, h) presenting itself as inlet 0, with further inlet
    // records and outlets.
    t_jbox *make_io(double x, double y, double w, double h, int inlets, int outlets)
    {
        t_jbox *b = make(inlets > 0 ? JBOX_NEW_DRAWFIRSTIN : 0);
        auto *o = reinterpret_cast<t_object *>(b);
        for (int i = 1; i < inlets; i++)
            inlet_append(o, o, nullptr, nullptr);
        for (int i = 0; i < outlets; i++)
            c_outlet_new(o, nullptr);
        jbox_setrect(b, _common_symbols->s_patching_rect, x, y, w, h);
        jbox_io(b);
        return b;
    }
};

TEST_F(BoxGeom, IoletsArePlacedAlongTheEdges)
{
    struct Case {
        double width;
        int count;
        int index;
        double x, w;
    };
    const Case cases[] = {
        {100, 1, 0, 5, 9},  // one inlet at the left inset
        {100, 2, 0, 5, 9},  // the computed width 59.87 is capped at 9
        {100, 2, 1, 86, 9},
        {10, 1, 0, 1, 6},   // too narrow: x = W * 0.1, width min(8, 6)
        {12, 1, 0, 3, 6},   // too narrow, W - 9 above 1
        {16, 1, 0, 6, 7},   // narrowed around the usual centre
        {30, 4, 3, 19, 4},  // crowded: width 4, the margin recomputed
    };
    for (const Case &c : cases) {
        t_jbox *b = make_io(0, 0, c.width, 40, c.count, c.count);
        for (kro_int outlet : {0, 1}) {
            t_rect r{};
            double corner = 0;
            ASSERT_EQ(jbox_ioplacement(b, nullptr, c.index, &r, &corner, outlet), 0);
            EXPECT_NEAR(r.x, c.x, 1e-9) << c.width << " " << c.count << " " << c.index;
            EXPECT_NEAR(r.width, c.w, 1e-9) << c.width << " " << c.count << " " << c.index;
            EXPECT_EQ(r.y, outlet ? 40 - patcher->drawparams.outletheight - patcher->drawparams.outletoffset
                                  : patcher->drawparams.inletoffset);
            EXPECT_EQ(corner, patcher->boxcorner);
        }
    }
    t_rect r{};
    EXPECT_EQ(jbox_ioplacement(make_io(0, 0, 100, 40, 1, 0), nullptr, 1, &r, nullptr, 0), -1);
    EXPECT_EQ(jbox_ioplacement(make_io(0, 0, 100, 40, 1, 0), nullptr, 0, &r, nullptr, 1), -1);
}

// The receivers of the outlet's connections, in delivery order.
std::vector<t_jbox *> receivers(t_object *outlet)
{
    std::vector<t_jbox *> out;
    for (t_dll *d = reinterpret_cast<t_outlet *>(outlet)->o_connections; d; d = d->d_next)
        out.push_back(reinterpret_cast<t_jbox *>(d->d_receiver));
    return out;
}

TEST_F(BoxGeom, AnOutletDeliversRightmostFirstThenLowestAndNearEqualXKeepsItsOrder)
{
    t_jbox *source = make_io(0, 0, 50, 20, 0, 1);
    t_jbox *at100 = make_io(100, 10, 30, 20, 1, 0);
    t_jbox *at100low = make_io(100, 50, 30, 20, 1, 0);
    t_jbox *at200 = make_io(200, 10, 30, 20, 1, 0);
    auto *out = static_cast<t_object *>(jbox_getoutlet(source, 0));
    for (t_jbox *r : {at200, at100, at100low}) {  // each new connection goes first
        ASSERT_EQ(outlet_add(reinterpret_cast<t_outlet *>(out), reinterpret_cast<t_object *>(r)), 0);
        jbox_sort_outlet(source, out);
    }
    EXPECT_EQ(receivers(out), (std::vector<t_jbox *>{at200, at100low, at100}));

    t_jbox *near1 = make_io(300.5, 80, 30, 20, 1, 0);
    t_jbox *near2 = make_io(300, 10, 30, 20, 1, 0);
    for (t_jbox *r : {near2, near1}) {
        outlet_add(reinterpret_cast<t_outlet *>(out), reinterpret_cast<t_object *>(r));
        jbox_sort_outlet(source, out);
    }
    std::vector<t_jbox *> order = receivers(out);
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order[0], near1);  // connected last, so first; 0.5 apart counts as equal
    EXPECT_EQ(order[1], near2);
    for (t_jbox *r : order)  // no cords own these connections: undo them before the boxes go
        outlet_rm(reinterpret_cast<t_outlet *>(out), reinterpret_cast<t_object *>(r));
}

TEST_F(BoxGeom, ManyConnectionsSortedOnceStandAsWhenSortedAfterEach)
{
    // Receivers at scattered places, some at one x (lower first), some at
    // one place (the newest connection first): one sort of them all, as a
    // load does, gives the order of a sort after each connection.
    t_jbox *source = make_io(0, 0, 50, 20, 0, 2);
    auto *each = reinterpret_cast<t_outlet *>(jbox_getoutlet(source, 0));
    auto *once = reinterpret_cast<t_outlet *>(jbox_getoutlet(source, 1));
    std::vector<t_jbox *> boxes;
    for (int k = 0; k < 300; k++) {
        double x = k < 250 ? (k * 97) % 250 * 3 : (k < 280 ? 150 : 600);
        double y = k < 250 ? 10 : (k < 280 ? 20 + (k * 37) % 50 : 90);
        boxes.push_back(make_io(x, y, 30, 20, 1, 0));
    }
    for (t_jbox *r : boxes) {
        ASSERT_EQ(outlet_add(each, reinterpret_cast<t_object *>(r)), 0);
        jbox_sort_outlet(source, each);
        ASSERT_EQ(outlet_add(once, reinterpret_cast<t_object *>(r)), 0);
    }
    jbox_sort_outlet(source, once);
    std::vector<t_jbox *> order = receivers(reinterpret_cast<t_object *>(each));
    EXPECT_EQ(receivers(reinterpret_cast<t_object *>(once)), order);
    for (size_t i = 0; i + 1 < order.size(); i++)
        EXPECT_GE(order[i]->patching_rect.x, order[i + 1]->patching_rect.x) << i;
    auto at = std::find(order.begin(), order.end(), boxes[299]);
    for (int k = 299; k >= 280 && at != order.end(); k--)  // one place: the newest first
        EXPECT_EQ(*at++, boxes[k]) << k;
    for (t_jbox *r : boxes) {
        outlet_rm(each, reinterpret_cast<t_object *>(r));
        outlet_rm(once, reinterpret_cast<t_object *>(r));
    }
}

TEST_F(BoxGeom, AnOutletCanConnectOnlyToAnotherBoxWithInlets)
{
    t_jbox *source = make_io(0, 0, 50, 20, 1, 1);
    t_jbox *target = make_io(0, 50, 50, 20, 2, 0);
    t_jbox *closed = make_io(0, 90, 50, 20, 0, 0);
    EXPECT_EQ(jbox_outletcanconnect(target, source, 0), -1);
    EXPECT_EQ(jbox_outletcanconnecttoinlet(target, source, 0, 1), -1);
    EXPECT_EQ(jbox_outletcanconnect(source, source, 0), 0);
    EXPECT_EQ(jbox_outletcanconnect(closed, source, 0), 0);
    EXPECT_EQ(jbox_outletcanconnect(target, source, 1), 0);  // no such outlet
    EXPECT_EQ(jbox_outletcanconnect(nullptr, source, 0), 0);
}

TEST_F(BoxGeom, InletRecordsAreLocatedAtTheirPlaceOnTheBox)
{
    t_jbox *b = make_io(100, 30, 100, 20, 2, 0);
    double x = 0, y = 0;
    jbox_inlet_loc(patcher, jbox_getinlet(b, 1), &x, &y);
    EXPECT_EQ(x, 186);
    EXPECT_EQ(y, 30);
    jbox_inlet_loc(patcher, jbox_getinlet(b, 0), &x, &y);
    EXPECT_EQ(x, 100);
}

TEST_F(BoxGeom, HitTestingFindsInletsOutletsAndTheBodyByViewKind)
{
    t_jbox *b = make_io(10, 10, 100, 40, 2, 1);
    b->presentation = 1;
    b->presentation_rect = t_rect{300, 300, 50, 50};
    t_object *unlocked = make_view(0, 0), *locked = make_view(1, 0), *present = make_view(0, 1);
    struct Case {
        t_object *view;
        double x, y;
        kro_int result, index;
    };
    const Case cases[] = {
        {nullptr, 19.5, 11.5, JBOX_HIT_INLET, 0},
        {unlocked, 100.5, 11.5, JBOX_HIT_INLET, 1},
        {unlocked, 19.5, 48.5, JBOX_HIT_OUTLET, 0},
        {unlocked, 50, 30, JBOX_HIT_BODY, 0},
        {unlocked, 200, 30, JBOX_HIT_NONE, 0},
        {locked, 19.5, 11.5, JBOX_HIT_BODY, 0}, // no inlets in a locked view
        {present, 302, 301, JBOX_HIT_BODY, 0}, // the presentation rectangle, no inlet
        {present, 16, 11, JBOX_HIT_NONE, 0},
    };
    for (const Case &c : cases) {
        kro_int result = -1, index = -1;
        jbox_hittest(b, c.view, c.x, c.y, &result, &index);
        EXPECT_EQ(result, c.result) << c.x << "," << c.y;
        EXPECT_EQ(index, c.index) << c.x << "," << c.y;
    }
    jbox_hittest(b, nullptr, 16, 11, nullptr, nullptr);  // null outputs are allowed
    b->hidden = 1;
    EXPECT_EQ(jbox_hiddenforview(b, locked), -1);
    EXPECT_EQ(jbox_hiddenforview(b, unlocked), 0);
    for (t_object *v : {unlocked, locked, present})
        object_free(v);
}

TEST_F(BoxGeom, SettingARectangleToItsValueSendsNoNotification)
{
    t_jbox *b = make_io(0, 0, 50, 50, 0, 0);
    box_notes().clear();
    EXPECT_EQ(jbox_setrect(b, _common_symbols->s_patching_rect, 0, 0, 50, 50), 0);
    EXPECT_TRUE(box_notes().empty());
    jbox_setrect(b, _common_symbols->s_patching_rect, 1, 0, 50, 50);
    EXPECT_EQ(box_notes().back(), "patching_rect");
    EXPECT_EQ(jbox_setrect(b, gensym("rect"), 0, 0, 1, 1), -1);
    t_rect r{};
    EXPECT_EQ(jbox_getrect(b, gensym("other"), &r), -1);
}

TEST_F(BoxGeom, DrawParamsTakeThePatchersDefaultsAndDropTheBorderWithoutOne)
{
    t_jboxdrawparams p{};
    jbox_getdrawparams(make(), nullptr, &p);
    EXPECT_EQ(p.bordersize, patcher->drawparams.bordersize);
    EXPECT_EQ(p.inletheight, patcher->drawparams.inletheight);
    jbox_getdrawparams(make(JBOX_NEW_NOBORDER), nullptr, &p);
    EXPECT_EQ(p.bordersize, 0);
}

// A box class whose "getdrawparams" asks the box base for the defaults
// first and then adjusts them, as sample classes and externals do.
void asking_getdrawparams(t_jbox *b, t_object *view, t_jboxdrawparams *p)
{
    jbox_getdrawparams(b, view, p);
    p->cornersize += 1;
    p->fillcolor.alpha = 0;
}

TEST_F(BoxGeom, DrawParamsMethodThatAsksTheDefaultsRunsOnce)
{
    t_class *c = testbox_class("jboxtest_asking", JBOX_CLASS_COLOR);
    class_addmethod(c, kro_native::as_method(asking_getdrawparams), "getdrawparams", A_CANT, 0);
    t_jbox *b = make(0, "jboxtest_asking");
    ASSERT_NE(b, nullptr);
    t_jboxdrawparams p{};
    jbox_getdrawparams(b, nullptr, &p);  // recursed without end before
    EXPECT_EQ(p.cornersize, patcher->drawparams.cornersize + 1) << "adjusted once, not twice";
    EXPECT_EQ(p.fillcolor.alpha, 0);
    EXPECT_EQ(p.inletheight, patcher->drawparams.inletheight);
    t_jbox *plain = make();
    jbox_getdrawparams(plain, nullptr, &p);
    EXPECT_EQ(p.cornersize, patcher->drawparams.cornersize) << "another box after it is not affected";
}

class Stacking : public BoxGeom {
protected:
    // Boxes made in order; each new one goes to the back, so the list is
    // the reverse: index 0 holds the last made.
    std::vector<t_jbox *> boxes(int n)
    {
        std::vector<t_jbox *> v;
        for (int i = 0; i < n; i++)
            v.push_back(make());
        box_notes().clear();
        return v;
    }
    std::vector<t_jbox *> order()
    {
        std::vector<t_jbox *> v;
        for (kro_int i = 0; i < linklist_getsize(patcher->boxes); i++)
            v.push_back(static_cast<t_jbox *>(linklist_getindex(patcher->boxes, i)));
        return v;
    }
};

TEST_F(Stacking, BackmostCannotGoFurtherBackAndFrontmostStillNotifies)
{
    auto v = boxes(3);  // list: v2 v1 v0
    EXPECT_EQ(jbox_sendbackward(v[2]), -1);
    EXPECT_TRUE(box_notes().empty());
    EXPECT_EQ(jbox_bringforward(v[0]), 0);
    EXPECT_EQ(box_notes(), std::vector<std::string>{"zorder"});
    EXPECT_EQ(order(), (std::vector<t_jbox *>{v[2], v[1], v[0]}));
    EXPECT_EQ(jbox_canmoveforward(v[0]), 0);
    EXPECT_EQ(jbox_canmovebackward(v[2]), 0);
}

TEST_F(Stacking, MovesKeepBackgroundBoxesBehindTheOthers)
{
    auto v = boxes(4);  // list: v3 v2 v1 v0
    jbox_setbackground(v[0], 1);  // to the back: v0 v3 v2 v1
    EXPECT_EQ(order(), (std::vector<t_jbox *>{v[0], v[3], v[2], v[1]}));
    EXPECT_EQ(jbox_canmoveforward(v[0]), 0);  // front of the background layer
    jbox_sendtoback(v[1]);                    // back of the foreground: v0 v1 v3 v2
    EXPECT_EQ(order(), (std::vector<t_jbox *>{v[0], v[1], v[3], v[2]}));
    EXPECT_EQ(jbox_canmovebackward(v[1]), 0);
    jbox_sendbackward(v[1]);  // cannot pass the background box; still notifies
    EXPECT_EQ(order(), (std::vector<t_jbox *>{v[0], v[1], v[3], v[2]}));
    jbox_bringtofront(v[1]);  // v0 v3 v2 v1
    EXPECT_EQ(order(), (std::vector<t_jbox *>{v[0], v[3], v[2], v[1]}));
    jbox_bringforward(v[3]);  // v0 v2 v3 v1
    EXPECT_EQ(order(), (std::vector<t_jbox *>{v[0], v[2], v[3], v[1]}));
}

TEST_F(Stacking, OrderingRelativeToAnotherBox)
{
    auto v = boxes(3);  // list: v2 v1 v0
    EXPECT_EQ(jbox_orderafter(v[2], v[0]), 0);  // in front of v0: v1 v0 v2
    EXPECT_EQ(order(), (std::vector<t_jbox *>{v[1], v[0], v[2]}));
    EXPECT_EQ(jbox_orderbefore(v[2], v[1]), 0);  // behind v1: v2 v1 v0
    EXPECT_EQ(order(), (std::vector<t_jbox *>{v[2], v[1], v[0]}));
    EXPECT_EQ(jbox_orderincrement(v[2]), 0);  // after its next: v1 v2 v0
    EXPECT_EQ(order(), (std::vector<t_jbox *>{v[1], v[2], v[0]}));
    EXPECT_EQ(jbox_orderdecrement(v[1]), -1);  // nothing behind it
    EXPECT_EQ(jbox_orderafter(v[1], nullptr), 0);  // null: to the back
    EXPECT_EQ(jbox_orderbefore(v[1], nullptr), 0); // null: to the front
    EXPECT_EQ(order().back(), v[1]);

    t_jpatcher *other = static_cast<t_jpatcher *>(
        object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
    t_atom a = obj(reinterpret_cast<t_object *>(other));
    auto *stranger = static_cast<t_jbox *>(object_new_typed(_common_symbols->s_box, gensym("jboxtest"), 1, &a));
    EXPECT_EQ(jbox_orderafter(v[0], stranger), -1);
    object_free(other);
}

} // namespace
