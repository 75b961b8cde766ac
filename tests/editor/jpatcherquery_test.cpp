// jpatcherquery_test.cpp - box queries: the nearest box (front-most among
// those holding the point, earliest among equals), hit-testing past hidden
// boxes, the span of a set with its cords, attribute queries and their
// errors, sorting, the nearest inlet, and the query over a saved patcher.
// Kept with the editor: it needs the patcher view's class (patcherview_initclass), which is the editor's.
#include <gtest/gtest.h>

#include "kro/attrargs.h"
#include "kro/dictionary.h"
#include "kro/jpatcherquery.h"
#include "kro/jpatcherview.h"
#include "kro/sysmem.h"
#include "../patcher/edit_fixture.h"
#include "../patcher/jpatcherdoc_fixture.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/jpatcherquery_internal.h"

using namespace kro_test;

namespace {

// Fixture for the queries, which take and return boxes as arrays of object atoms. The helpers turn
// those arrays into vectors and box pointers, so the tests needn't free them.
class Query : public EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        patcherview_initclass();
    }
    std::vector<t_atom> all()
    {
        kro_int n = 0;
        t_atom *av = nullptr;
        jpatcher_getboxes(patcher, &n, &av);
        // The atoms are copied before the array is freed, since the caller of jpatcher_getboxes
        // owns that array. The boxes themselves still belong to the patcher.
        std::vector<t_atom> out(av, av + n);
        sysmem_freeptr(av);
        return out;
    }
    // Asks without a view, so the patcher's own coordinates apply. The order of `boxes` matters,
    // because it settles which of two equally near boxes is returned.
    t_jbox *nearest(double x, double y, std::vector<t_atom> boxes)
    {
        t_jbox *found = nullptr;
        EXPECT_EQ(jpatcher_nearestbox(patcher, nullptr, x, y, kro_int(boxes.size()), boxes.data(), &found), 0);
        return found;
    }
    t_jbox *at(const t_atom &a) { return reinterpret_cast<t_jbox *>(a.a_w.w_obj); }
};

TEST_F(Query, TheNearestBoxIsTheFrontOneHoldingThePointElseTheClosestEarliest)
{
    t_jbox *back = box(0, 0, 100, 100);
    t_jbox *front = box(50, 50, 100, 100);
    jbox_bringtofront(front);
    // The boxes cover 0 to 100 and 50 to 150 in both directions, so both hold (75, 75) and
    // stacking decides between them.
    EXPECT_EQ(nearest(75, 75, all()), front);
    // Far left of two boxes at the same distance: the earlier of the array.
    t_jbox *upper = box(300, 0, 50, 20), *lower = box(300, 40, 50, 20);
    // The point's y of 30 is midway between the upper box's bottom at 20 and the lower one's top
    // at 40, and both start at x = 300, so the distances are equal. Swapping the array swaps the
    // answer.
    EXPECT_EQ(nearest(200, 30, {obj(&lower->b_ob), obj(&upper->b_ob)}), lower);
    EXPECT_EQ(nearest(200, 30, {obj(&upper->b_ob), obj(&lower->b_ob)}), upper);
    (void)back;
}

TEST_F(Query, HitTestingPassesOverHiddenBoxes)
{
    t_jbox *visible = box(200, 0, 50, 50);
    t_jbox *hidden = box(0, 0, 50, 50);
    jbox_set_hidden(&hidden->b_ob, 1);
    t_object *view = jpatcher_makeview(patcher);
    kro_int part = -1, index = -1;
    t_jbox *found = nullptr;
    ASSERT_EQ(jpatcher_hittest(patcher, view, 25, 25, &part, &found, &index), 0);
    // The point lies inside the hidden box and well left of the visible one, which starts at x =
    // 200. The nearest visible box is still reported, and the part says that it wasn't hit.
    EXPECT_EQ(found, visible);
    EXPECT_EQ(part, JBOX_HIT_NONE);
    // Hit-testing needs a view, unlike the nearest-box query above, and answers -1 without one.
    EXPECT_EQ(jpatcher_hittest(patcher, nullptr, 25, 25, &part, &found, &index), -1);
    object_free(view);
}

