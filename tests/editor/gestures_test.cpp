// gestures_test.cpp - selection and mouse gestures of an unlocked canvas off
// the desktop, with synthetic mouse events: the selection as atoms and its
// announcements, presentation handles, clicks with Shift and Alt, the rubber
// band, the object palette on a double click, and what lies under the mouse.
#include <gtest/gtest.h>

#include <set>

#include "document_fixture.h"
#include "editor/patchermarkers.h"
#include "editor/patchersizing.h"
#include "kro/class.h"
#include "kro/jpatchercontroller.h"
#include "kro/obex.h"
#include "editor/patcherscaling.h"
#include "kro/jclue.h"
#include "kro/preferences.h"
#include "kro/sysmem.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jclue_internal.h"

using namespace kro_test;

namespace {

// Notifications the view sends to objects attached to it.
struct Watcher {
    t_object ob;
    // Belongs to the test. It must be set before the watcher is attached, because watcher_notify
    // writes through it without a check.
    std::vector<std::string> *heard;
};

// Records the message name and, for attr_modified, the name of the attribute object that comes as
// data, giving lines such as "attr_modified selectedboxes".
kro_int watcher_notify(Watcher *x, t_symbol *, t_symbol *msg, void *, void *data)
{
    std::string line = msg->s_name;
    if (msg == gensym("attr_modified") && data)
        line += std::string(" ") + static_cast<t_symbol *>(object_method(data, gensym("getname")))->s_name;
    x->heard->push_back(line);
    return 0;
}

t_class *watcher_class()
{
    static t_class *c = [] {
        t_class *k = class_new("gesturewatcher", nullptr, nullptr, kro_int(sizeof(Watcher)), nullptr, 0);
        class_addmethod(k, kro_native::as_method(watcher_notify), "notify", A_CANT, 0);
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    return c;
}

// Messages the view receives through a method this test adds to its class.
std::vector<std::string> &view_log()
{
    // Lives for the whole process, because the method that fills it belongs to the view class and
    // not to one test. A test that reads it has to clear it first.
    static std::vector<std::string> log;
    return log;
}

// Writes the selector and then each argument as a number through juce::String. The double-click
// test formats its expected line the same way, so the comparison does not hinge on how numbers are
// printed.
void log_view_message(t_object *, t_symbol *s, kro_int ac, t_atom *av)
{
    std::string line = s->s_name;
    for (kro_int i = 0; i < ac; i++)
        line += " " + juce::String(atom_getfloat(&av[i])).toStdString();
    view_log().push_back(line);
}

// Fixture with an unlocked canvas holding three boxes of 60 by 22 and one cord. Its helpers take
// canvas coordinates, turn them into mouse events and pass these straight to the components'
// handlers, so no window or real pointer is involved.
class GestureTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        jbox_set_boxnotify_fn(jpatcher_boxnotify);
        // A static, so the method is added to the shared view class once per process and not again
        // for each test. If adding it failed, the assertion below ends SetUp and the test body
        // does not run.
        static const bool recording = [] {  // before any view exists
            t_class *k = class_findbyname(_common_symbols->s_nobox, gensym("patcherview"));
            return class_addmethod(k, kro_native::as_method(log_view_message), "objectpalette", A_GIMME, 0) == 0;
        }();
        ASSERT_TRUE(recording);
        // Two boxes side by side, a third below the first, a cord from the first to the third.
        load("{\"patcher\":{\"fileversion\":1,\"boxes\":["
             "{\"box\":{\"id\":\"obj-1\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,"
             "\"numoutlets\":1,\"patching_rect\":[20,20,60,22]}},"
             "{\"box\":{\"id\":\"obj-2\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,"
             "\"numoutlets\":1,\"patching_rect\":[120,20,60,22]}},"
             "{\"box\":{\"id\":\"obj-3\",\"kroclass\":\"newobj\",\"text\":\"t b\",\"numinlets\":1,"
             "\"numoutlets\":1,\"patching_rect\":[20,120,60,22]}}],"
             "\"lines\":[{\"patchline\":{\"source\":[\"obj-1\",0],\"destination\":[\"obj-3\",0]}}]}}");
        // The order matters: unlock() writes into the view that make_view() creates, and the boxes
        // can be looked up only after load() has built them.
        make_view();
        unlock();
        a = box_by_id("obj-1");
        b = box_by_id("obj-2");
        c = box_by_id("obj-3");
    }
    void TearDown() override
    {
        // JUCE keeps the current modifiers in a static variable, so a key state left there would
        // carry over into the next test.
        juce::ModifierKeys::currentModifiers = {};
        DocumentTest::TearDown();
    }
    void unlock() { reinterpret_cast<t_patcherview *>(view)->locked = 0; }
    // The selected boxes, as a set.
    std::set<t_object *> selected()
    {
        kro_int n = 0;
        t_atom *list = nullptr;
        // A count of 0 asks the canvas to allocate the list itself. The caller then owns it, hence
        // the sysmem_freeptr below.
        canvas()->getSelectedBoxes(&n, &list, 0, 0);
        std::set<t_object *> out;
        for (kro_int i = 0; i < n; i++)
            out.insert(static_cast<t_object *>(atom_getobj(&list[i])));
        sysmem_freeptr(list);
        return out;
    }
    void select(std::initializer_list<t_object *> boxes)
    {
        std::vector<t_atom> atoms;
        for (t_object *x : boxes) {
            t_atom at;
            atom_setobj(&at, x);
            atoms.push_back(at);
        }
        // This replaces the selection and does not add to it: select({b}) after select({a}) leaves
        // b alone selected.
        canvas()->setSelectedBoxes(kro_int(atoms.size()), atoms.data());
    }
    // World rectangle of canvas points (x0, y0) and (x1, y1).
    juce::Rectangle<int> band(double x0, double y0, double x1, double y1)
    {
        // JUCE's two-corner constructor sorts the coordinates, so the points may be given in
        // either order and the rectangle still has a positive size.
        return juce::Rectangle<int>(canvas()->canvasToWorld(x0, y0), canvas()->canvasToWorld(x1, y1));
    }
    // A mouse event on c for world points: pressed at down, now at now.
    juce::MouseEvent world_event(juce::Component &c, juce::Point<int> down, juce::Point<int> now,
                                 juce::ModifierKeys mods = {}, int clicks = 1)
    {
        juce::Component *world = canvas()->getWorldComponent();
        // Both points are converted anew for each event. When a drag has already moved c, the
        // press point still names the same spot in the world, and the distance between the two
        // points stays right.
        const juce::Point<float> d = c.getLocalPoint(world, down).toFloat(), n = c.getLocalPoint(world, now).toFloat();
        const juce::Time t = juce::Time::getCurrentTime();
        // The left button is added to the given modifiers, and the last argument marks the event
        // as a drag as soon as the two points differ.
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), n,
                                mods.withFlags(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                &c, &c, t, d, t, clicks, down != now);
    }
    juce::Point<int> world_at(double x, double y) { return canvas()->canvasToWorld(x, y); }
    // Press at canvas point p on c, drag through the offsets, release at the last.
    void drag(juce::Component &c, juce::Point<double> p, std::initializer_list<juce::Point<double>> steps,
              juce::ModifierKeys mods = {})
    {
        const juce::Point<int> down = world_at(p.x, p.y);
        juce::Point<int> now = down;
        c.mouseDown(world_event(c, down, down, mods));
        for (const auto &d : steps) {
            // Offsets count from the press point and not from the previous step: {4, 0} followed
            // by {30, 10} ends 30 to the right, not 34. With no steps the release falls on the
            // press point, which makes a click.
            now = world_at(p.x + d.x, p.y + d.y);
            c.mouseDrag(world_event(c, down, now, mods));
        }
        c.mouseUp(world_event(c, down, now, mods));
    }
    void click(juce::Component &c, juce::Point<double> p, juce::ModifierKeys mods = {}) { drag(c, p, {}, mods); }
    t_rect patching_rect(t_object *box)
    {
        t_rect r{};
        jbox_get_patching_rect(box, &r);
        return r;
    }
    int box_count()
    {
        int n = 0;
        for (t_object *x = jpatcher_get_firstobject(&patcher->p_ob); x; x = jbox_get_nextobject(x))
            n++;
        return n;
    }
    t_jpatchercontroller *controller()
    {
        return reinterpret_cast<t_jpatchercontroller *>(canvas()->getPatcherController());
    }
    t_object *a = nullptr, *b = nullptr, *c = nullptr;
};

