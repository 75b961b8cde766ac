// markers_test.cpp - the tinge, the inspector button and the palette target
// on canvases off the desktop: the tinge's hold, fade and self-deletion, a
// fade asked of a tinge that is gone, the button's symbol, clicks and size
// by zoom, and the palette target's replacement and pulse.
#include <gtest/gtest.h>

#include "document_fixture.h"
#include "editor/patchermarkers.h"
#include "kro/class.h"

using namespace kro_test;

namespace {

// Messages the view received through methods this test adds to its class.
std::vector<std::string> &marker_log()
{
    // Built on first use and shared by the tests of this process, so a test that compares the log
    // clears it first.
    static std::vector<std::string> log;
    return log;
}

void log_marker_message(t_object *, t_symbol *s, kro_int ac, t_atom *av)
{
    std::string line = s->s_name;
    for (kro_int i = 0; i < ac; i++)
        line += atom_gettype(&av[i]) == A_OBJ ? " obj" : " " + std::to_string(atom_getfloat(&av[i]));
    marker_log().push_back(line);
}

// Adds the recording methods once, before any view exists (a class's method
// list must not change under live objects).
void add_view_recorders()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    t_class *c = class_findbyname(_common_symbols->s_nobox, gensym("patcherview"));
    for (const char *n : {"inspector", "objectlist"})
        class_addmethod(c, kro_native::as_method(log_marker_message), n, A_GIMME, 0);
}

class MarkerTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // Must come before make_view, which creates a live object of the class that gets the new
        // methods.
        add_view_recorders();
        load(grid_document(1, 1, 60, 22, 66, 40));
        make_view();
        box = box_view(box_by_id("obj-1"));
        ASSERT_NE(box, nullptr);
    }
    template <typename T>
    int tools_of_kind() const
    {
        int n = 0;
        for (juce::Component *c : canvas()->getToolsLayer()->getChildren())
            n += dynamic_cast<T *>(c) != nullptr;
        return n;
    }
    BoxComponent *box = nullptr;
};

//==============================================================================
// Tinge.

TEST_F(MarkerTest, TingeHoldsOneSecondThenFadesAndDeletesItself)
{
    const t_rect r{20, 20, 60, 22};
    auto *t = static_cast<TingeComponent *>(canvas()->tinge(r, false, false, false));
    ASSERT_TRUE(TingeComponent::isLive(t));
    EXPECT_EQ(t->getParentComponent(), canvas()->getToolsLayer());
    // The box spans 20..80 by 20..42, so widening by 4 gives the corners (16, 16) and (84, 46).
    // They go from canvas units to the world component and then to the tools layer, because a
    // component's bounds are in its parent's coordinates.
    EXPECT_EQ(t->getBounds(), canvas()->getToolsLayer()->getLocalArea(
                                  canvas()->getWorldComponent(),
                                  juce::Rectangle<int>(canvas()->canvasToWorld(16, 16), canvas()->canvasToWorld(84, 46))))
        << "the rectangle widened by 4 on every side";
    EXPECT_EQ(t->getTimerInterval(), 1000);
    EXPECT_DOUBLE_EQ(t->getAlpha(), 0.5);
    // The callback is called by hand, so the test waits for no real time. This first call both
    // ends the hold and takes the first fade step, 0.5 to 0.45.
    t->timerCallback();  // the hold ends
    EXPECT_TRUE(t->isFading());
    EXPECT_EQ(t->getTimerInterval(), 100);
    EXPECT_NEAR(t->getAlpha(), 0.45, 1e-9);
    // Starts at 1 for the call above. From 0.5 in steps of 0.05 the fade needs about 10 calls; the
    // limit of 20 ends the loop if the tinge never goes.
    int ticks = 1;
    // The tinge deletes itself inside timerCallback, so t may dangle after a call and isLive must
    // be asked before the next one.
    while (TingeComponent::isLive(t) && ticks < 20) {
        t->timerCallback();
        ticks++;
    }
    EXPECT_FALSE(TingeComponent::isLive(t));
    EXPECT_GE(ticks, 10);
    EXPECT_LE(ticks, 12) << "about a second of 0.05 steps";
    EXPECT_EQ(tools_of_kind<TingeComponent>(), 0);
}