TEST_F(Query, TheSpanTakesTheBendOfACordExceptInPresentation)
{
    t_jbox *a = box(0, 0, 50, 20), *b = box(0, 100, 50, 20);
    t_jpatchline *l = cord(a, 0, b, 0);
    // Six numbers make three points: (5, 40), (400, 60) and (5, 80). The middle one bends the cord
    // far to the right of both boxes, which end at x = 50.
    t_atom bend[6] = {flt(5), flt(40), flt(400), flt(60), flt(5), flt(80)};
    jpatchline_settrail(l, 6, bend);
    std::vector<t_atom> set{obj(&a->b_ob), obj(&b->b_ob)};
    t_rect span{};
    ASSERT_EQ(jpatcher_boxspan(patcher, nullptr, 2, set.data(), &span), 0);
    // The boxes alone would give a right edge of 50, so an edge beyond 400 can come only from the
    // cord.
    EXPECT_GT(span.x + span.width, 400);
    jbox_set_presentation(&a->b_ob, 1);
    jbox_set_presentation(&b->b_ob, 1);
    t_rect r{0, 0, 50, 20};
    jbox_set_presentation_rect(&a->b_ob, &r);
    r.y = 100;
    jbox_set_presentation_rect(&b->b_ob, &r);
    t_object *view = jpatcher_makeview(patcher);
    // Switches the view to the presentation rects set above. The same two boxes are measured
    // again, now without the cord.
    object_attr_setlong(view, S("presentation"), 1);
    ASSERT_EQ(jpatcher_boxspan(patcher, view, 2, set.data(), &span), 0);
    // The lower box starts at y = 100 and is 20 high, so the span is 50 by 120, and the bend at
    // 400 no longer counts.
    EXPECT_EQ(span, (t_rect{0, 0, 50, 120}));
    object_free(view);
    // Starts out nonzero so that the check below proves the call wrote a zero rect for an empty
    // set rather than leaving the argument alone.
    t_rect empty{1, 1, 1, 1};
    auto *none = static_cast<t_jpatcher *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    EXPECT_EQ(jpatcher_boxspan(none, nullptr, 0, nullptr, &empty), 0);
    EXPECT_EQ(empty, (t_rect{0, 0, 0, 0}));
    object_free(none);
}

TEST_F(Query, AttributeQueriesCompareAndReportWhatTheyCannotTest)
{
    // One query against the box's "hidden" attribute, which is 0. An `op` of -1 asks for less, 0
    // for equal and 1 for not less; `negate` turns the result round, and `kept` says whether the
    // box stays in the array.
    struct Case {
        kro_int op, negate;
        std::vector<t_atom> query;
        bool kept;
        const char *error;
    } cases[] = {
        {1, 0, {lng(0)}, true, nullptr},                                                  // 0 is not less than 0
        {-1, 0, {lng(1)}, true, nullptr},                                                 // 0 < 1
        {-1, 1, {lng(1)}, false, nullptr},                                                // negated
        {0, 0, {lng(0)}, true, nullptr},                                                  // equal
        {0, 0, {flt(0)}, false, nullptr},                                                 // another type
        {-1, 0, {lng(0), lng(0)}, false, nullptr},                                        // count differs
        {7, 0, {lng(0)}, false, "jpatcher_queryattr: unknown attr_op"},
    };
    t_jbox *a = box(0, 0);
    for (const Case &c : cases) {
        // The query filters the array in place and lowers the count, so both are set afresh for
        // each case.
        t_atom one = obj(&a->b_ob);
        kro_int n = 1;
        // Drops the lines already collected, so that the check below sees what this case posted.
        console_texts();
        ASSERT_EQ(jpatcher_queryattr(patcher, S("hidden"), c.op, c.negate, kro_int(c.query.size()), c.query.data(),
                                     &n, &one),
                  0);
        EXPECT_EQ(n == 1, c.kept) << "op " << c.op;
        std::vector<std::string> lines = console_texts();
        EXPECT_EQ(!lines.empty() && lines[0] == (c.error ? c.error : ""), c.error != nullptr) << "op " << c.op;
    }
    // A two-value attribute cannot be ordered.
    t_atom one = obj(&a->b_ob), pos[2] = {flt(0), flt(0)};
    kro_int n = 1;
    console_texts();
    jpatcher_queryattr(patcher, S("patching_position"), -1, 0, 2, pos, &n, &one);
    // A query that can't be tested keeps no box, so the count falls to 0 and the reason goes to
    // the console while the order of two values stays undefined.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(console_texts(), std::vector<std::string>{"jpatcher_queryattr: can't test array attr in this way"});
}

