// connect_test.cpp - drawing patch cords on an unlocked canvas: the inlet
// search square, the source's own inlets, freeing a cord released over
// nothing, segmented cords with their corners, Shift and Alt clicks, the
// press on an outlet, Command-clicks on a cord and a segment drag as one
// undo step.
#include <gtest/gtest.h>

#include "document_fixture.h"
#include "kro/attr.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatchline.h"
#include "kro/jundo.h"
#include "kro/sysmem.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jbox_internal.h"
#include "patcher/jundo_internal.h"

using namespace kro_test;

namespace {

class ConnectTest : public DocumentTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, since load and make_view build on it. The boxes are looked
        // up only after the load that creates them.
        DocumentTest::SetUp();
        // obj-1 at (20, 20), obj-2 below it at (20, 120), no cords.
        load(grid_document(1, 2, 60, 22, 0, 100, -1));
        make_view();
        // The lock is cleared directly in the view's structure, so that the tests draw and edit
        // cords on an unlocked canvas.
        reinterpret_cast<t_patcherview *>(view)->locked = 0;
        b1 = box_by_id("obj-1");
        b2 = box_by_id("obj-2");
    }
    t_jpatchercontroller *controller() const
    {
        return reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(&patcher->p_ob));
    }
    // An event at canvas point (x, y), on the world component.
    juce::MouseEvent at(double x, double y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // The point goes through the canvas's own conversion, so tests can give canvas units at
        // any zoom or scroll position. The result is a whole world pixel.
        const juce::Point<int> w = canvas()->canvasToWorld(x, y);
        return event_at(*canvas()->getWorldComponent(), w.x, w.y, mods);
    }
    // A canvas point over the box's outlet 0, found by its own hit test.
    t_pt outlet_point(t_object *box)
    {
        t_rect r{};
        jbox_get_patching_rect(box, &r);
        // The scan goes from the bottom edge upwards in half-unit steps and left to right, and
        // stops at the first point reported as outlet 0. Asking the box's hit test keeps the tests
        // free of assumptions about the outlet's size and place.
        for (double y = r.y + r.height; y > r.y; y -= 0.5)
            for (double x = r.x; x < r.x + r.width; x += 0.5) {
                kro_int hit = 0, index = -1;
                jbox_hittest(reinterpret_cast<t_jbox *>(box), view, x, y, &hit, &index);
                if (hit == JBOX_HIT_OUTLET && index == 0)
                    return {x, y};
            }
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and the bottom-left corner returned.
        ADD_FAILURE() << "no outlet found";
        return {r.x, r.y + r.height};
    }
    int lines() const
    {
        // Walks the patcher's own list, so a cord still being drawn is counted too.
        int n = 0;
        for (t_object *l = jpatcher_get_firstline(&patcher->p_ob); l; l = jpatchline_get_nextline(l))
            n++;
        return n;
    }
    t_object *b1 = nullptr, *b2 = nullptr;
};

TEST_F(ConnectTest, TheInletIsSoughtInASquareNeverOnTheSource)
{
    const struct {
        bool segmented;
        double x, y;
        int place;  // 2: obj-2's inlet highlighted
    } cases[] = {
        {false, 30, 100, 2},   // 20 above obj-2: inside the 24-unit square
        {false, 30, 90, 0},    // 30 above: outside
        {true, 30, 100, 0},    // segmented: the loose end must touch the box
        {true, 30, 121, 2},
        {false, 30, 30, 0},    // over the source itself
    };
    for (const auto &c : cases) {
        // A press on obj-1's outlet with Shift inverts the preference (off).
        const juce::ModifierKeys mods = c.segmented ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier |
                                                                         juce::ModifierKeys::shiftModifier)
                                                    : juce::ModifierKeys::leftButtonModifier;
        const t_pt o = outlet_point(b1);
        // Each round starts its own cord with a press on the outlet, because the mode is chosen by
        // the modifiers of that press.
        ASSERT_TRUE(canvas()->connectMouseDown(at(o.x, o.y, mods), box_view(b1)));
        ASSERT_NE(canvas()->getPendingCord(), nullptr);
        EXPECT_EQ(canvas()->getSegmentedCord(), c.segmented);
        canvas()->updatePendingLineEndpoint(at(c.x, c.y));
        EXPECT_EQ(canvas()->getMouseNearPlace(), c.place) << c.x << "," << c.y << " segmented " << c.segmented;
        // Drops the unconnected cord, so that the next round starts with none pending; the count
        // after the loop confirms that nothing was left behind.
        canvas()->finishPendingLine(true);
    }
    EXPECT_EQ(lines(), 0);
}

