// patcherholder_test.cpp - the palette window off the desktop: its making
// and rectangles, the handler's options, and the click screen asking the
// handler what clicks, moves and keys over boxes do (drag the window, pass
// the mouse to the box, close, track a box with caption and badge).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "editor/canvas_fixture.h"
#include "editor/patcherview_internal.h"
#include "editor/patcherholder.h"
#include "kro/jpatcher_accessors.h"
#include "support/pumping.h"
#include "patcher/jpatcher_internal.h"

namespace kro_test {
namespace {

// The palette stand-in: logs every question and answers from a table.
struct HandlerLog {
    std::vector<std::string> calls;    // "name" of each message received
    std::map<std::string, t_atom> answers;  // answer by message name
    kro_int options = 0;
    double limits[4] = {-2, 0, 0, 0};  // -2: leave the limits untouched
};

// The handler's methods are plain functions that ignore their object, so questions and answers go
// through this one shared log. SetUp replaces it with a fresh one, which keeps answers from
// leaking between tests.
HandlerLog &handler_log()
{
    static HandlerLog log;
    return log;
}

// One function serves eight messages and uses the selector as the key into the table. The answer
// travels in rv, not in the return value, and a message without an entry is answered with the
// integer 0.
kro_int handler_ask(t_object *, t_symbol *s, kro_int, t_atom *, t_atom *rv)
{
    HandlerLog &log = handler_log();
    log.calls.push_back(s->s_name);
    auto it = log.answers.find(s->s_name);
    if (it != log.answers.end())
        *rv = it->second;
    else
        atom_setlong(rv, 0);
    return 0;
}

// This question is not logged, so called() cannot be used to check that the options were asked
// for.
kro_int handler_options(t_object *, t_symbol *, kro_int, t_atom *, t_atom *rv)
{
    atom_setlong(rv, handler_log().options);
    return 0;
}

// Writes either all four limits or none. Only -2 is the log's own signal to leave the caller's
// values alone; a -1 is passed on like any other number.
void handler_limits(t_object *, double *a, double *b, double *c, double *d)
{
    const double *l = handler_log().limits;
    if (l[0] == -2)
        return;
    *a = l[0];
    *b = l[1];
    *c = l[2];
    *d = l[3];
}

void handler_invis(t_object *) { handler_log().calls.push_back("invisaction"); }

// The class is built on the first call and kept for the whole run; later calls only allocate
// another object from it.
t_object *make_handler()
{
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("holdertesthandler", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        for (const char *m : {"clickaction", "doubleclickaction", "trackaction", "keyaction", "caption",
                              "specialcount", "specialclick", "resizeaction"})
            class_addmethod(c, kro_native::as_method(handler_ask), m, A_GIMMEBACK, 0);
        class_addmethod(c, kro_native::as_method(handler_options), "holderoptions", A_GIMMEBACK, 0);
        // The limits are returned through four double pointers, which cannot be expressed as
        // atoms, so this method is declared A_CANT and is reachable only by an untyped call.
        class_addmethod(c, kro_native::as_method(handler_limits), "resizelimits", A_CANT, 0);
        class_addmethod(c, kro_native::as_method(handler_invis), "invisaction", 0);
    }
    return static_cast<t_object *>(object_alloc(c));
}

class HolderTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        handler_log() = HandlerLog{};
        t_rect def{100, 100, 200, 120};
        // Without a rectangle of its own the palette takes this one, which is why the window test
        // reads back 100, 200 and 120.
        jpatcher_set_defrect(&patcher->p_ob, &def);
        // The box covers x 20 to 60 and y 20 to 50. The tests rely on this: (30, 30) hits it and
        // (150, 100) misses it.
        box = make_box({20, 20, 40, 30});
        targetview = make_view();
        handler = make_handler();
    }
    void TearDown() override
    {
        // The base class goes first, so the handler is still alive while the views that were made
        // with it are taken down.
        CanvasTest::TearDown();
        object_free(handler);
    }
    // The palette view shown in its holder window.
    void make_palette()
    {
        t_atom a[4];
        // The order of the arguments matters: the patcher, the kind of holder, the view that
        // receives the boxes, then the handler.
        atom_setobj(&a[0], patcher);
        atom_setsym(&a[1], _common_symbols->s_jpatcherholder);
        atom_setobj(&a[2], targetview);
        atom_setobj(&a[3], handler);
        palette = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, gensym("patcherview"), 4, a));
        // A failed ASSERT leaves only this helper, and the calling test runs on. The macro also
        // requires that the function returns void.
        ASSERT_NE(palette, nullptr);
        // Listed with the fixture's other views; a test that frees the palette itself must take it
        // out of the list again.
        views.push_back(palette);
        object_method(palette, gensym("getholder"), &holder);
        ASSERT_NE(holder, nullptr);
        ASSERT_EQ(object_classname(holder), _common_symbols->s_jpatcherholder);
        object_method(palette, gensym("vis"));
    }
    // Valid only after make_palette, because holder is null until then.
    JPatcherHolderComponent *window() const { return reinterpret_cast<t_jpatcherholder *>(holder)->window; }
    PatcherClickScreen *screen() const { return window()->getClickScreen(); }
    PatcherComponent *palette_canvas() const
    {
        return patcherview_canvas(reinterpret_cast<t_patcherview *>(palette));
    }
    // The click screen's point over canvas point (x, y).
    juce::Point<int> over(double x, double y) const
    {
        // Two steps: canvas units become pixels of the palette canvas, and those become
        // coordinates of the click screen, which is where the mouse events are sent.
        return screen()->getLocalPoint(palette_canvas(), canvas_point(x, y));
    }
    // Canvas point (x, y) in the palette canvas's pixels.
    juce::Point<int> canvas_point(double x, double y) const
    {
        return palette_canvas()->getZoomController()->canvasToComponentPosition(palette_canvas(), x, y);
    }
    juce::MouseEvent at(juce::Point<int> p) { return event_at(*screen(), p.x, p.y); }
    // An answer stays in force until it is replaced or the next SetUp clears the log, so a test
    // that asks twice gets the same answer twice.
    void answer(const char *msg, t_atom a) { handler_log().answers[msg] = a; }
    bool called(const char *msg) const
    {
        const auto &c = handler_log().calls;
        return std::find(c.begin(), c.end(), msg) != c.end();
    }

    t_object *box = nullptr;
    t_object *targetview = nullptr;
    t_object *handler = nullptr;
    t_object *palette = nullptr;
    t_object *holder = nullptr;
};

