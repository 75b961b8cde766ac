// editcommands_test.cpp - the canvas's editing commands: the repeat offset
// of duplicate, colour by palette index, the selection summary's same-class
// field, the zoom's snapping and anchor, deletion of a mixed selection as
// one step, and the send-message dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../editor/document_fixture.h"
#include "kro/localize.h"
#include "kro/path.h"
#include "reference/jdialog.h"
#include "support/kernel_env.h"
#include "editor/patcherviewcommands.h"
#include "kro/jpatcher_accessors.h"
#include "kro/dictext.h"
#include "kro/jpatcher.h"
#include "kro/jpatchline.h"
#include "kro/jpatchercontroller.h"
#include "kro/jundo.h"
#include "kro/sysmem.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jundo_internal.h"
#include "patcher/localize_internal.h"

using namespace kro_test;

namespace {

// The tests build a document and then a view. Most of the helpers work through that view or its
// canvas, so make_view() has to run before they are called.
class EditCommandsTest : public DocumentTest {
protected:
    // Clears the view's locked field directly instead of sending a command, so unlocking cannot
    // add a step to the undo history that some tests check. The view pointer is dereferenced
    // without a check.
    void unlock() { reinterpret_cast<t_patcherview *>(view)->locked = 0; }
    t_jpatchercontroller *controller() const
    {
        return reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(&patcher->p_ob));
    }
    // The patching rects of the selected boxes, left to right.
    std::vector<t_rect> selected_rects()
    {
        // Rects are copied out by value, so a vector taken before a command still holds the old
        // positions after it. That is what lets the tests subtract one state from another.
        std::vector<t_rect> out;
        auto &set = canvas()->getSelectedBoxSet();
        for (int i = 0; i < set.getNumSelected(); i++) {
            t_rect r{};
            jbox_get_patching_rect(set.getSelectedItem(i)->getObject(), &r);
            out.push_back(r);
        }
        // Sorting makes index 0 the leftmost box whatever order the selection holds. Only x is
        // compared, so boxes sharing an x come out in no fixed order.
        std::sort(out.begin(), out.end(), [](const t_rect &a, const t_rect &b) { return a.x < b.x; });
        return out;
    }
    // Goes through the begin, move and end calls as one complete drag, so the canvas sees a
    // finished move of whatever is selected. The distances are relative to where the boxes are
    // now.
    void move_selection(double dx, double dy)
    {
        canvas()->beginMoveSelectedBoxes();
        canvas()->moveBoxes(dx, dy);
        canvas()->endMoveBoxes();
    }
};

// Follows the leftmost box through three duplicates: 20 to 35 by the default offset of 15, dragged
// to 75, then 130 by the repeated distance, then 145 once the selection has been made anew. Each
// duplicate leaves its copies selected, which is why selected_rects() reads the new boxes each
// time.
TEST_F(EditCommandsTest, DuplicateRepeatsTheDistanceUntilTheSelectionChanges)
{
    load(grid_document(2, 1, 60, 22, 100, 0));
    make_view();
    unlock();
    for (t_object *b : {box_by_id("obj-1"), box_by_id("obj-2")})
        canvas()->getSelectedBoxSet().addToSelection(box_view(b));
    canvas()->menu_dup();
    std::vector<t_rect> first = selected_rects();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_DOUBLE_EQ(first[0].x, 35) << "the default offset";
    EXPECT_DOUBLE_EQ(first[0].y, 35);
    move_selection(40, 0);
    // Read again because the vector still holds the positions from before the drag: x goes from 35
    // to 75, y stays 35.
    first = selected_rects();
    canvas()->menu_dup();
    const std::vector<t_rect> second = selected_rects();
    ASSERT_EQ(second.size(), 2u);
    // The distance repeated is the whole way from the originals to the dragged copies, 15 from the
    // duplicate plus 40 from the drag, so 75 becomes 130. The drag had no vertical part, so y
    // moves by the plain 15.
    EXPECT_DOUBLE_EQ(second[0].x - first[0].x, 40 + 15) << "the copies keep the distance the last ones had";
    EXPECT_DOUBLE_EQ(second[0].y - first[0].y, 15);

    // Re-selecting ends the repeat: the default offset again.
    auto &set = canvas()->getSelectedBoxSet();
    // The pointers are collected first because deselectAll() empties the set they are read from.
    std::vector<SelectableComponent *> kept;
    for (int i = 0; i < set.getNumSelected(); i++)
        kept.push_back(set.getSelectedItem(i));
    set.deselectAll();
    for (SelectableComponent *v : kept)
        set.addToSelection(v);
    // The very same boxes are selected again, so it is the change of selection that ends the
    // repeat, not a different choice of boxes.
    canvas()->notifySelectionChanged();
    canvas()->menu_dup();
    const std::vector<t_rect> third = selected_rects();
    ASSERT_EQ(third.size(), 2u);
    EXPECT_DOUBLE_EQ(third[0].x - second[0].x, 15);
    EXPECT_DOUBLE_EQ(third[0].y - second[0].y, 15);
}

