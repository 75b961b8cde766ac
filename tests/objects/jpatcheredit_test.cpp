// jpatcheredit_test.cpp - edits of a patcher on sets of boxes: moving with
// the bends of the cords between them, restacking that keeps the set's order
// and its layer, removing past unknown ids, absolute scaling, the cords
// inside and at the edge of a set, and naming boxes by atoms (an id, the box,
// a moniker, the object a box holds).
// Kept with the objects: a box is found by its object in a box of a built-in class ("+"), the objects room's.
#include <gtest/gtest.h>

#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jpatcherscript.h"
#include "kro/msgdebug.h"
#include "kro/sysmem.h"
#include "../patcher/edit_fixture.h"
#include "support/kernel_env.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/jpatcheredit_internal.h"
#include "patcher/jpatcherscript_internal.h"

using namespace kro_test;

namespace {

class SetEdit : public EditTest {};

std::vector<t_atom> ids(std::initializer_list<t_jbox *> boxes)
{
    std::vector<t_atom> out;
    for (t_jbox *b : boxes)
        out.push_back(box_id(b));
    return out;
}

TEST_F(SetEdit, MovingTwoJoinedBoxesMovesTheBendsOfTheirCordOnce)
{
    t_jbox *a = box(50, 50), *b = box(50, 200), *c = box(300, 50);
    t_jpatchline *ab = cord(a, 0, b, 0);
    t_atom bends[4] = {flt(160), flt(120), flt(180), flt(140)};
    jpatchline_settrail(ab, 4, bends);
    const t_pt first = ab->trail->points[0], second = ab->trail->points[1];
    t_jpatchline *ba = cord(b, 0, a, 1);  // no bends: left alone
    t_jpatchline *ac = cord(a, 1, c, 0);  // to a box outside the set: left alone
    jpatchline_settrail(ac, 2, bends);
    std::vector<t_atom> av{sym("patching_rect"), lng(10), lng(0), id(a), id(b)};
    EXPECT_EQ(jpatcher_moveboxes(patcher, S("moveboxes"), kro_int(av.size()), av.data()), 0);
    EXPECT_EQ(rect(a), (t_rect{60, 50, 60, 20}));
    EXPECT_EQ(rect(b), (t_rect{60, 200, 60, 20}));
    EXPECT_EQ(ab->trail->points[0].x, first.x + 10);
    EXPECT_EQ(ab->trail->points[1].x, second.x + 10);
    EXPECT_EQ(ab->trail->points[1].y, second.y);
    EXPECT_EQ(ba->trail->count, 0);
    EXPECT_EQ(ac->trail->points[0].x, first.x);
}

TEST_F(SetEdit, ShortArgumentListsAreRefused)
{
    t_jbox *a = box(0, 0);
    t_atom three[3] = {sym("patching_rect"), lng(1), lng(1)};
    t_atom four[4] = {sym("patching_rect"), lng(5), lng(7), id(a)};
    EXPECT_EQ(jpatcher_moveboxes(patcher, S("moveboxes"), 3, three), -1);
    EXPECT_EQ(jpatcher_sizeboxes(patcher, S("sizeboxes"), 3, three), -1);
    EXPECT_EQ(jpatcher_remove(patcher, S("remove"), 0, nullptr), -1);
    EXPECT_EQ(jpatcher_sizeboxes(patcher, S("sizeboxes"), 4, four), 0);
    EXPECT_EQ(rect(a), (t_rect{0, 0, 65, 27}));
}

TEST_F(SetEdit, BringingToFrontKeepsTheSetsOrder)
{
    std::vector<t_jbox *> boxes;
    for (int i = 0; i < 8; i++)
        boxes.insert(boxes.begin(), box(10 * i, 0));  // each new box goes to the back
    ASSERT_EQ(place(boxes[2]), 2);
    std::vector<t_atom> av = ids({boxes[5], boxes[2]});
    EXPECT_EQ(jpatcher_bringtofront(patcher, S("bringtofront"), 2, av.data()), 0);
    EXPECT_EQ(place(boxes[2]), 6);
    EXPECT_EQ(place(boxes[5]), 7);
}

TEST_F(SetEdit, SendingToBackStopsInFrontOfTheBackground)
{
    t_jbox *front = box(0, 0), *bg1 = box(0, 0), *bg2 = box(0, 0), *other = box(0, 0);
    (void)other;
    jbox_set_background(&bg1->b_ob, 1);
    jbox_set_background(&bg2->b_ob, 1);
    std::vector<t_atom> av = ids({front});
    jpatcher_sendtoback(patcher, S("sendtoback"), 1, av.data());
    EXPECT_EQ(place(front), 2);
    jpatcher_includebg(patcher, S("includebg"), 1, av.data());
    EXPECT_EQ(front->background, 1);
    EXPECT_LT(place(front), 3);
}

TEST_F(SetEdit, RemovingSkipsUnknownIdsAndWaitsForTheDebugger)
{
    t_jbox *a = box(0, 0);
    t_atom av[2] = {sym("obj-999"), id(a)};
    g_msg_debug_intraceloop = 1;
    EXPECT_EQ(jpatcher_remove(patcher, S("remove"), 2, av), -1);
    g_msg_debug_intraceloop = 0;
    EXPECT_EQ(boxcount(), 1);
    EXPECT_EQ(jpatcher_remove(patcher, S("remove"), 2, av), 0);
    EXPECT_EQ(boxcount(), 0);
}

TEST_F(SetEdit, ScalingIsAbsoluteAndLimited)
{
    t_jbox *a = box(10, 20, 30, 40);
    jpatcher_scale(patcher, 2);
    jpatcher_scale(patcher, 2);
    EXPECT_EQ(rect(a), (t_rect{20, 40, 60, 80}));
    jpatcher_scale(patcher, 0.5);  // limited to 1: back to the size at scale 1
    EXPECT_EQ(rect(a), (t_rect{10, 20, 30, 40}));
    jbox_set_fontsize(&a->b_ob, 12);
    jpatcher_scalefonts(patcher, 3);
    EXPECT_DOUBLE_EQ(jbox_get_fontsize(&a->b_ob), 36);
    EXPECT_DOUBLE_EQ(patcher->fontscale, 3);
}

TEST_F(SetEdit, CordsInsideAndAtTheEdgeOfASet)
{
    t_jbox *a = box(0, 0), *b = box(0, 100), *c = box(0, 200);
    t_jpatchline *ab = cord(a, 0, b, 0), *bc = cord(b, 0, c, 0);
    std::vector<t_atom> set = ids({a, b});
    kro_int n = 0;
    t_atom *lines = nullptr;
    ASSERT_EQ(jpatcher_getfullyconnectedlines(patcher, 2, set.data(), &n, &lines), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(lines[0].a_w.w_obj, &ab->l_ob);
    sysmem_freeptr(lines);
    ASSERT_EQ(jpatcher_getsemiconnectedlines(patcher, 2, set.data(), &n, &lines), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(lines[0].a_w.w_obj, &bc->l_ob);  // newest first
    sysmem_freeptr(lines);
    EXPECT_EQ(jpatcher_getfullyconnectedlines(patcher, 2, set.data(), nullptr, &lines), -1);

    // The cords of b packed, taken away and re-made.
    t_atom *bag = nullptr;
    jpatcher_baglines(patcher, b, &n, &bag);
    ASSERT_EQ(n, 2);
    object_free(ab);
    object_free(bc);
    ASSERT_EQ(linecount(), 0);
    EXPECT_EQ(jpatcher_restorelines(patcher, n, bag), 0);
    EXPECT_EQ(linecount(), 2);
    EXPECT_NE(jpatcher_getpatchline(patcher, &a->b_ob, 0, &b->b_ob, 0), nullptr);
    for (kro_int i = 0; i < n; i++)
        object_free(bag[i].a_w.w_obj);
    sysmem_freeptr(bag);
}

TEST_F(SetEdit, AtomsNameBoxesByIdObjectOrMoniker)
{
    t_jbox *a = box(0, 0), *b = box(0, 50);
    t_jpatchline *l = cord(a, 0, b, 0);
    t_atom byid = id(a), byobj = obj(&a->b_ob), bad = lng(3);
    EXPECT_EQ(jpatcher_boxfromatom(patcher, &byid), &a->b_ob);
    EXPECT_EQ(jpatcher_boxfromatom(patcher, &byobj), &a->b_ob);
    EXPECT_EQ(jpatcher_boxfromatom(patcher, &bad), nullptr);
    t_dictionary *m = jpatcher_monikerforobject(patcher, nullptr, &l->l_ob);
    t_atom bymoniker = obj(&m->d_obj);
    EXPECT_EQ(jpatcher_boxfromatom(patcher, &bymoniker), &l->l_ob);
    object_free(m);

    auto *other = static_cast<t_jpatcher *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    EXPECT_EQ(jpatcher_boxfromatom(other, &byobj), nullptr);  // a box of another patcher names nothing here
    object_free(other);
}

// The object an object box holds names that box (the tinge's callers pass it),
// in its own patcher only.
TEST(BoxFromAtom, TheObjectOfABoxNamesTheBox)
{
    kro_test_patcher_api_init();  // the patcher library with its object boxes
    auto *p = static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    auto *other = static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    t_object *plus = newobject_sprintf(p, "@kroclass newobj @text \"+ 1\"");
    ASSERT_NE(plus, nullptr);
    ASSERT_NE(jbox_get_object(plus), plus);
    t_atom inner = obj(jbox_get_object(plus));
    EXPECT_EQ(jpatcher_boxfromatom(reinterpret_cast<t_jpatcher *>(p), &inner), plus);
    EXPECT_EQ(jpatcher_boxfromatom(reinterpret_cast<t_jpatcher *>(other), &inner), nullptr);
    object_free(other);
    object_free(p);
}

}  // namespace