TEST_F(ConnectTest, ReleaseOverNothingFreesTheCordAndOverAnInletConnectsIt)
{
    canvas()->startConnecting(b1, 0, at(30, 45));
    EXPECT_EQ(lines(), 1) << "the pending cord is in the patcher";
    canvas()->updatePendingLineEndpoint(at(300, 300));
    EXPECT_TRUE(canvas()->connectMouseUp(at(300, 300), box_view(b1)));
    EXPECT_EQ(canvas()->getPendingCord(), nullptr);
    EXPECT_EQ(lines(), 0);
    // Adding and freeing the pending cord must leave no undo step, otherwise the user could undo
    // something that never became a connection.
    EXPECT_FALSE(jundo_canundo(controller()->undo)) << "nothing to undo";

    canvas()->startConnecting(b1, 0, at(30, 45));
    // (25, 122) lies inside obj-2, whose top-left corner is (20, 120), so the release has an inlet
    // to connect to.
    canvas()->updatePendingLineEndpoint(at(25, 122));
    canvas()->connectMouseUp(at(25, 122), box_view(b1));
    ASSERT_EQ(lines(), 1);
    t_object *cord = jpatcher_get_firstline(&patcher->p_ob);
    EXPECT_EQ(jpatchline_get_box2(cord), b2);
    // While a cord is pending its loose end counts as a midpoint; connecting it to an inlet
    // removes that point.
    EXPECT_EQ(jpatchline_get_nummidpoints(cord), 0) << "the loose end went";
    EXPECT_EQ(canvas()->getSelectedCordSet().getNumSelected(), 1);
    EXPECT_TRUE(jundo_canundo(controller()->undo));
    // The finished connection is a single step: one undo takes the cord out of the patcher again.
    jpatchercontroller_undo(controller());
    EXPECT_EQ(lines(), 0);
}

TEST_F(ConnectTest, SegmentedClicksAddCornersAltTakesTheLastAndShiftStartsAnother)
{
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    const t_pt o = outlet_point(b1);
    // Shift inverts the preference (off) at the press.
    ASSERT_TRUE(canvas()->connectMouseDown(at(o.x, o.y, left.withFlags(juce::ModifierKeys::shiftModifier)),
                                           box_view(b1)));
    ASSERT_TRUE(canvas()->getSegmentedCord());
    // The release comes at the point of the press. An unsegmented cord let go over nothing would
    // be freed, but a segmented one goes on from click to click.
    canvas()->connectMouseUp(at(o.x, o.y), box_view(b1));
    ASSERT_NE(canvas()->getPendingCord(), nullptr) << "a segmented cord stays pending";
    // These clicks land on empty canvas, hence the null box view, and each fixes one corner.
    for (double y : {60.0, 70.0, 80.0, 90.0})
        canvas()->connectMouseDown(at(200, y), nullptr);
    t_object *cord = canvas()->getPendingCord();
    EXPECT_EQ(jpatchline_get_nummidpoints(cord), 5) << "four corners and the loose end";
    canvas()->connectMouseDown(at(200, 95, left.withFlags(juce::ModifierKeys::altModifier)), nullptr);
    EXPECT_EQ(jpatchline_get_nummidpoints(cord), 4);
    // Three corners are left for five Alt clicks, so the last two find none to take and the count
    // stays at 1, the loose end.
    for (int i = 0; i < 5; i++)
        canvas()->connectMouseDown(at(200, 95, left.withFlags(juce::ModifierKeys::altModifier)), nullptr);
    EXPECT_EQ(jpatchline_get_nummidpoints(cord), 1) << "never the loose end";
    for (double y : {60.0, 70.0, 80.0})
        canvas()->connectMouseDown(at(200, y), nullptr);
    // The end is moved over obj-2 before the click, so that its inlet is already the target when
    // the button goes down.
    canvas()->connectMouseMove(at(25, 121));
    canvas()->connectMouseDown(at(25, 121, left.withFlags(juce::ModifierKeys::shiftModifier)), box_view(b2));
    ASSERT_EQ(lines(), 2) << "the connected cord and the new pending one";
    // The order of the two cords in the list is not assumed: whichever one is not pending is the
    // finished one.
    t_object *done = jpatcher_get_firstline(&patcher->p_ob);
    if (done == canvas()->getPendingCord())
        done = jpatchline_get_nextline(done);
    EXPECT_EQ(jpatchline_get_box2(done), b2);
    // The pending cord had four midpoints, three corners and the loose end; connecting keeps just
    // the corners.
    EXPECT_EQ(jpatchline_get_nummidpoints(done), 3) << "three corners";
    ASSERT_NE(canvas()->getPendingCord(), nullptr);
    // The new cord starts from the same source box as the one just connected, so one outlet can
    // feed several inlets in a row.
    EXPECT_EQ(jpatchline_get_box1(canvas()->getPendingCord()), b1);
    canvas()->connectMouseDown(at(0, 0, left.withFlags(juce::ModifierKeys::commandModifier)), box_view(b2));
    EXPECT_EQ(canvas()->getPendingCord(), nullptr) << "Command on a box abandons";
    EXPECT_EQ(lines(), 1);
}