TEST_F(Query, SortingByPositionAndStackingOrder)
{
    t_jbox *a = box(30, 10), *b = box(10, 30), *c = box(10, 20);
    std::vector<t_atom> v{obj(&a->b_ob), obj(&b->b_ob), obj(&c->b_ob)};
    // Boxes b and c share x = 10 and keep their array order, b first, with a at x = 30 last. Each
    // sort works in place and so starts from the result of the one before.
    jpatcher_sortboxes_byxpos(patcher, nullptr, 1, 3, v.data());
    EXPECT_EQ((std::vector<t_jbox *>{at(v[0]), at(v[1]), at(v[2])}), (std::vector<t_jbox *>{b, c, a}));
    jpatcher_sortboxes_byxpos(patcher, nullptr, 0, 3, v.data());  // equal x in reverse order
    EXPECT_EQ((std::vector<t_jbox *>{at(v[0]), at(v[1]), at(v[2])}), (std::vector<t_jbox *>{a, c, b}));
    // By y the order is 10, 20, 30, that is a, c, b, which the previous sort had already produced.
    jpatcher_sortboxes_byypos(patcher, nullptr, 1, 3, v.data());
    EXPECT_EQ((std::vector<t_jbox *>{at(v[0]), at(v[1]), at(v[2])}), (std::vector<t_jbox *>{a, c, b}));
    jpatcher_sortboxes_byzorder(patcher, 1, 3, v.data());  // c was made last: the back-most
    EXPECT_EQ((std::vector<t_jbox *>{at(v[0]), at(v[1]), at(v[2])}), (std::vector<t_jbox *>{a, b, c}));
}

TEST_F(Query, TheNearestInletTheOutletCanReach)
{
    t_jbox *src = box(0, 0, 60, 20), *dst = box(0, 100, 60, 20);
    std::vector<t_atom> boxes{obj(&src->b_ob), obj(&dst->b_ob)};
    t_jbox *found = nullptr;
    kro_int inlet = -1;
    // The point is on the top edge of `dst`, 2 short of its right end at x = 60, so its right-hand
    // inlet, index 1, is nearer than inlet 0.
    ASSERT_EQ(jpatcher_nearestconnectableinlet(patcher, nullptr, 58, 100, src, 0, 2, boxes.data(), &found, &inlet), 0);
    EXPECT_EQ(found, dst);
    EXPECT_EQ(inlet, 1);
    // A count of 1 passes just the source. Both results still hold the last answer, so the null
    // and -1 below show that the call resets them.
    ASSERT_EQ(jpatcher_nearestconnectableinlet(patcher, nullptr, 58, 100, src, 0, 1, boxes.data(), &found, &inlet), 0);
    EXPECT_EQ(found, nullptr);  // the source itself is skipped
    EXPECT_EQ(inlet, -1);
}

TEST_F(Query, ASavedPatcherIsQueriedByKeys)
{
    t_dictionary *d = parse_json(R"({"patcher": {"boxes": [
        {"box": {"kroclass": "newobj", "varname": "a", "text": "x"}},
        {"box": {"kroclass": "newobj", "text": "y"}},
        {"box": {"kroclass": "toggle", "instance_attributes": {"varname": "t"}}}]}})");
    ASSERT_NE(d, nullptr);
    // The list of keys ends with a null pointer, since no count is passed.
    t_symbol *keys[] = {S("kroclass"), S("varname"), nullptr};
    kro_int n = 0;
    t_atom *found = nullptr;
    ASSERT_EQ(jpatcher_dictionary_query(d, nullptr, keys, nullptr, &n, &found), 0);
    // A box must have both keys to match. The second has no "varname" and drops out; the third has
    // it inside "instance_attributes", where it counts as well.
    ASSERT_EQ(n, 2);
    for (kro_int i = 0; i < n; i++) {
        auto *match = reinterpret_cast<t_dictionary *>(found[i].a_w.w_obj);
        // A match holds just the requested keys in the order asked, so the first box's "text" is
        // left out.
        EXPECT_EQ(keys_in_order(match), (std::vector<std::string>{"kroclass", "varname"}));
        // The caller owns each match as well as the array. The matches go first, because the array
        // is the only way to reach them.
        object_free(match);
    }
    sysmem_freeptr(found);
    t_dictionary *nothing = dictionary_new();
    // A dictionary without a "patcher" entry is an error and answers -1, unlike a query that
    // succeeds with no matches.
    EXPECT_EQ(jpatcher_dictionary_query(nothing, nullptr, keys, nullptr, &n, &found), -1);
    object_free(nothing);
    object_free(d);
}

}  // namespace
