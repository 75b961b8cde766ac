// movesize_test.cpp - moving and sizing boxes through the canvas: the Shift
// axis lock, both rectangles of fresh duplicates, cord corners following
// the boxes they join, sizing by handle with "nogrow", width-only boxes and
// their font scaled under Shift, and one named undo step per operation.
#include <gtest/gtest.h>

#include "document_fixture.h"
#include "editor/aspectratio.h"
#include "kro/attr.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatchline.h"
#include "kro/jundo.h"
#include "kro/sysmem.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jundo_internal.h"

using namespace kro_test;

namespace {

class MoveSizeTest : public DocumentTest {
protected:
    void TearDown() override
    {
        // The modifiers are a static of JUCE, so a Shift left down would reach the next test.
        juce::ModifierKeys::currentModifiers = {};
        DocumentTest::TearDown();
    }
    void unlock() { reinterpret_cast<t_patcherview *>(view)->locked = 0; }
    t_jpatchercontroller *controller() const
    {
        return reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(&patcher->p_ob));
    }
    std::string undo_name() const
    {
        const char *n = jundo_topname(controller()->undo, 0);
        return n ? n : "";
    }
    void select(std::initializer_list<t_object *> boxes)
    {
        canvas()->getSelectedBoxSet().deselectAll();
        for (t_object *b : boxes)
            canvas()->getSelectedBoxSet().addToSelection(box_view(b));
    }
    static t_rect rect(t_object *b, const char *which = "patching_rect")
    {
        t_rect r{};
        jbox_get_rect_for_sym(b, gensym(which), &r);
        return r;
    }
    static std::vector<double> midpoints(t_object *cord)
    {
        // Passing no buffer makes the getter allocate the atoms, so they are freed below once
        // copied. The values are x, y pairs, one per corner.
        kro_int ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(cord, gensym("midpoints"), &ac, &av);
        std::vector<double> out;
        for (kro_int i = 0; i < ac; i++)
            out.push_back(atom_getfloat(&av[i]));
        sysmem_freeptr(av);
        return out;
    }
};

// Three boxes: obj-1 and obj-2 joined by a bent cord, obj-2 to obj-3 bent too.
const char *const kThreeBoxes =
    "{\"patcher\":{\"fileversion\":1,\"boxes\":["
    "{\"box\":{\"id\":\"obj-1\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,\"numoutlets\":1,"
    "\"patching_rect\":[20,20,60,22],\"presentation_rect\":[5,5,60,22]}},"
    "{\"box\":{\"id\":\"obj-2\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,\"numoutlets\":1,"
    "\"patching_rect\":[20,120,60,22]}},"
    "{\"box\":{\"id\":\"obj-3\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,\"numoutlets\":1,"
    "\"patching_rect\":[20,220,60,22]}}],"
    "\"lines\":[{\"patchline\":{\"source\":[\"obj-1\",0],\"destination\":[\"obj-2\",0],\"midpoints\":[100,60,100,90]}},"
    "{\"patchline\":{\"source\":[\"obj-2\",0],\"destination\":[\"obj-3\",0],\"midpoints\":[100,160,100,190]}}]}}";

TEST_F(MoveSizeTest, ShiftLocksTheMoveToTheMajorAxisUntilTheMinorPassesTen)
{
    // Shift drops the smaller part while it is under ten: (30, 5) becomes (30, 0), but (15, 12)
    // keeps both because 12 is above ten. In (9.9, 9.6) neither part passes ten, and the slightly
    // larger x still wins.
    const struct {
        double dx, dy, ex, ey;
    } cases[] = {{30, 5, 30, 0}, {5, 30, 0, 30}, {15, 12, 15, 12}, {9.9, 9.6, 9.9, 0}};
    load(grid_document(1, 1, 60, 22, 0, 0));
    make_view();
    unlock();
    t_object *b = box_by_id("obj-1");
    for (const auto &c : cases) {
        select({b});
        // Read afresh, since each case begins where the last one left the box.
        const t_rect start = rect(b);
        canvas()->beginMoveSelectedBoxes();
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::shiftModifier;
        canvas()->moveBoxes(c.dx, c.dy);
        juce::ModifierKeys::currentModifiers = {};
        canvas()->endMoveBoxes();
        const t_rect r = rect(b);
        EXPECT_NEAR(r.x - start.x, c.ex, 1e-4) << c.dx << "," << c.dy;  // rects keep floats
        EXPECT_NEAR(r.y - start.y, c.ey, 1e-4) << c.dx << "," << c.dy;
        EXPECT_EQ(undo_name(), "Move box");
        EXPECT_FALSE(canvas()->isMovingBoxes());
        // The start position is gone from the box's properties once the move ends, so the next
        // case cannot measure from a stale one.
        EXPECT_FALSE(box_view(b)->getProperties().contains(PatcherComponent::PROP_START_X));
    }
}