TEST_F(HolderTest, WrongArgumentsMakeNoHolder)
{
    make_view();
    t_atom s = sym("x"), o = obj(view), n = obj(nullptr);
    // The rows are: no arguments, too few, a symbol where the first object belongs, and a null
    // object in the second and in the third place.
    const std::vector<std::vector<t_atom>> cases = {{}, {o, o}, {s, o, o}, {o, n, o}, {o, o, n}};
    for (const auto &args : cases) {
        // The constructor takes a pointer to non-const atoms, so each constant row is copied
        // first.
        std::vector<t_atom> a = args;
        EXPECT_EQ(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcherholder, kro_int(a.size()),
                                   a.data()),
                  nullptr);
    }
}

TEST_F(HolderTest, TheWindowShowsTheCanvasAtTheViewsRect)
{
    make_palette();
    EXPECT_EQ(window()->getName(), juce::String("PatcherHolder"));
    EXPECT_EQ(window()->getContentComponent(), palette_canvas());
    t_rect r{};
    object_method(holder, gensym("getrect"), &r);
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.width, 200);
    EXPECT_EQ(r.height, 120);
    // The fractions are dropped from the position: 30.7 becomes 30 and 40.2 becomes 40.
    t_rect set{30.7, 40.2, 150, 90};
    object_method(holder, gensym("setrect"), &set);
    object_method(holder, gensym("getrect"), &r);
    EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}), (std::vector<double>{30, 40, 150, 90}));
    EXPECT_EQ(palette_canvas()->getWidth(), 150);
    EXPECT_EQ(screen()->getBounds(), palette_canvas()->getBounds()) << "the click screen covers the canvas";
    EXPECT_TRUE(called("resizeaction"));
    EXPECT_EQ(reinterpret_cast<kro_word>(object_method(holder, gensym("paintsbackground"))), 1);
    juce::Component *focus = nullptr;
    object_method(holder, gensym("getdefaultfocuscomponent"), &focus);
    EXPECT_EQ(focus, window());
    // The view's rect goes through the holder.
    patcherview_get_rect(palette, &r);
    EXPECT_EQ(r.width, 150);
}