// The command's number is not the palette index: 5 has to give palette entry 3, and 2 has to give
// the class default.
TEST_F(EditCommandsTest, PaletteColoursAndTheClassDefault)
{
    t_object *b = make_box({20, 20, 40, 40});
    make_view();
    unlock();
    canvas()->getSelectedBoxSet().addToSelection(box_view(b));
    canvas()->menu_wcolor(5);
    t_jrgba got{}, want{};
    jbox_get_color(b, &got);
    set_jrgba_from_boxcolor_index(3, &want);
    // Both colours are turned back into palette indexes before comparing, so this checks which
    // entry was chosen and not the exact components.
    EXPECT_EQ(get_boxcolor_index_from_jrgba(&got), get_boxcolor_index_from_jrgba(&want));
    canvas()->menu_wcolor(2);
    jbox_get_color(b, &got);
    // The class's default from its prototype, else opaque black.
    t_object *fresh = make_box({100, 100, 40, 40});
    t_jrgba def{0, 0, 0, 1};
    // A result of 0 means the attribute was found. Only then is the colour of the box that no
    // command has touched taken as the expected one; otherwise the black set above stands.
    if (dictionary_getattribute(nullptr, gensym("color"), gensym("color"), fresh) == 0)
        jbox_get_color(fresh, &def);
    EXPECT_DOUBLE_EQ(got.red, def.red);
    EXPECT_DOUBLE_EQ(got.green, def.green);
    EXPECT_DOUBLE_EQ(got.blue, def.blue);
    EXPECT_DOUBLE_EQ(got.alpha, def.alpha);
}

TEST_F(EditCommandsTest, TheSummaryTellsWhetherAllBoxesAreOfOneClass)
{
    load(grid_document(2, 1, 60, 22, 100, 0, -1));
    t_object *other = make_box({20, 200, 40, 40});
    make_view();
    unlock();
    auto &set = canvas()->getSelectedBoxSet();
    set.addToSelection(box_view(box_by_id("obj-1")));
    set.addToSelection(box_view(box_by_id("obj-2")));
    t_pvselinfo info;
    std::memset(&info, 0x7f, sizeof info);  // stale values are all overwritten
    // After the fill, a field the call skipped would hold a large nonzero number, so even the
    // expected 0 in the info field proves that it was written.
    canvas()->menu_selectioninfo(&info);
    EXPECT_EQ(info.boxes, 2);
    EXPECT_EQ(info.sameclass, 1);
    EXPECT_EQ(info.info, 0);
    set.addToSelection(box_view(other));
    // The struct is not refilled here, so sameclass still holds 1 from the first call and the
    // command must actively write 0.
    canvas()->menu_selectioninfo(&info);
    EXPECT_EQ(info.sameclass, 0);
}