TEST_F(MoveSizeTest, StepsApplyFromTheStartAndTheWholeMoveIsOneUndoStep)
{
    load(kThreeBoxes);
    make_view();
    unlock();
    t_object *b1 = box_by_id("obj-1"), *b2 = box_by_id("obj-2"), *b3 = box_by_id("obj-3");
    select({b1, b2});
    canvas()->beginMoveSelectedBoxes();
    // One transaction stays open from begin to end, which makes the two steps below a single undo
    // step.
    EXPECT_TRUE(canvas()->getGestureTransactionOpen());
    canvas()->moveBoxes(10, 5);
    canvas()->moveBoxes(40, 10);  // from the start, not from the last step
    canvas()->endMoveBoxes();
    // obj-1 started at x 20 and obj-2 at y 120, so the last step gives 60 and 130. Adding up both
    // steps would give 70 and 135.
    EXPECT_DOUBLE_EQ(rect(b1).x, 60);
    EXPECT_DOUBLE_EQ(rect(b2).y, 130);
    EXPECT_DOUBLE_EQ(rect(b3).y, 220);
    // The corners of the cord between the moved boxes travelled with them;
    // the cord to the unmoved box kept its corners.
    t_object *inner = jpatcher_get_firstline(&patcher->p_ob);
    t_object *outer = jpatchline_get_nextline(inner);
    // The order of the patcher's cords is not assumed: inner must be the one leaving obj-1.
    if (jpatchline_get_box1(inner) != b1)
        std::swap(inner, outer);
    // Both corners shift by the last step, (40, 10): (100, 60) to (140, 70) and (100, 90) to (140,
    // 100).
    EXPECT_EQ(midpoints(inner), (std::vector<double>{140, 70, 140, 100}));
    EXPECT_EQ(midpoints(outer), (std::vector<double>{100, 160, 100, 190}));
    EXPECT_EQ(undo_name(), "Move boxes");
    EXPECT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_DOUBLE_EQ(rect(b1).x, 20);
    EXPECT_DOUBLE_EQ(rect(b2).y, 120);
    EXPECT_FALSE(jundo_canundo(controller()->undo)) << "one step for the whole move";
}

TEST_F(MoveSizeTest, PresentationMovesOnlyItsRectAndNoCordWhileDuplicatesMoveInBoth)
{
    load(kThreeBoxes);
    make_view();
    unlock();
    t_object *b1 = box_by_id("obj-1"), *b2 = box_by_id("obj-2");
    jbox_set_presentation(b2, 1);
    canvas()->setPresentation(true);
    t_atom a[2];
    atom_setobj(&a[0], b1);
    atom_setobj(&a[1], b2);
    // obj-2 has no presentation_rect in the document, so its start is read after it joins the
    // presentation and the check below is relative.
    const t_rect p2 = rect(b2, "presentation_rect");
    canvas()->beginMoveBoxes(2, a, "Move");
    canvas()->moveBoxes(7, 3);
    canvas()->endMoveBoxes();
    EXPECT_DOUBLE_EQ(rect(b1, "presentation_rect").x, 12);
    EXPECT_DOUBLE_EQ(rect(b2, "presentation_rect").x, p2.x + 7);
    EXPECT_DOUBLE_EQ(rect(b1).x, 20) << "the patching rect stays";
    // Both cords have 100 as their first corner's x, so either may come first.
    EXPECT_EQ(midpoints(jpatcher_get_firstline(&patcher->p_ob))[0], 100);

    canvas()->setDuplicatedThisDrag(true);
    canvas()->beginMoveBoxes(1, a, "Move");
    canvas()->moveBoxes(1, 1);
    canvas()->endMoveBoxes();
    canvas()->setDuplicatedThisDrag(false);
    // The presentation rect goes from 12 to 13. The patching rect lands on 13 too, not 21, because
    // for duplicates its own start of 20 gives way to the presentation start.
    EXPECT_DOUBLE_EQ(rect(b1, "presentation_rect").x, 13);
    EXPECT_DOUBLE_EQ(rect(b1).x, 13) << "fresh duplicates move both rects from the same start";
}

