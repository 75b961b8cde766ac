// sizing_test.cpp - sizing handles and grid snapping on canvases off the
// desktop: the handle's side by zoom, where the one patching handle and the
// eight presentation handles sit, and snapping a reference box's corner
// with Command suspending or forcing it.
#include <gtest/gtest.h>

#include "document_fixture.h"
#include "editor/patchersizing.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"

using namespace kro_test;

namespace {

// Checks where a box's sizing handles lie and how corners snap to the grid, on a view of a
// document with two boxes. SetUp loads the document, makes the view, looks up both boxes and
// clears the view's lock; each test then sets its own zoom, mode or rectangles and calls the
// static functions of BoxSizingComponent or SizingPatcherComponentListener. Expected values are
// worked out from the border and rectangle read back through the view, or from the patcher's own
// snapping, so no border width or grid size is written into the tests.
class SizingTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        jbox_set_boxnotify_fn(jpatcher_boxnotify);
        load(grid_document(2, 1, 60, 22, 100, 40));
        make_view();
        a = box_by_id("obj-1");
        b = box_by_id("obj-2");
        unlock();
    }
    void TearDown() override
    {
        // The modifier state is a JUCE static shared by the whole process, so a Command left set
        // by the grid test would reach later tests.
        juce::ModifierKeys::currentModifiers = {};
        DocumentTest::TearDown();
    }
    // Writes the field itself, so it can only run once make_view() has set view.
    void unlock() { reinterpret_cast<t_patcherview *>(view)->locked = 0; }
    double border(t_object *box)
    {
        t_jboxdrawparams p{};
        jbox_getdrawparams(reinterpret_cast<t_jbox *>(box), view, &p);
        return p.bordersize;
    }
    // Asks for the rectangle this view uses: the patching one, or the presentation one once the
    // canvas is in presentation.
    t_rect rect(t_object *box)
    {
        t_rect r{};
        jbox_get_rect_for_view(box, view, &r);
        return r;
    }
    t_object *a = nullptr, *b = nullptr;
};

TEST_F(SizingTest, HandleIsEightUnitsButNeverUnderTwoPixels)
{
    // Sides are in canvas units and come to max(8, 2 / zoom). At 0.2 eight units would cover 1.6
    // pixels, so 2 / 0.2 = 10 is expected; 0.25 is the turning point, where eight units are just
    // two pixels.
    const struct {
        double zoom, side;
    } cases[] = {{1.0, 8}, {0.2, 10}, {0.1, 20}, {2.0, 8}, {0.25, 8}};
    for (const auto &c : cases) {
        canvas()->setZoomFactor(c.zoom);
        EXPECT_DOUBLE_EQ(BoxSizingComponent::getSquareSizeForBox(box_view(a)), c.side) << c.zoom;
    }
}

TEST_F(SizingTest, PatchingModeHasOnlyTheBottomRightHandle)
{
    const double s = 8, t = border(a);
    const t_rect r = rect(a);  // the object box's height follows its text
    // Across, the handle is centred on the middle of the right border; down, it ends one unit
    // above the bottom border. For a box at 0, 0 of 60 by 22 with a border of 2, hx is 60 - 1 - 4
    // = 55 and hy is 22 - 8 - 2 - 1 = 11.
    const double hx = r.x + r.width - t / 2 - s / 2, hy = r.y + r.height - s - t - 1;
    // The mode makes no difference while patching: all eight must give the same bounds.
    for (int mode = 0; mode < 8; mode++) {
        double x = 0, y = 0, w = 0, h = 0;
        BoxSizingComponent::getBoundsCanvasRelativeForBox(box_view(a), mode, x, y, w, h);
        EXPECT_DOUBLE_EQ(x, hx) << mode;
        EXPECT_DOUBLE_EQ(y, hy) << mode;
        EXPECT_DOUBLE_EQ(w, s);
    }
    EXPECT_TRUE(BoxSizingComponent::isPointOverBox(box_view(a), 0, {hx, hy}));
    EXPECT_FALSE(BoxSizingComponent::isPointOverBox(box_view(a), 0, {hx + s, hy})) << "right edge exclusive";
}