// Covers two separate rules: a target very close to 1 becomes exactly 1, and zooming with a
// selection brings the middle of that selection to the middle of the view.
TEST_F(EditCommandsTest, ZoomSnapsNearOneAndKeepsTheSelectionAtTheCentre)
{
    t_object *b = make_box({300, 250, 40, 40});
    make_box({900, 800, 40, 40});  // the canvas reaches beyond the view on both sides of the box
    make_view(400, 300);
    const struct {
        // The first case arrives near 1 from far away and the second tries to leave 1 by a tiny
        // amount; both must end at 1. The third shows that a target well away from 1 is taken as
        // given.
        double from, to, expect;
    } cases[] = {{1.5, 1.005, 1.0}, {1.0, 1.0005, 1.0}, {1.0, 2.0, 2.0}};
    for (const auto &c : cases) {
        canvas()->ZoomTo(c.from);
        canvas()->ZoomTo(c.to);
        EXPECT_DOUBLE_EQ(canvas()->getZoomFactor(), c.expect) << c.from << " -> " << c.to;
    }
    // Starts from 1 again, since the last case left the zoom at 2. The cases above ran with
    // nothing selected, so the anchor is tested only from here.
    canvas()->ZoomTo(1.0);
    canvas()->getSelectedBoxSet().addToSelection(box_view(b));
    canvas()->ZoomTo(1.5);
    const juce::Point<double> centre = canvas()->getVisibleCenterPoint();
    // The box's centre is 300 + 40/2 = 320 across and 250 + 40/2 = 270 down. At 1.5 the 400 by 300
    // view shows about 267 by 200 units, so the canvas has to be scrolled to get there, and the
    // tolerance allows for small differences in position.
    EXPECT_NEAR(centre.x, 320, 1.5);
    EXPECT_NEAR(centre.y, 270, 1.5);
}

TEST_F(EditCommandsTest, DeletingBoxesAndCordsTogetherIsOneStep)
{
    load(grid_document(1, 3, 60, 22, 0, 100));
    make_view();
    unlock();
    canvas()->getSelectedBoxSet().addToSelection(box_view(box_by_id("obj-1")));
    auto *cords = &canvas()->getSelectedCordSet();
    // Only cords that leave obj-2 are selected. A cord that leaves obj-1 is not, so it has to go
    // along with its box for the patcher to end up without lines.
    for (PatchlineComponent *c : canvas()->getPatchlineComponents())
        if (jpatchline_get_box1(c->getObject()) == box_by_id("obj-2"))
            cords->addToSelection(c);
    canvas()->menu_clear();
    EXPECT_EQ(canvas()->getBoxComponents().size(), 2u);
    EXPECT_EQ(jpatcher_get_firstline(&patcher->p_ob), nullptr);
    // A single undo must bring back the box and the cords together. With nothing left to undo
    // afterwards, the deletion cannot have been recorded as two steps.
    jpatchercontroller_undo(controller());
    EXPECT_EQ(canvas()->getBoxComponents().size(), 3u);
    EXPECT_NE(jpatcher_get_firstline(&patcher->p_ob), nullptr);
    EXPECT_FALSE(jundo_canundo(controller()->undo));
}