TEST_F(MoveSizeTest, SizingByHandleKeepsNogrowAndWidthOnlyBoxesScaleTheirFontUnderShift)
{
    load(grid_document(2, 1, 60, 22, 100, 0));
    make_view();
    unlock();
    t_object *plain = box_by_id("obj-1"), *fixed = box_by_id("obj-2");
    reinterpret_cast<t_jbox *>(fixed)->nogrow = 1;
    // The unchanged height expected below holds just for a box that grows in width alone.
    ASSERT_FALSE(jbox_get_growy(plain) || jbox_get_growboth(plain)) << "a width-only box";
    const t_rect start = rect(plain), fixedStart = rect(fixed);
    const double font = jbox_get_fontsize(plain);
    select({plain, fixed});
    canvas()->beginSizeSelectedBoxes(4);  // bottom-right corner
    EXPECT_EQ(canvas()->getSizingMode(), 4);
    canvas()->sizeBoxes(30, 40);
    EXPECT_DOUBLE_EQ(rect(plain).width, start.width + 30);
    EXPECT_DOUBLE_EQ(rect(plain).height, start.height) << "width only";
    EXPECT_DOUBLE_EQ(rect(fixed).width, fixedStart.width);

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::shiftModifier;
    // Drags count from the start of sizing, so a 60 by 22 box is dragged to 120 by 44, twice its
    // size.
    canvas()->sizeBoxes(60, 22);
    EXPECT_GT(jbox_get_fontsize(plain), font) << "Shift scales the font with the rectangle";
    juce::ModifierKeys::currentModifiers = {};
    canvas()->sizeBoxes(30, 0);
    EXPECT_DOUBLE_EQ(jbox_get_fontsize(plain), font) << "releasing Shift puts the font back";
    canvas()->endSizeBoxes();
    // 9 is what the canvas reports when no sizing is under way.
    EXPECT_EQ(canvas()->getSizingMode(), 9);
    EXPECT_FALSE(canvas()->getGestureTransactionOpen());
    EXPECT_FALSE(undo_name().empty());
    // One undo has to take back the whole gesture, the steps with and without Shift together.
    EXPECT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_DOUBLE_EQ(rect(plain).width, start.width);
}

TEST_F(MoveSizeTest, LeftEdgeHandlesKeepTheRightEdge)
{
    load(grid_document(1, 1, 60, 22, 0, 0));
    make_view();
    unlock();
    t_object *b = box_by_id("obj-1");
    const t_rect s = rect(b);
    select({b});
    // These three modes drag the left edge: moving it by -20 lowers x by 20 and widens the box by
    // 20, so x + width stays.
    for (int mode : {0, 6, 7}) {
        canvas()->beginSizeSelectedBoxes(mode);
        canvas()->sizeBoxes(-20, 0);
        canvas()->endSizeBoxes();
        EXPECT_DOUBLE_EQ(rect(b).x + rect(b).width, s.x + s.width) << mode;
        EXPECT_DOUBLE_EQ(rect(b).x, s.x - 20) << mode;
        // Undone so that the next mode starts from s again; otherwise the box would drift left by
        // 20 per mode.
        jpatchercontroller_undo(controller());
    }
}

TEST(AspectRatioTest, EdgesFollowTheStartProportions)
{
    const t_rect start{0, 0, 100, 50};
    // The start is twice as wide as high. Bottom edge at 100: height 100 needs width 200, centred
    // on x 50, so -50 to 150. Right edge at 200: height 100, centred on y 25, so -25 to 75. For
    // the corner the larger scale wins: 200 by 60 asks for 2 and 1.2 times, 120 by 100 for 1.2 and
    // 2, and both end at 200 by 100.
    const struct {
        int mode;
        double l, t, r, b;          // dragged edges
        double el, et, er, eb;      // after the rule
    } cases[] = {
        {5, 0, 0, 100, 100, -50, 0, 150, 100},   // bottom edge: the width follows, centred
        {3, 0, 0, 200, 50, 0, -25, 200, 75},     // right edge: the height follows, centred
        {4, 0, 0, 200, 60, 0, 0, 200, 100},      // corner below the diagonal: the bottom follows
        {4, 0, 0, 120, 100, 0, 0, 200, 100},     // above it: the right follows
        {9, 1, 2, 3, 4, 1, 2, 3, 4},             // other modes change nothing
    };
    for (const auto &c : cases) {
        // Copies, because constrainAspectRatio changes the edges in place.
        double l = c.l, t = c.t, r = c.r, b = c.b;
        constrainAspectRatio(c.mode, l, t, r, b, start);
        EXPECT_DOUBLE_EQ(l, c.el) << c.mode;
        EXPECT_DOUBLE_EQ(t, c.et) << c.mode;
        EXPECT_DOUBLE_EQ(r, c.er) << c.mode;
        EXPECT_DOUBLE_EQ(b, c.eb) << c.mode;
    }
}

}  // namespace