TEST_F(HolderTest, OptionsFiveGiveAFixedAspectLimitsLeftAtMinusOneNone)
{
    struct Case {
        kro_int options;
        double limits[4];
        bool resizable, constrained;
        int minWidth;  // of the window's or the constrainer's limits
    };
    // Options 0 gives a fixed window, 1 a resizable one, and 5 a resizable one with an aspect
    // constrainer. In the second row the limits start with -1, and the minimum width stays 0.
    const Case cases[] = {
        {0, {-2, 0, 0, 0}, false, false, 0},
        {5, {-1, 0, 0, 0}, true, true, 0},
        {5, {50, 60, 500, 600}, true, true, 50},
        {1, {70, 80, 700, 800}, true, false, 70},
    };
    for (const Case &c : cases) {
        // Adds the options value to the failure messages of this pass; two rows share 5, so the
        // limits tell those apart.
        SCOPED_TRACE(c.options);
        handler_log().options = c.options;
        // Options and limits have to be in the log before make_palette, since the window is set up
        // from the handler's answers.
        std::copy(c.limits, c.limits + 4, handler_log().limits);
        make_palette();
        EXPECT_EQ(window()->isResizable(), c.resizable);
        juce::ComponentBoundsConstrainer *k = window()->getAspectConstrainer();
        EXPECT_EQ(k != nullptr, c.constrained);
        if (k) {
            // A rectangle of 300 by 100 sets the ratio that is kept from then on: 300 / 100 = 3.
            t_rect r{0, 0, 300, 100};
            object_method(holder, gensym("setrect"), &r);
            EXPECT_DOUBLE_EQ(k->getFixedAspectRatio(), 3.0);
            EXPECT_EQ(k->getMinimumWidth(), c.minWidth);
        } else if (c.minWidth) {
            // Without an aspect constrainer the limits are found in the window's own constrainer.
            EXPECT_EQ(window()->getConstrainer()->getMinimumWidth(), c.minWidth);
        }
        // Each pass needs a new window. The freed palette is also erased from the list, or the
        // fixture would be left with a dangling pointer.
        object_free(palette);
        std::erase(views, palette);
    }
}

TEST_F(HolderTest, AClickOnTheEmptyAreaDragsTheWindow)
{
    make_palette();
    const juce::Point<int> start = window()->getPosition();
    const juce::Point<int> p = over(150, 100);  // no box there
    screen()->mouseDown(at(p));
    EXPECT_TRUE(screen()->isDragging());
    // With no box under the mouse the handler is not asked at all; the press starts a drag
    // directly.
    EXPECT_FALSE(called("clickaction"));
    // Built once, before the window moves, and used for both drag and release. The release at the
    // same point must not move the window a second time, so the total is exactly (25, 10).
    const juce::MouseEvent moved = event_at(*screen(), p.x + 25, p.y + 10);
    screen()->mouseDrag(moved);
    screen()->mouseUp(moved);
    EXPECT_EQ(window()->getPosition(), start + juce::Point<int>(25, 10));
}

TEST_F(HolderTest, MinusOnePassesDownDragAndUpToTheBox)
{
    make_palette();
    t_atom a;
    atom_setlong(&a, -1);
    answer("clickaction", a);
    // Canvas point (30, 30) lies 10 right of and 10 below the box's corner at (20, 20), so the box
    // logs "10 10". The drag 5 pixels to the right then logs "15 10".
    const juce::Point<int> p = over(30, 30);
    screen()->mouseDown(at(p));
    screen()->mouseDrag(at(p + juce::Point<int>(5, 0)));
    screen()->mouseUp(at(p + juce::Point<int>(5, 0)));
    EXPECT_EQ(paint_settings().log,
              (std::vector<std::string>{"mousedown 10 10", "mousedrag 15 10", "mouseup 15 10"}));
    EXPECT_FALSE(screen()->isDragging());
}

TEST_F(HolderTest, OneClosesThePaletteAndRemovesTheTarget)
{
    make_palette();
    EXPECT_TRUE(window()->isVisible());
    // This is the canvas of the target view, not of the palette. The marker is put up first so
    // that its removal can be seen.
    canvas()->showTarget(10, 10);
    ASSERT_NE(canvas()->getPaletteTarget(), nullptr);
    t_atom a;
    atom_setlong(&a, 1);
    answer("clickaction", a);
    screen()->mouseDown(at(over(30, 30)));
    EXPECT_TRUE(called("invisaction"));
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(patcherview_get_visible(palette));
    EXPECT_EQ(canvas()->getPaletteTarget(), nullptr) << "\"showtarget\" 0 reached the target view";
    // Other answers do nothing.
    object_method(palette, gensym("vis"));
    atom_setlong(&a, 2);
    answer("clickaction", a);
    screen()->mouseDown(at(over(30, 30)));
    EXPECT_TRUE(window()->isVisible());
    // Neither 1 nor 2 hands the press to the box, so its mouse log has stayed empty through both
    // clicks.
    EXPECT_TRUE(paint_settings().log.empty());
}