TEST_F(SizingTest, PresentationHandlesSitCentredOnTheBorder)
{
    jbox_set_presentation(a, 1);
    t_rect pr{40, 30, 80, 40};
    jbox_set_presentation_rect(a, &pr);
    canvas()->setPresentation(true);
    const double s = 8, t = border(a);
    const t_rect r = rect(a);  // the object box's height follows its text
    const double W = r.width, H = r.height;
    // Modes run clockwise from the top left corner: even ones are corners, odd ones the middles of
    // the sides.
    const struct {
        int mode;
        double x, y;  // handle centre relative to the box
    } cases[] = {{0, t / 2, t / 2},         {1, W / 2, t / 2},     {2, W - t / 2, t / 2}, {3, W - t / 2, H / 2},
                 {4, W - t / 2, H - t / 2}, {5, W / 2, H - t / 2}, {6, t / 2, H - t / 2}, {7, t / 2, H / 2}};
    for (const auto &c : cases) {
        double x = 0, y = 0, w = 0, h = 0;
        BoxSizingComponent::getBoundsCanvasRelativeForBox(box_view(a), c.mode, x, y, w, h);
        EXPECT_DOUBLE_EQ(x + s / 2, r.x + c.x) << c.mode;
        EXPECT_DOUBLE_EQ(y + s / 2, r.y + c.y) << c.mode;
    }
    EXPECT_DOUBLE_EQ(r.x, 40);
    canvas()->setPresentation(false);
}

TEST_F(SizingTest, GridSnapMovesEveryBoxByTheReferenceCorrection)
{
    t_rect ra{23, 27, 60, 22}, rb{123, 27, 60, 22};
    jbox_set_patching_rect(a, &ra);
    jbox_set_patching_rect(b, &rb);
    t_atom boxes[2];
    atom_setobj(&boxes[0], a);
    atom_setobj(&boxes[1], b);
    double gx = 23, gy = 27;
    // Snaps the corner in place, giving the expected position of the reference box a. If gx became
    // 30, dx would be 7 and b would go from 123 to 130, wherever its own corner would have
    // snapped.
    jpatcher_snappointtogrid(patcher, &gx, &gy);
    // The table amounts to: force, or exactly one of gridsnap and Command.
    const struct {
        bool gridsnap, command, force;
        bool snapped;
    } cases[] = {
        {true, false, false, true},
        {true, true, false, false},  // Command suspends the snapping
        {false, true, false, true},  // and turns it on when it is off
        {false, false, false, false},
        {false, false, true, true},
    };
    for (const auto &c : cases) {
        // A snapped case has moved both boxes, so each case starts again from the same rectangles.
        jbox_set_patching_rect(a, &ra);
        jbox_set_patching_rect(b, &rb);
        object_attr_setlong(view, gensym("gridsnap"), c.gridsnap);
        juce::ModifierKeys::currentModifiers =
            c.command ? juce::ModifierKeys(juce::ModifierKeys::commandModifier) : juce::ModifierKeys();
        SizingPatcherComponentListener::snapBoxesToGrid(canvas(), 2, boxes, a, 19, c.force);
        const double dx = c.snapped ? gx - 23 : 0, dy = c.snapped ? gy - 27 : 0;
        EXPECT_DOUBLE_EQ(rect(a).x, 23 + dx) << c.gridsnap << c.command << c.force;
        EXPECT_DOUBLE_EQ(rect(a).y, 27 + dy);
        EXPECT_DOUBLE_EQ(rect(b).x, 123 + dx) << "moved by the same correction";
        EXPECT_DOUBLE_EQ(rect(b).width, 60) << "sizes kept";
    }
    // With the corner already on the grid dx and dy would be 0, and snapped and unsnapped cases
    // would look alike.
    ASSERT_TRUE(gx != 23 || gy != 27) << "the grid must move the corner for this test to mean something";
}

TEST_F(SizingTest, SnappingTheRightEdgeGrowsTheWidth)
{
    t_rect r{20, 20, 61, 22};
    jbox_set_patching_rect(a, &r);
    const double height = rect(a).height;
    t_atom box;
    atom_setobj(&box, a);
    // The right edge is 20 + 61 = 81. The bottom is there because points are snapped in pairs;
    // only right is used below.
    double right = 81, bottom = 20 + rect(a).height;
    jpatcher_snappointtogrid(patcher, &right, &bottom);
    SizingPatcherComponentListener::snapBoxesToGrid(canvas(), 1, &box, a, 4, true);
    EXPECT_DOUBLE_EQ(rect(a).x, 20);
    EXPECT_DOUBLE_EQ(rect(a).width, right - 20);
    EXPECT_DOUBLE_EQ(rect(a).height, height) << "neither growy nor growboth: the height stays";
}

TEST_F(SizingTest, BoxWithoutDescriptionReadsAsAnEmptyName)
{
    EXPECT_EQ(SizingPatcherComponentListener::describe(nullptr), "");
    // Holds whether or not the box has a description: the name is empty exactly when the pointer
    // is null.
    EXPECT_EQ(SizingPatcherComponentListener::describe(a).isEmpty(),
              jbox_getdescription(reinterpret_cast<t_jbox *>(a)) == nullptr);
}

}  // namespace