TEST_F(ConnectTest, CommandClickRemovesACornerAndASegmentDragIsOneStep)
{
    ASSERT_EQ(jpatchercontroller_connectobjects(controller(), reinterpret_cast<t_jbox *>(b1), 0,
                                                reinterpret_cast<t_jbox *>(b2), 0),
              0);
    t_object *cord = jpatcher_get_firstline(&patcher->p_ob);
    t_atom pts[6];
    // Three corners as x, y pairs: (100, 60), (100, 80) and (50, 80). The attribute takes them as
    // one flat list of six atoms.
    const double xy[6] = {100, 60, 100, 80, 50, 80};
    for (int i = 0; i < 6; i++)
        atom_setfloat(&pts[i], xy[i]);
    object_attr_setvalueof(cord, gensym("midpoints"), 6, pts);
    PatchlineComponent *v = canvas()->PatchlineComponentFromPatchline(cord);
    ASSERT_NE(v, nullptr);
    const juce::ModifierKeys cmd(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
    // The segment number is passed in directly, so the outcome depends on it and on the modifiers,
    // not on a hit test of the point.
    canvas()->handleClickOnPatchline(at(100, 70, cmd), v, 2);
    EXPECT_EQ(jpatchline_get_nummidpoints(cord), 2) << "corner 1 went";
    EXPECT_EQ(canvas()->getSelectedCordSet().getNumSelected(), 0) << "and nothing else happened";
    // Removing a corner is an undo step of its own, and undoing it brings back all three corners
    // for the checks that follow.
    jpatchercontroller_undo(controller());
    ASSERT_EQ(jpatchline_get_nummidpoints(cord), 3);

    // With no corner to remove, the Command-click acts as an ordinary click: it selects the cord
    // and begins a drag.
    canvas()->handleClickOnPatchline(at(100, 70, cmd), v, 0);
    EXPECT_EQ(jpatchline_get_nummidpoints(cord), 3) << "segment 0 removes nothing";
    EXPECT_EQ(canvas()->getSelectedCordSet().getNumSelected(), 1);
    EXPECT_EQ(canvas()->getDraggedCord(), v);
    // Ends the drag that the last click began, before any movement, so that the next click starts
    // from a clean state.
    canvas()->endDragPatchline();

    canvas()->handleClickOnPatchline(at(100, 70), v, 2);
    // Two moves are sent on purpose: if each were recorded separately, the single undo below would
    // leave the first one in place.
    canvas()->handleDragPatchline(at(110, 70));
    canvas()->handleDragPatchline(at(120, 70));
    canvas()->endDragPatchline();
    EXPECT_EQ(canvas()->getDraggedCord(), nullptr);
    const char *name = jundo_topname(controller()->undo, 0);
    ASSERT_NE(name, nullptr);
    // Either the internal name or its display text is accepted.
    EXPECT_TRUE(std::string(name) == "movesegment" || std::string(name) == "Move Segment") << name;
    jpatchercontroller_undo(controller());
    kro_int ac = 0;
    // With a count of 0 and a null pointer the attribute call allocates the atoms itself, so the
    // test has to free them.
    t_atom *av = nullptr;
    object_attr_getvalueof(cord, gensym("midpoints"), &ac, &av);
    ASSERT_EQ(ac, 6);
    EXPECT_EQ(atom_getfloat(&av[0]), 100) << "one undo takes the whole drag back";
    sysmem_freeptr(av);
}

}  // namespace
