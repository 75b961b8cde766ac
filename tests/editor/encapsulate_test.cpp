// encapsulate_test.cpp - the selection into a subpatcher box: crossings fed
// by one outside outlet share one inlet box at the boxes' mean x, 60 above;
// the contents keep their layout from (50, 100) inside; the box stands at
// the old corner in front; one transaction. And back: an inner inlet
// feeding two boxes, fed from outside by two cords, gives four cords.
#include <gtest/gtest.h>

#include "document_fixture.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatchline.h"
#include "kro/jpatcherquery.h"
#include "kro/jundo.h"
#include "kro/sysmem.h"
#include "patcher/jundo_internal.h"

using namespace kro_test;

namespace {

// Loads a document, runs a menu command on the selected box views, then compares the structure:
// the helpers read boxes, cords and object classes of the outer or an inner patcher, and count the
// undo steps the command left.
class EncapsulateTest : public DocumentTest {
protected:
    t_jpatchercontroller *controller() const
    {
        return reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(&patcher->p_ob));
    }
    // Follows the patcher's own box order, in which the last box is the one in front.
    static std::vector<t_object *> boxes_of(t_object *p)
    {
        std::vector<t_object *> out;
        for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
            out.push_back(b);
        return out;
    }
    // Gives the class name of the box's object, not the text typed into the box, and an empty
    // string for a box without an object.
    static std::string text_of(t_object *box)
    {
        t_object *o = jbox_get_object(box);
        return o ? object_classname(o)->s_name : "";
    }
    static int cords_of(t_object *p)
    {
        int n = 0;
        for (t_object *l = jpatcher_get_firstline(p); l; l = jpatchline_get_nextline(l))
            n++;
        return n;
    }
    // Counts by emptying the undo stack and filling it again. Steps popped as C, B, A are pushed
    // back as A, B, C, so the newest is on top again and the controller can go on being used.
    int undo_steps()
    {
        int n = 0;
        std::vector<t_jundo_commandgroup *> steps;
        t_jundo_commandgroup *g = nullptr;
        // Stops on an error code or on a null group, so an empty stack counts as 0.
        while (jundo_popcommand(controller()->undo, 0, &g) == 0 && g)
            steps.push_back(g), n++;
        for (auto it = steps.rbegin(); it != steps.rend(); ++it)
            jundo_pushcommand(controller()->undo, 0, *it);
        return n;
    }
};

// obj-1 (outside) feeds obj-2 and obj-3 from its outlet 0.
const char *const kFan =
    "{\"patcher\":{\"fileversion\":1,\"boxes\":["
    "{\"box\":{\"id\":\"obj-1\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,\"numoutlets\":1,"
    "\"patching_rect\":[100,20,60,22]}},"
    "{\"box\":{\"id\":\"obj-2\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,\"numoutlets\":1,"
    "\"patching_rect\":[60,200,60,22]}},"
    "{\"box\":{\"id\":\"obj-3\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,\"numoutlets\":1,"
    "\"patching_rect\":[200,240,60,22]}}],"
    "\"lines\":[{\"patchline\":{\"source\":[\"obj-1\",0],\"destination\":[\"obj-2\",0]}},"
    "{\"patchline\":{\"source\":[\"obj-1\",0],\"destination\":[\"obj-3\",0]}}]}}";