//==============================================================================
// Selection as atoms.

TEST_F(GestureTest, SelectedObjectsAsAtomsWithEmptiesAndAShortList)
{
    kro_int n = 0;
    // A pointer that is neither null nor valid, so the test can tell that the call stores null
    // itself when there is nothing to return.
    t_atom *list = reinterpret_cast<t_atom *>(0x1);
    EXPECT_EQ(canvas()->getSelectedBoxes(&n, &list, 0, 0), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(list, nullptr) << "nothing selected, no empties: no list";
    select({a});
    n = 0;
    // The third argument asks for empty atoms ahead of the selection: two empties and one box make
    // the count of 3.
    EXPECT_EQ(canvas()->getSelectedBoxes(&n, &list, 2, 0), 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(atom_gettype(&list[0]), A_NOTHING);
    EXPECT_EQ(atom_gettype(&list[1]), A_NOTHING);
    EXPECT_EQ(atom_getobj(&list[2]), a);
    sysmem_freeptr(list);
    t_atom mine[2];
    atom_setlong(&mine[0], 7);
    atom_setlong(&mine[1], 7);
    // A count other than 0 says that the caller brings the buffer. Two slots cannot hold the three
    // atoms needed, so the call must fail and leave both the count and the marker values of 7
    // alone.
    n = 2;
    t_atom *p = mine;
    EXPECT_EQ(canvas()->getSelectedBoxes(&n, &p, 2, 0), -1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(atom_getlong(&mine[0]), 7) << "nothing written";
    EXPECT_EQ(canvas()->getSelectedBoxes(nullptr, &p, 0, 0), -1);
}

TEST_F(GestureTest, EveryChangeIsAnnouncedAsTheListAttribute)
{
    std::vector<std::string> heard;
    auto *w = static_cast<Watcher *>(object_alloc(watcher_class()));
    w->heard = &heard;
    object_attach_byptr(w, view);
    select({a});
    const t_atom cordAtom = [&] {
        t_atom at;
        atom_setobj(&at, canvas()->getPatchlineComponents().at(0)->getObject());
        return at;
    }();
    canvas()->setSelectedLines(1, const_cast<t_atom *>(&cordAtom));
    // Comparing the whole list also proves that each call is announced once, and that selecting
    // the cord is not reported as a change of the boxes.
    EXPECT_EQ(heard, (std::vector<std::string>{"attr_modified selectedboxes", "attr_modified selectedlines"}));
    // The watcher must be detached before it is freed, or the view would go on notifying a dead
    // object when its selection next changes.
    object_detach_byptr(w, view);
    object_free(w);
}

//==============================================================================
// Presentation.

TEST_F(GestureTest, PresentationSelectsOnlyPresentedBoxesWithTheirHandles)
{
    jbox_set_presentation(a, 1);
    jbox_set_presentation(b, 1);
    reinterpret_cast<t_jbox *>(b)->growy = 1;
    canvas()->setPresentation(true);
    select({a, c});
    EXPECT_EQ(selected(), (std::set<t_object *>{a})) << "a box outside the presentation stays unselected";
    // Handles are children of the shared tools layer and not of their box, so they are picked out
    // by the box view they serve. The result maps each sizing mode to whether that handle is
    // active.
    auto handles = [&](t_object *box) {
        std::map<int, bool> modes;
        for (juce::Component *k : canvas()->getToolsLayer()->getChildren())
            if (auto *h = dynamic_cast<BoxSizingComponent *>(k); h && h->getBoxComponent() == box_view(box))
                modes[h->getSizingMode()] = h->isActive();
        return modes;
    };
    // Modes run clockwise from the top left corner: 0, 2, 4 and 6 are corners, 1 and 5 the top and
    // bottom edges, 3 and 7 the right and left edges. All eight handles exist, and the box's
    // growth flags decide which are active.
    const std::map<int, bool> plain{{0, false}, {1, false}, {2, false}, {3, true},
                                    {4, false}, {5, false}, {6, false}, {7, true}};
    EXPECT_EQ(handles(a), plain) << "a plain box: left and right";
    select({b});
    EXPECT_TRUE(handles(a).empty()) << "deselected: no handles";
    const std::map<int, bool> corners{{0, true}, {1, false}, {2, true}, {3, false},
                                      {4, true}, {5, false}, {6, true}, {7, false}};
    EXPECT_EQ(handles(b), corners) << "growy without growboth: the four corners";
    canvas()->setPresentation(false);
    EXPECT_TRUE(handles(b).empty());
}

//==============================================================================
// Selecting by rectangle.

TEST_F(GestureTest, BandSelectsWhatItMeetsFromEitherCorner)
{
    const juce::Rectangle<int> leftToRight = band(10, 10, 100, 60), rightToLeft = band(100, 60, 10, 10);
    EXPECT_EQ(leftToRight, rightToLeft);
    // The band reaches down to y = 60, past the bottom of a at 20 + 22 = 42 where the cord to c
    // sets out. The count of 0 thus shows that the second argument, false here, leaves cords out.
    canvas()->selectWithin(true, false, &leftToRight, false);
    EXPECT_EQ(selected(), (std::set<t_object *>{a}));
    EXPECT_EQ(canvas()->lineselectcount(), 0);
    // Touching is enough: the band ends at x = 30 while a and c run from 20 to 80.
    const juce::Rectangle<int> tall = band(10, 10, 30, 200);
    canvas()->selectWithin(true, true, &tall, false);
    EXPECT_EQ(selected(), (std::set<t_object *>{a, c}));
    // The right edge of a is at 20 + 60 = 80, so this strip starts half a unit outside it.
    const juce::Rectangle<int> margin = band(80.5, 10, 82, 60);  // within the box view's margin only
    canvas()->selectWithin(true, false, &margin, false);
    EXPECT_TRUE(selected().empty()) << "the margin around a box does not count";
}

TEST_F(GestureTest, BackgroundBoxesNeedAnUnlockedVisibleBackground)
{
    jbox_set_background(a, 1);
    const juce::Rectangle<int> all = band(0, 0, 300, 300);
    const struct {
        bool bglocked, bgvisible;
        bool selectsA;
    } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
    for (const auto &k : cases) {
        // The lock is an attribute of the patcher while visibility is set on the canvas, so each
        // case sets both. b and c are not background boxes and stay selected throughout, which
        // gives the sizes of 3 and 2.
        object_attr_setlong(patcher, gensym("bglocked"), k.bglocked);
        canvas()->setBackgroundVisible(k.bgvisible);
        canvas()->selectWithin(true, false, &all, false);
        const std::set<t_object *> s = selected();
        EXPECT_EQ(s.count(a) == 1, k.selectsA) << k.bglocked << k.bgvisible;
        EXPECT_EQ(s.size(), k.selectsA ? 3u : 2u);
    }
    canvas()->setBackgroundVisible(true);
    object_attr_setlong(patcher, gensym("bglocked"), 0);
}

TEST_F(GestureTest, LockedCanvasSelectsNothingByRectangle)
{
    reinterpret_cast<t_patcherview *>(view)->locked = 1;
    const juce::Rectangle<int> all = band(0, 0, 300, 300);
    canvas()->selectWithin(true, true, &all, false);
    EXPECT_TRUE(selected().empty());
    unlock();
    // The same content can be selected once the canvas is unlocked, so the empty result above came
    // from the lock and not from a lack of boxes.
    canvas()->menu_selectall();
    EXPECT_EQ(selected().size(), 3u);
    EXPECT_EQ(canvas()->lineselectcount(), 1);
}

//==============================================================================
// Clicks on boxes.

const juce::ModifierKeys kShift(juce::ModifierKeys::shiftModifier), kAlt(juce::ModifierKeys::altModifier),
    kCommand(juce::ModifierKeys::commandModifier);

TEST_F(GestureTest, ShiftClickTogglesAtTheRightMoment)
{
    select({a});
    BoxComponent *va = box_view(a), *vb = box_view(b);
    // Press and release are sent separately because click() would hide which of them changed the
    // selection. The point (50, 31) is the centre of a, and (150, 31) that of b.
    va->mouseDown(world_event(*va, world_at(50, 31), world_at(50, 31), kShift));
    EXPECT_EQ(selected(), (std::set<t_object *>{a})) << "a selected box stays selected until the mouse-up";
    va->mouseUp(world_event(*va, world_at(50, 31), world_at(50, 31), kShift));
    EXPECT_TRUE(selected().empty());
    select({a});
    vb->mouseDown(world_event(*vb, world_at(150, 31), world_at(150, 31), kShift));
    EXPECT_EQ(selected(), (std::set<t_object *>{a, b})) << "added at the mouse-down";
    // The release must not toggle again: b was added by this same press, and treating it as
    // already selected would remove it at once.
    vb->mouseUp(world_event(*vb, world_at(150, 31), world_at(150, 31), kShift));
    EXPECT_EQ(selected(), (std::set<t_object *>{a, b}));
}

TEST_F(GestureTest, PlainClickSelectsThenASecondClickEditsTheText)
{
    click(*box_view(a), {50, 31});
    EXPECT_EQ(selected(), (std::set<t_object *>{a}));
    EXPECT_EQ(canvas()->getCurrentEditBox(), nullptr);
    // Sent with a click count of 1 like the first, so it is the existing selection that starts the
    // edit and not a double click.
    click(*box_view(a), {50, 31});
    EXPECT_EQ(canvas()->getCurrentEditBox(), box_view(a)) << "a click on a selected box edits its text";
    EXPECT_TRUE(selected().empty());
    click(*box_view(b), {150, 31});
    EXPECT_EQ(canvas()->getCurrentEditBox(), nullptr) << "another box's click ends the edit";
    EXPECT_EQ(selected(), (std::set<t_object *>{b}));
}

TEST_F(GestureTest, AltDragDuplicatesOnceFromFourPixelsInOneUndoStep)
{
    select({a});
    BoxComponent *va = box_view(a);
    const juce::Point<int> down = world_at(50, 31);
    va->mouseDown(world_event(*va, down, down, kAlt));
    // The offsets are added to world points, so the threshold of 4 is tested in pixels and not in
    // canvas units.
    va->mouseDrag(world_event(*va, down, down + juce::Point<int>(3, 0), kAlt));
    EXPECT_EQ(box_count(), 3) << "3 pixels: nothing";
    va->mouseDrag(world_event(*va, down, down + juce::Point<int>(4, 0), kAlt));
    EXPECT_EQ(box_count(), 4);
    va->mouseDrag(world_event(*va, down, down + juce::Point<int>(30, 10)));  // Alt released: no matter
    EXPECT_EQ(box_count(), 4) << "once per gesture";
    va->mouseUp(world_event(*va, down, down + juce::Point<int>(30, 10)));
    EXPECT_DOUBLE_EQ(patching_rect(a).x, 20) << "the original stays";
    const std::set<t_object *> s = selected();
    ASSERT_EQ(s.size(), 1u);
    t_object *copy = *s.begin();
    EXPECT_NE(copy, a) << "the duplicate is the selection";
    // The copy moves by the full offset from the press point, 20 + 30 = 50 and 20 + 10 = 30.
    // Counting from the moment of duplication, 4 pixels into the drag, would give 46.
    EXPECT_DOUBLE_EQ(patching_rect(copy).x, 50) << "placed on the original, then moved by the drag";
    EXPECT_DOUBLE_EQ(patching_rect(copy).y, 30);
    jpatchercontroller_undo(controller());
    EXPECT_EQ(box_count(), 3) << "one undo step takes back the duplication and the move";
}

//==============================================================================
// Rubber band and the object palette.

TEST_F(GestureTest, BandDraggedOnTheCanvasTogglesWithShiftAndTakesCordsWithAlt)
{
    PatcherContentComponent &content = *canvas()->getPatcherContentComponent();
    auto band_drag = [&](juce::Point<double> from, juce::Point<double> to, juce::ModifierKeys mods) {
        const juce::Point<int> d = world_at(from.x, from.y), n = world_at(to.x, to.y);
        // The events name the content component as their target but are handed to the canvas,
        // whose own handlers start, stretch and end the band.
        canvas()->mouseDown(world_event(content, d, d, mods));
        canvas()->mouseDrag(world_event(content, d, n, mods));
        EXPECT_TRUE(canvas()->getRubberBandActive());
        canvas()->mouseUp(world_event(content, d, n, mods));
        EXPECT_FALSE(canvas()->getRubberBandActive());
    };
    band_drag({200, 60}, {10, 10}, {});  // right to left, bottom to top
    EXPECT_EQ(selected(), (std::set<t_object *>{a, b}));
    EXPECT_EQ(canvas()->lineselectcount(), 0) << "no cords without Alt";
    // This band meets a and c but not b, which starts at x = 120. Shift flips what the band meets
    // and leaves the rest as it was.
    band_drag({10, 10}, {100, 200}, kShift);
    EXPECT_EQ(selected(), (std::set<t_object *>{b, c})) << "a toggled off, c on, b kept";
    // Starting at y = 100, the band misses a, which ends at 42, but meets c and the lower end of
    // the cord. Without Shift the earlier selection is dropped, so b goes.
    band_drag({10, 100}, {30, 200}, kAlt);
    EXPECT_EQ(selected(), (std::set<t_object *>{c}));
    EXPECT_EQ(canvas()->lineselectcount(), 1);
}

TEST_F(GestureTest, DoubleClickOnEmptyCanvasAsksForTheObjectPalette)
{
    PatcherContentComponent &content = *canvas()->getPatcherContentComponent();
    const struct {
        bool gridsnap;
        juce::ModifierKeys mods;
        bool sent;
    } cases[] = {{false, {}, true}, {true, {}, true}, {false, kShift, false}};
    double gx = 203, gy = 307;
    // Moves the point in place. The expected position comes from the patcher's own grid function,
    // so the test holds for whatever grid is set, provided the point is not already on it.
    jpatcher_snappointtogrid(patcher, &gx, &gy);
    ASSERT_TRUE(gx != 203 || gy != 307) << "the grid must move the point";
    for (const auto &k : cases) {
        view_log().clear();
        object_attr_setlong(view, gensym("gridsnap"), k.gridsnap);
        const juce::Point<int> p = world_at(203, 307);
        // A click count of 2 on one press stands for the double click; no first click is sent
        // before it.
        canvas()->mouseDown(world_event(content, p, p, k.mods, 2));
        canvas()->mouseUp(world_event(content, p, p, k.mods, 2));
        const double x = k.gridsnap ? gx : 203, y = k.gridsnap ? gy : 307;
        const std::string want =
            "objectpalette " + juce::String(x).toStdString() + " " + juce::String(y).toStdString();
        EXPECT_EQ(view_log(), k.sent ? std::vector<std::string>{want} : std::vector<std::string>{})
            << k.gridsnap << " " << k.mods.isShiftDown();
    }
}

//==============================================================================
// Under the mouse.

struct Heard : PatcherComponentListener {
    // Filled in the order of the calls, which lets a test check that leaving one place is told
    // before entering the next.
    std::vector<std::string> log;
    void mouseEnterBox(PatcherComponent *) override { log.push_back("enterBox"); }
    void mouseExitBox(PatcherComponent *) override { log.push_back("exitBox"); }
    void mouseEnterInletArea(PatcherComponent *) override { log.push_back("enterInlet"); }
    void mouseExitInletArea(PatcherComponent *) override { log.push_back("exitInlet"); }
};

TEST_F(GestureTest, MovingFromTheBodyOntoAnInletTellsExitThenEnter)
{
    Heard heard;
    canvas()->addPatcherComponentListener(&heard);
    BoxComponent *va = box_view(a);
    t_rect io{};
    jbox_ioplacement(reinterpret_cast<t_jbox *>(a), view, 0, &io, nullptr, 0);
    // The inlet's rectangle is relative to the box, so the box's position of (20, 20) is added,
    // and half the size leads to the inlet's centre.
    const juce::Point<int> body = world_at(50, 31), inlet = world_at(20 + io.x + io.width / 2, 20 + io.y + io.height / 2);
    va->mouseMove(world_event(*va, body, body));
    // Place 1 is the body and 2 an inlet. The log is cleared after this move because entering the
    // body is reported too.
    ASSERT_EQ(canvas()->getMouseNearPlace(), 1);
    heard.log.clear();
    va->mouseMove(world_event(*va, inlet, inlet));
    EXPECT_EQ(canvas()->getMouseNearPlace(), 2);
    EXPECT_EQ(heard.log, (std::vector<std::string>{"exitBox", "enterInlet"}));
    heard.log.clear();
    va->mouseMove(world_event(*va, inlet, inlet));
    EXPECT_TRUE(heard.log.empty()) << "the same place again tells nothing";
    canvas()->updateMouseNearParameters(0, nullptr, 0);
    // The listener is a local variable, so it must be taken off the canvas before the test returns
    // or the canvas would keep a dangling pointer.
    canvas()->removePatcherComponentListener(&heard);
}

TEST_F(GestureTest, HoverShowsTheInspectorButtonAndTheSizingHandle)
{
    BoxComponent *va = box_view(a);
    // The first point is 1 unit inside the left edge at half height. The second is near the lower
    // right corner of a, 3 units from the right edge at 80 and 6 above the bottom at 42.
    const juce::Point<int> left = world_at(21, 31), corner = world_at(77, 36);
    va->mouseMove(world_event(*va, left, left));
    ASSERT_NE(canvas()->getInspectorButton(), nullptr);
    EXPECT_EQ(canvas()->getInspectorButton()->getBoxComponent(), va);
    va->mouseMove(world_event(*va, left, left, kShift));
    EXPECT_EQ(canvas()->getInspectorButton(), nullptr) << "not with a modifier";
    va->mouseMove(world_event(*va, corner, corner));
    ASSERT_NE(canvas()->getSizingTool(), nullptr);
    EXPECT_EQ(canvas()->getSizingTool()->getSizingMode(), 3) << "a width-only box: the right edge";
    // The handle is a sibling of the box view and not its child.
    EXPECT_EQ(canvas()->getSizingTool()->getParentComponent(), va->getParentComponent());
    PatcherContentComponent &content = *canvas()->getPatcherContentComponent();
    const juce::Point<int> empty = world_at(300, 300);
    canvas()->mouseMove(world_event(content, empty, empty));
    EXPECT_EQ(canvas()->getSizingTool(), nullptr);
    canvas()->updateMouseNearParameters(0, nullptr, 0);
}

//==============================================================================
// Moving and sizing read-outs.

TEST_F(GestureTest, MoveReadOutUsesTheDeltaSignOrPlainLetters)
{
    preferences_setlong(gensym("layoutbubbles"), 0);
    // Snapping would alter the distance dragged, and the read-outs below expect exactly 10 and 5.
    object_attr_setlong(view, gensym("gridsnap"), 0);
    // %s is filled in later with describe(a). A single box also shows its new position, 20 + 10 =
    // 30 and 20 + 5 = 25, when plain letters are used; two boxes have no common position, so the
    // last case shows the distance alone.
    const struct {
        bool delta;
        bool both;
        const char *title, *text;
    } cases[] = {
        {true, false, "Move Object", "\xce\x94x: 10 \xce\x94y: 5"},
        {false, false, "Move Object", "%s: dx: 10 dy: 5, x: 30 y: 25"},
        {false, true, "Move Objects", "dx: 10 dy: 5"},
    };
    for (const auto &k : cases) {
        // The hook is static and outlives this test, while the lambda refers to the local array of
        // cases. It therefore has to be replaced after the loop.
        SizingPatcherComponentListener::systemFontHasDelta = [&] { return k.delta; };
        t_rect ra{20, 20, 60, 22}, rb{120, 20, 60, 22};
        // The previous round dragged the boxes away, so both go back to their start; otherwise the
        // position shown for a would grow from case to case.
        jbox_set_patching_rect(a, &ra);
        jbox_set_patching_rect(b, &rb);
        if (k.both)
            select({a, b});
        else
            select({a});
        BoxComponent *va = box_view(a);
        const juce::Point<int> down = world_at(50, 31);
        va->mouseDown(world_event(*va, down, down));
        va->mouseDrag(world_event(*va, down, world_at(60, 36)));
        const char *headline = nullptr, *text = nullptr;
        kro_int user = 0;
        // Read before the mouse-up, while the drag is still under way.
        jclue_getlast(&headline, &text, &user);
        EXPECT_STREQ(headline, k.title);
        std::string want = k.text;
        if (const size_t at = want.find("%s"); at != std::string::npos)
            want.replace(at, 2, SizingPatcherComponentListener::describe(a).toStdString());
        EXPECT_EQ(std::string(text), want) << k.delta << k.both;
        va->mouseUp(world_event(*va, down, world_at(60, 36)));
    }
    SizingPatcherComponentListener::systemFontHasDelta = [] { return true; };
    preferences_setlong(gensym("layoutbubbles"), 1);
}

//==============================================================================
// The scaling tool.

class ScalingTest : public GestureTest {
protected:
    BoxScalingComponent *tool() const { return canvas()->getScalingTool(); }
    // Drags handle h of the tool by (dx, dy) canvas units.
    void drag_handle(int h, double dx, double dy, std::vector<juce::ModifierKeys> steps)
    {
        // Copied before the press, since the tool's span changes during the drag while the offsets
        // must keep counting from the starting handle.
        const t_rect s = tool()->getSpan();
        // Handle positions by index, clockwise from the top left corner, with 8 as the centre.
        // Index 3 gives (width, height / 2), the middle of the right edge.
        const double hx[] = {0, s.width / 2, s.width, s.width, s.width, s.width / 2, 0, 0, s.width / 2};
        const double hy[] = {0, 0, 0, s.height / 2, s.height, s.height, s.height, s.height / 2, s.height / 2};
        const juce::Point<int> down = world_at(s.x + hx[h], s.y + hy[h]);
        BoxScalingComponent &t = *tool();
        t.mouseDown(world_event(t, down, down));
        int i = 1;
        for (const juce::ModifierKeys &m : steps) {
            // Step i of n goes i/n of the way: a drag of 100 in three steps passes 33.3 and 66.7
            // before it reaches 100.
            const double f = double(i++) / double(steps.size());
            t.mouseDrag(world_event(t, down, world_at(s.x + hx[h] + dx * f, s.y + hy[h] + dy * f), m));
        }
        t.mouseUp(world_event(t, down, world_at(s.x + hx[h] + dx, s.y + hy[h] + dy), steps.back()));
    }
};

TEST_F(ScalingTest, ScaleSpacingKeepsSizesAndCommandScalesForAWhile)
{
    select({a, b});
    canvas()->menu_scalespace();
    ASSERT_NE(tool(), nullptr);
    EXPECT_TRUE(canvas()->isScaleSpaceActive());
    EXPECT_EQ(tool()->whichSizingRect(tool()->getWidth() - 6, tool()->getHeight() / 2), 3);
    const double font = jbox_get_fontsize(b);
    // The span runs from 20 to 180, so it is 160 wide. Dragging the right edge by 160 makes it
    // 320, a factor of 2, and the left of b goes from 100 to 200 units past the left of the span:
    // 220.
    drag_handle(3, 160, 0, {{}});
    EXPECT_DOUBLE_EQ(patching_rect(a).x, 20);
    EXPECT_DOUBLE_EQ(patching_rect(b).x, 20 + 100 * 320.0 / 160) << "the spacing doubles";
    EXPECT_DOUBLE_EQ(patching_rect(b).width, 60) << "sizes kept";
    EXPECT_DOUBLE_EQ(jbox_get_fontsize(b), font);
    // Two steps scale sizes and fonts, then the last one only spaces. b returns to exactly 60 only
    // if the last step starts from the sizes held before the drag and not from those the step
    // before it left.
    drag_handle(3, 100, 0, {kCommand, kCommand, {}});
    EXPECT_DOUBLE_EQ(patching_rect(b).width, 60) << "back to spacing at the last step";
    EXPECT_DOUBLE_EQ(jbox_get_fontsize(b), font) << "the font size is put back";
}

TEST_F(ScalingTest, ShiftKeepsTheAspectGrowingUpAndDownByHalfEach)
{
    select({a, c});
    canvas()->menu_scalespace();
    const t_rect s = tool()->getSpan();  // (20, 20, 60, 122)
    drag_handle(3, 50, 0, {kShift});
    // The span's edges become (20, 20 - g/2, 110, 122 + g): the boxes spread over them.
    const double g = s.height * (s.width + 50) / s.width - s.height;
    EXPECT_NEAR(patching_rect(a).y, s.y - g / 2, 1e-3) << "the top edge rises by half";
    EXPECT_NEAR(patching_rect(c).y, s.y - g / 2 + 100 * (s.height + g) / s.height, 1e-3);
    EXPECT_DOUBLE_EQ(patching_rect(a).x, 20);
}

TEST_F(ScalingTest, NogrowBoxOnlyMovesAndADragIsOneUndoStep)
{
    reinterpret_cast<t_jbox *>(b)->nogrow = 1;
    select({a, b});
    canvas()->menu_scale();
    EXPECT_TRUE(canvas()->isScaleActive());
    // The factor is again 320 / 160 = 2, so a grows from 60 to 120. The left of b moves to 20 +
    // 100 * 2 = 220 as in plain scaling, but its width stays. Three steps are used so that the
    // undo below has several changes to take back together.
    drag_handle(3, 160, 0, {{}, {}, {}});
    EXPECT_DOUBLE_EQ(patching_rect(a).width, 120) << "scaled";
    EXPECT_DOUBLE_EQ(patching_rect(b).width, 60) << "nogrow: moved only";
    EXPECT_DOUBLE_EQ(patching_rect(b).x, 220);
    jpatchercontroller_undo(controller());
    EXPECT_DOUBLE_EQ(patching_rect(a).width, 60) << "one step takes the whole drag back";
    EXPECT_DOUBLE_EQ(patching_rect(b).x, 120);
    // The command is a toggle, and the tool stays up after the drag and the undo until it is given
    // again.
    canvas()->menu_scale();
    EXPECT_EQ(tool(), nullptr) << "the same command again switches it off";
}

}  // namespace