TEST_F(MarkerTest, StayingTingeWaitsForFadeAndAFadeOfAGoneTingeDoesNothing)
{
    auto *t = static_cast<TingeComponent *>(canvas()->tinge({20, 20, 60, 22}, false, false, true));
    EXPECT_FALSE(t->isTimerRunning()) << "a staying tinge has no timer";
    canvas()->fadeTinge(t);
    EXPECT_TRUE(t->isFading());
    EXPECT_EQ(t->getTimerInterval(), 100);
    while (TingeComponent::isLive(t))
        t->timerCallback();
    // t now dangles, so fadeTinge has to recognise it by address before reading anything through
    // it.
    canvas()->fadeTinge(t);  // gone: nothing is touched (the sanitizer watches)
    canvas()->fadeTinge(nullptr);
    EXPECT_EQ(tools_of_kind<TingeComponent>(), 0);
}

TEST_F(MarkerTest, TingePaintsAGreenAreaOverTheBox)
{
    const juce::Image before = snapshot(*canvas());
    canvas()->tinge({20, 20, 60, 22}, false, false, true);
    const juce::Image after = snapshot(*canvas());
    // (50, 31) is the middle of the rectangle, 20 + 60/2 and 20 + 22/2, turned into the canvas's
    // own pixels because that is what the snapshots hold.
    const juce::Point<int> centre =
        canvas()->getLocalPoint(canvas()->getWorldComponent(), canvas()->canvasToWorld(50, 31));
    const juce::Colour was = before.getPixelAt(centre.x, centre.y), now = after.getPixelAt(centre.x, centre.y);
    // Compares green minus blue rather than green alone, since a tint over a light box can lower
    // each channel and still turn it greener.
    EXPECT_GT(int(now.getGreen()) - int(now.getBlue()), int(was.getGreen()) - int(was.getBlue()))
        << "the tinge leans the box's pixels toward green";
}

//==============================================================================
// Inspector button.

TEST_F(MarkerTest, InspectorButtonSymbolFollowsTheEditedObjectBox)
{
    canvas()->showInspectorButton(box);
    InspectorButtonComponent *b = canvas()->getInspectorButton();
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->actionIsObjectList());
    const juce::Image letter = snapshot(*b);
    // The button is not shown again: the one already there has to change its symbol when the
    // edited box changes.
    canvas()->setCurrentEditBox(box);
    EXPECT_TRUE(b->actionIsObjectList()) << "an object box being edited";
    const juce::Image lines = snapshot(*b);
    // Two horizontal white lines: whole rows of white across the circle.
    auto white_rows = [](const juce::Image &im) {
        int rows = 0;
        for (int y = 0; y < im.getHeight(); y++) {
            // Counts the near-white pixels of a row, adjacent or not; five or more make it a white
            // row. Green is not tested.
            int run = 0;
            for (int x = 0; x < im.getWidth(); x++)
                run += im.getPixelAt(x, y).getBlue() > 240 && im.getPixelAt(x, y).getRed() > 240;
            rows += run >= 5;
        }
        return rows;
    };
    EXPECT_GE(white_rows(lines), 2);
    EXPECT_NE(white_rows(letter), white_rows(lines));
    canvas()->setCurrentEditBox(nullptr);
}