TEST_F(HolderTest, TrackingShowsCaptionAndBadgeTabRemovesTheBadge)
{
    make_palette();
    t_atom a;
    // The symbol answered to "trackaction" becomes the caption, and the number answered to
    // "specialcount" decides the badge.
    atom_setsym(&a, gensym("metro"));
    answer("trackaction", a);
    atom_setlong(&a, 3);
    answer("specialcount", a);
    screen()->mouseMove(at(over(30, 30)));
    EXPECT_EQ(screen()->getTrackingBox(), box);
    EXPECT_EQ(screen()->getCaption(), gensym("metro"));
    ASSERT_NE(screen()->getBadge(), nullptr);
    // The highlight: a white outline 4 outside the box.
    const juce::Image image = snapshot(*window());
    // The point has x = 20 - 4 = 16, on the left side of the outline, and y = 30, within the box's
    // height, so it avoids the corners.
    const juce::Point<int> corner =
        window()->getLocalPoint(palette_canvas(), canvas_point(20 - 4, 30));
    EXPECT_EQ(image.getPixelAt(corner.x, corner.y), juce::Colours::white);

    // Moving over nothing forgets it; a key answered with the box tracks it again.
    screen()->mouseMove(at(over(150, 100)));
    EXPECT_EQ(screen()->getTrackingBox(), nullptr);
    EXPECT_EQ(screen()->getBadge(), nullptr);
    // A key is answered with the box object itself. The caption then comes from the "caption"
    // message, not from "trackaction", which would still answer "metro".
    atom_setobj(&a, box);
    answer("keyaction", a);
    atom_setsym(&a, gensym("found"));
    answer("caption", a);
    EXPECT_TRUE(screen()->keyPressed(juce::KeyPress('m')));
    EXPECT_EQ(screen()->getTrackingBox(), box);
    EXPECT_EQ(screen()->getCaption(), gensym("found"));
    ASSERT_NE(screen()->getBadge(), nullptr);
    // The answer 3 to "specialcount" is still in the table, so the new badge shows the same count.
    EXPECT_EQ(screen()->getBadge()->getValue(), 3);
    // Moves right after a key are ignored.
    screen()->mouseMove(at(over(150, 100)));
    EXPECT_EQ(screen()->getTrackingBox(), box);
    // Tab removes the badge; an integer answer then clears the tracking box too.
    atom_setlong(&a, 0);
    answer("keyaction", a);
    // A key that is not answered with a box counts as not handled, so keyPressed returns false.
    EXPECT_FALSE(screen()->keyPressed(juce::KeyPress(juce::KeyPress::tabKey)));
    EXPECT_EQ(screen()->getBadge(), nullptr);
    EXPECT_EQ(screen()->getTrackingBox(), nullptr);
}

TEST_F(HolderTest, TheBadgeShowsTheCountAndReportsItsClick)
{
    make_palette();
    t_atom a;
    atom_setlong(&a, 12);
    answer("specialcount", a);
    // Sets the box directly, without a mouse move or a key before it.
    screen()->assignTrackingBox(box);
    PrototypeButtonComponent *badge = screen()->getBadge();
    ASSERT_NE(badge, nullptr);
    BoxComponent *b = palette_canvas()->boxComponentFromBox(box);
    // Counted while the badge is already a child beside the box, so one child fewer is expected
    // once it has gone.
    const int children = b->getParentComponent()->getNumChildComponents();
    // Centred on the box (20..60) and on its top edge (20).
    const juce::Rectangle<int> bb = badge->getBounds();
    // The component reaches 3 pixels beyond the box on each side; taking these off gives the box's
    // own edges.
    const juce::Rectangle<int> boxArea = b->getBounds().reduced(3);
    EXPECT_NEAR(bb.getCentreX(), boxArea.getCentreX(), 1);
    EXPECT_NEAR(bb.getCentreY(), boxArea.getY(), 1);
    EXPECT_GT(bb.getWidth(), 14);
    badge->mouseDown(event_at(*badge, 2, 2));
    // From here on the badge pointer must not be used: the click gives the badge up.
    badge->mouseUp(event_at(*badge, 2, 2));
    EXPECT_TRUE(called("specialclick"));
    EXPECT_EQ(screen()->getTrackingBox(), nullptr);
    EXPECT_EQ(screen()->getBadge(), nullptr);
    // The screen forgets the badge at once, but the component leaves its parent only later, so the
    // message loop has to run before the children are counted again.
    EXPECT_TRUE(kro_test::pump_for("the badge gone",
                                   [&] { return b->getParentComponent()->getNumChildComponents() == children - 1; }));
    EXPECT_EQ(b->getParentComponent()->getNumChildComponents(), children - 1) << "the badge went";
}

TEST_F(HolderTest, WithoutAHandlerEveryQuestionAnswersZero)
{
    make_palette();
    t_jpatcherholder *h = reinterpret_cast<t_jpatcherholder *>(holder);
    // A second click screen on the same window, made without a handler. It lives on the stack and
    // is gone before the fixture takes the window down.
    PatcherClickScreen bare(h->window, palette_canvas(), targetview, nullptr, palette);
    const t_atom rv = bare.ask("clickaction", box);
    EXPECT_EQ(rv.a_type, A_LONG);
    EXPECT_EQ(rv.a_w.w_long, 0);
}

}  // namespace
}  // namespace kro_test