// Calls the view's command functions directly and checks their effect on the patcher. The order of
// the calls matters, because the undo near the end relies on the steps before it.
TEST_F(EditCommandsTest, TheViewsCommandsReachTheCanvasOperations)
{
    load(grid_document(2, 1, 60, 22, 100, 0, -1));
    make_view();
    unlock();
    auto *v = reinterpret_cast<t_patcherview *>(view);
    t_object *b1 = box_by_id("obj-1"), *b2 = box_by_id("obj-2");
    canvas()->getSelectedBoxSet().addToSelection(box_view(b1));
    patcherview_hide(v);
    EXPECT_TRUE(jbox_get_hidden(b1));
    patcherview_show(v);
    EXPECT_FALSE(jbox_get_hidden(b1));
    patcherview_bringtofront(v);
    // The front of the drawing order is the end of the patcher's object list and the back is its
    // beginning.
    EXPECT_EQ(jpatcher_get_lastobject(&patcher->p_ob), b1);
    patcherview_sendtoback(v);
    EXPECT_EQ(jpatcher_get_firstobject(&patcher->p_ob), b1);
    EXPECT_EQ(jbox_get_nextobject(b1), b2);
    // The earlier value is kept because the command toggles: the check is that the flag changed,
    // not that it has a given value.
    const char before = jpatcher_get_bglocked(&patcher->p_ob);
    patcherview_lockbg(v);
    EXPECT_NE(jpatcher_get_bglocked(&patcher->p_ob), before);
    // The background lock was changed after the send-to-back, yet one undo restores the order,
    // with obj-1 last again. The lock therefore takes no undo step of its own.
    patcherview_undo(v);
    EXPECT_EQ(jpatcher_get_lastobject(&patcher->p_ob), b1) << "undo took the send-to-back back";
    patcherview_hideobjectconnections(v);
    EXPECT_FALSE(canvas()->getConnectionsVisible());
}

//==============================================================================
// The send-message dialog.

// Objects that log every message they get as "<selector> <atom count>".
struct Catcher {
    // Holds nothing but the object header, which must come first for the kernel to treat the
    // memory as an object.
    t_object ob;
};
// Shared by all instances, since the handler writes here and not into its object. Each part of the
// test clears it before sending.
std::vector<std::string> g_caught;
// The symbol is the name the object was created under, and the class is looked up by it in the box
// namespace.
void *catcher_new(t_symbol *s, kro_int, t_atom *)
{
    return object_alloc(class_findbyname(_common_symbols->s_box, s));
}
// Registered under "anything", so it takes selectors the class has no method for. Only the number
// of arguments is logged: "poke 1 2" becomes "poke 2".
void catcher_anything(Catcher *, t_symbol *s, kro_int ac, t_atom *)
{
    g_caught.push_back(std::string(s->s_name) + " " + std::to_string(ac));
}
void catcher_class()
{
    // A class stays registered for the life of the process, so a second call must not register it
    // again.
    if (class_findbyname(_common_symbols->s_box, gensym("sbmcatcher")))
        return;
    t_class *c = class_new("sbmcatcher", kro_native::as_method(catcher_new), nullptr, sizeof(Catcher), nullptr,
                           A_GIMME, 0);
    class_addmethod(c, kro_native::as_method(catcher_anything), "anything", A_GIMME, 0);
    class_register(_common_symbols->s_box, c);
}

// The dialog's title and the text the test answers with (empty: cancel).
std::string g_dialog_title, g_dialog_answer;
kro_int dialog_backend(t_object *, const char *title, const char *, std::string *edited)
{
    // The title is recorded before the answer is looked at, so a cancelled dialog leaves a trace
    // too and a test can tell it from one that never opened.
    g_dialog_title = title;
    if (g_dialog_answer.empty())
        return -1;
    *edited = g_dialog_answer;
    return 0;
}