TEST_F(MarkerTest, InspectorButtonSendsOnReleaseInsideOnly)
{
    marker_log().clear();
    canvas()->showInspectorButton(box);
    InspectorButtonComponent *b = canvas()->getInspectorButton();
    // The button is 14 pixels wide at zoom 1, so (5, 5) is inside, (40, 40) is beyond the right
    // and bottom edges, and (-3, 5) is left of it.
    const struct {
        bool edited;          // the box's text is being edited
        juce::Point<int> up;  // release point, button pixels
        const char *sent;     // what the view receives; empty: nothing
    } cases[] = {
        {false, {5, 5}, "inspector obj"},
        {true, {5, 5}, "objectlist obj"},
        {false, {40, 40}, ""},
        {true, {-3, 5}, ""},
    };
    for (const auto &c : cases) {
        marker_log().clear();
        canvas()->setCurrentEditBox(c.edited ? box : nullptr);
        b->mouseDown(event_at(*b, 5, 5));
        EXPECT_TRUE(b->isPressed());
        b->mouseDrag(event_at(*b, c.up.x, c.up.y));
        b->mouseUp(event_at(*b, c.up.x, c.up.y));
        EXPECT_FALSE(b->isPressed());
        const std::vector<std::string> expected = *c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{};
        EXPECT_EQ(marker_log(), expected) << c.edited << " " << c.up.x;
    }
    canvas()->setCurrentEditBox(nullptr);
}

TEST_F(MarkerTest, InspectorButtonIs14UnitsAtTheBoxsLeftEdge)
{
    const struct {
        double zoom;
        int width;
    } cases[] = {{1.0, 14}, {2.0, 28}, {0.5, 7}};
    // Shown once, before the zoom changes, so the loop checks that a button already there resizes.
    canvas()->showInspectorButton(box);
    for (const auto &c : cases) {
        canvas()->setZoomFactor(c.zoom);
        EXPECT_EQ(canvas()->getInspectorButton()->getWidth(), c.width) << c.zoom;
    }
    // Box at (20, 20, 60, 22): the button spans x 14..28, y 25..39 (canvas).
    EXPECT_TRUE(InspectorButtonComponent::isPointOverButton(box, {14, 25}));
    // Each miss breaks one limit: (28, 30) has a good y but x is 14 + 14, and (20, 39) has a good
    // x but y is 25 + 14. The points are in canvas units, so the zoom of 0.5 left by the loop does
    // not shift them.
    EXPECT_FALSE(InspectorButtonComponent::isPointOverButton(box, {28, 30})) << "right edge exclusive";
    EXPECT_FALSE(InspectorButtonComponent::isPointOverButton(box, {20, 39}));
}

//==============================================================================
// Palette target.

TEST_F(MarkerTest, SecondTargetReplacesTheFirstAndTheMarkPulses)
{
    canvas()->showTarget(10, 10);
    PaletteTargetComponent *first = canvas()->getPaletteTarget();
    // A SafePointer turns null when its component is deleted, so the old target can be checked
    // without touching freed memory.
    juce::Component::SafePointer<juce::Component> firstAlive(first);
    canvas()->setZoomFactor(2.0);
    canvas()->showTarget(100, 40);
    EXPECT_EQ(firstAlive.getComponent(), nullptr);
    EXPECT_EQ(tools_of_kind<PaletteTargetComponent>(), 1);
    PaletteTargetComponent *t = canvas()->getPaletteTarget();
    EXPECT_EQ(t->getWidth(), 40);
    EXPECT_EQ(t->getTimerInterval(), 200);
    // Up by 0.1 a tick from 0.2, turning above 0.7 and below 0.3.
    double low = 1, high = 0;
    // From 0.2 to 0.8 takes six ticks, so 30 ticks make about five sweeps. The 0.11 tolerance
    // below allows for one step more or less, as rounding near 0.7 or 0.3 can move the turn by a
    // tick.
    for (int i = 0; i < 30; i++) {
        const double before = t->getAlpha();
        t->timerCallback();
        EXPECT_NEAR(std::abs(t->getAlpha() - before), 0.1, 1e-9);
        low = std::min(low, t->getAlpha()), high = std::max(high, t->getAlpha());
    }
    EXPECT_NEAR(low, 0.2, 0.11);
    EXPECT_NEAR(high, 0.8, 0.11);
    canvas()->hideTarget();
    EXPECT_EQ(canvas()->getPaletteTarget(), nullptr);
    EXPECT_EQ(tools_of_kind<PaletteTargetComponent>(), 0);
}

}  // namespace