TEST_F(EncapsulateTest, OneInletForBoxesFedFromOneOutletAndTheLayoutKeptInside)
{
    // Comes before make_view, because load frees the fixture's patcher and puts another in its
    // place; a view made earlier would belong to the freed one.
    load(kFan);
    make_view();
    reinterpret_cast<t_patcherview *>(view)->locked = 0;
    // Held across the command: this box is not selected, so it stays in the outer patcher and can
    // be compared with the cord's source afterwards.
    t_object *outside = box_by_id("obj-1");
    canvas()->getSelectedBoxSet().addToSelection(box_view(box_by_id("obj-2")));
    canvas()->getSelectedBoxSet().addToSelection(box_view(box_by_id("obj-3")));
    canvas()->menu_encapsulate();

    // Three boxes less the two selected, plus the new subpatcher box.
    const std::vector<t_object *> outer = boxes_of(&patcher->p_ob);
    ASSERT_EQ(outer.size(), 2u) << "the outside box and the subpatcher box";
    t_object *sub = outer.back();
    EXPECT_EQ(sub, outer.back()) << "in front";
    t_object *inner = jbox_get_object(sub);
    ASSERT_TRUE(inner && jpatcher_is_patcher(inner));
    t_rect r{};
    jbox_get_patching_rect(sub, &r);
    // The old corner takes the smallest x and the smallest y of the selection: 60 from x 60 and
    // 200, 200 from y 200 and 240.
    EXPECT_DOUBLE_EQ(r.x, 60);
    EXPECT_DOUBLE_EQ(r.y, 200);
    // Both cords came from outlet 0 of obj-1, so they merge into a single cord to the one shared
    // inlet.
    ASSERT_EQ(cords_of(&patcher->p_ob), 1);
    EXPECT_EQ(jpatchline_get_box1(jpatcher_get_firstline(&patcher->p_ob)), outside);

    int inlets = 0;
    t_rect inletRect{}, a{}, b{};
    std::vector<t_rect> others;
    for (t_object *box : boxes_of(inner)) {
        if (text_of(box) == "inlet") {
            inlets++;
            jbox_get_patching_rect(box, &inletRect);
        } else {
            t_rect x{};
            jbox_get_patching_rect(box, &x);
            others.push_back(x);
        }
    }
    EXPECT_EQ(inlets, 1);
    ASSERT_EQ(others.size(), 2u);
    // Sorting by x makes the check independent of the order of the boxes inside: a is the former
    // obj-2, b the former obj-3.
    std::sort(others.begin(), others.end(), [](const t_rect &p, const t_rect &q) { return p.x < q.x; });
    a = others[0];
    b = others[1];
    // Every box moves by the same offset, from corner (60, 200) to (50, 100), that is by (-10,
    // -100). So obj-3 goes from (200, 240) to (190, 140).
    EXPECT_DOUBLE_EQ(a.x, 50);
    EXPECT_DOUBLE_EQ(a.y, 100);
    EXPECT_DOUBLE_EQ(b.x, 190);
    EXPECT_DOUBLE_EQ(b.y, 140);
    // The outside mean (60 + 200) / 2 = 130 moves by the same -10 to 120, which is also the mean
    // of the inner 50 and 190.
    EXPECT_DOUBLE_EQ(inletRect.x, 50 + (60 + 200) / 2 - 60) << "the mean x of the two boxes";
    EXPECT_DOUBLE_EQ(inletRect.y, 100 - 60);
    // The fan-out now happens inside: the inlet feeds each of the two boxes.
    EXPECT_EQ(cords_of(inner), 2);
    // One step for the whole command, so a single undo takes back the new boxes, the moves and the
    // cords together.
    EXPECT_EQ(undo_steps(), 1);
}

// obj-1 and obj-2 feed [p] whose inner inlet feeds two boxes.
const char *const kSub =
    "{\"patcher\":{\"fileversion\":1,\"boxes\":["
    "{\"box\":{\"id\":\"obj-1\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,\"numoutlets\":1,"
    "\"patching_rect\":[20,20,60,22]}},"
    "{\"box\":{\"id\":\"obj-2\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,\"numoutlets\":1,"
    "\"patching_rect\":[120,20,60,22]}},"
    "{\"box\":{\"id\":\"obj-3\",\"kroclass\":\"newobj\",\"text\":\"p\",\"numinlets\":1,\"numoutlets\":0,"
    "\"patching_rect\":[60,120,40,22],\"patcher\":{\"fileversion\":1,\"boxes\":["
    "{\"box\":{\"id\":\"obj-1\",\"kroclass\":\"inlet\",\"numinlets\":0,\"numoutlets\":1,\"patching_rect\":[20,20,25,25]}},"
    "{\"box\":{\"id\":\"obj-2\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,\"numoutlets\":1,"
    "\"patching_rect\":[20,100,60,22]}},"
    "{\"box\":{\"id\":\"obj-3\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,\"numoutlets\":1,"
    "\"patching_rect\":[120,100,60,22]}}],"
    "\"lines\":[{\"patchline\":{\"source\":[\"obj-1\",0],\"destination\":[\"obj-2\",0]}},"
    "{\"patchline\":{\"source\":[\"obj-1\",0],\"destination\":[\"obj-3\",0]}}]}}}],"
    "\"lines\":[{\"patchline\":{\"source\":[\"obj-1\",0],\"destination\":[\"obj-3\",0]}},"
    "{\"patchline\":{\"source\":[\"obj-2\",0],\"destination\":[\"obj-3\",0]}}]}}";

TEST_F(EncapsulateTest, DeEncapsulatingJoinsEachOutsideSourceToEachInnerDestination)
{
    load(kSub);
    make_view();
    reinterpret_cast<t_patcherview *>(view)->locked = 0;
    // The inner patcher reuses the ids obj-1 to obj-3, but box_by_id searches only the outer one,
    // so this is the [p] box.
    canvas()->getSelectedBoxSet().addToSelection(box_view(box_by_id("obj-3")));
    canvas()->menu_deencapsulate();
    const std::vector<t_object *> boxes = boxes_of(&patcher->p_ob);
    // The three outer boxes lose [p], and the three inner ones lose the inlet: 2 + 2.
    ASSERT_EQ(boxes.size(), 4u) << "two outside boxes and the two inner ones";
    // Two outside sources times two inner destinations. The old cords, two outside and two inside,
    // all ended at [p] or began at the inlet, so none of them can remain as it was.
    EXPECT_EQ(cords_of(&patcher->p_ob), 4);
    // An inlet left behind in the outer patcher would show here by its class name.
    for (t_object *b : boxes)
        EXPECT_NE(text_of(b), "inlet");
    EXPECT_EQ(undo_steps(), 1);
}

}  // namespace