TEST_F(EditCommandsTest, SendMessageAsksOverTheFirstBoxAndSendsToEachBoxsObject)
{
    // The class has to exist before the document loads, because the boxes name it in their text
    // and are created during the load.
    catcher_class();
    int16_t folder = 0;
    char name[KRO_PATH_MAX] = "";
    ASSERT_EQ(path_frompathname(kro_fixture_path("../../interfaces").c_str(), &folder, name), 0);
    localize_interface_fromfile("kroelements.json", folder);
    load("{\"patcher\":{\"fileversion\":1,\"boxes\":["
         "{\"box\":{\"id\":\"obj-1\",\"kroclass\":\"newobj\",\"text\":\"sbmcatcher\",\"patching_rect\":[20,20,80,22]}},"
         "{\"box\":{\"id\":\"obj-2\",\"kroclass\":\"newobj\",\"text\":\"sbmcatcher\",\"patching_rect\":[20,80,80,22]}}],"
         "\"lines\":[]}}");
    make_view();
    unlock();
    auto *v = reinterpret_cast<t_patcherview *>(view);
    t_object *b1 = box_by_id("obj-1"), *b2 = box_by_id("obj-2");
    jdialog_install(dialog_backend);
    g_caught.clear();

    // One box through the view's message, as the box's quick-reference menu sends it.
    g_dialog_answer = "poke 1 2";
    // Nothing is selected yet, so both the class name in the title and the receiver must come from
    // the box passed as the argument.
    t_atom one = obj(b1);
    object_method_typed(view, gensym("sendboxmsg"), 1, &one, nullptr);
    EXPECT_EQ(g_dialog_title, "Send Message to sbmcatcher");
    EXPECT_EQ(g_caught, (std::vector<std::string>{"poke 2"}));

    // The selected boxes: each gets the message.
    g_caught.clear();
    canvas()->getSelectedBoxSet().addToSelection(box_view(b1));
    canvas()->getSelectedBoxSet().addToSelection(box_view(b2));
    g_dialog_answer = "hello";
    patcherview_sendmessage(v);
    // With several boxes the title gives their number instead of a class name. The dialog is asked
    // once and its answer goes to each box.
    EXPECT_EQ(g_dialog_title, "Send Message to 2 Objects");
    EXPECT_EQ(g_caught, (std::vector<std::string>{"hello 0", "hello 0"}));

    // Cancelled, or no box: nothing is sent.
    g_caught.clear();
    g_dialog_answer.clear();
    patcherview_sendmessage(v);
    // The cancelled dialog has just recorded its title. Emptying it here means any title found
    // below would come from the next call.
    g_dialog_title.clear();
    // Both boxes are still selected, so this also shows that the command does not fall back on the
    // selection when it gets no box.
    patcherview_sendboxmsg(v, nullptr, 0, nullptr);
    EXPECT_EQ(g_dialog_title, "") << "no dialog without a box";
    EXPECT_TRUE(g_caught.empty());
    // The backend is installed globally, so it is removed before other tests run.
    jdialog_install(nullptr);
}

// Sets the view's fields by hand and asks only whether the command is enabled; no search is run.
// It takes both a match count above zero and a visible bar.
TEST_F(EditCommandsTest, FindNextNeedsTheBarShownAndMatches)
{
    load(grid_document(2, 1, 60, 22, 100, 0, -1));
    make_view();
    unlock();
    auto *v = reinterpret_cast<t_patcherview *>(view);
    EXPECT_EQ(patcherview_findnext_enable(v, gensym("findnext")), 0);
    v->numfound = 2;
    EXPECT_EQ(patcherview_findnext_enable(v, gensym("findnext")), 0) << "the bar is not shown";
    v->findvisible = 1;
    EXPECT_EQ(patcherview_findnext_enable(v, gensym("findnext")), 1);
    v->numfound = 0;
    EXPECT_EQ(patcherview_findnext_enable(v, gensym("findnext")), 0) << "no matches";
    v->numfound = 2;
    v->findvisible = 0;
    // The bar has a second visibility flag for the locked view. In the unlocked view below, this
    // flag alone is enough to count the bar as shown.
    v->findvisiblelocked = 1;
    v->locked = 1;  // locked without a find master: find is off
    EXPECT_EQ(patcherview_findnext_enable(v, gensym("findnext")), 0);
    v->locked = 0;
    EXPECT_EQ(patcherview_findnext_enable(v, gensym("findnext")), 1);
    // The fields set by hand go back to zero before the fixture takes the view down.
    v->numfound = 0;
    v->findvisiblelocked = 0;
}

}  // namespace
