// patcherholder_display_test.cpp - the palette window on the private X
// server: shown, it is a borderless window above the others, modal, without
// a task-bar entry; a click in another window closes it and removes the
// target marker of the view it serves, without asking the palette.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/canvas_fixture.h"
#include "editor/patcherholder.h"
#include "kro/jpatcher_accessors.h"
#include "support/displaytoolkit.h"
#include "support/pumping.h"
#include "patcher/jpatcher_internal.h"

using namespace kro_test;

namespace {

// A palette is a patcherview whose arguments also name a target view and a handler object, and the
// test follows one from shown to dismissed. SetUp() builds the patcher, target, handler and
// palette, then asks the palette for its holder to reach the window. The test sends "vis", clicks
// a second desktop component through its peer and pumps the message loop until the palette is
// gone. The handler notes its messages in g_calls, which tells a plain dismissal from one that
// asks first. The display is registered by this initialiser, before any test runs.
const bool g_holder_display = kro_test::add_display_with_toolkit();

std::vector<std::string> g_calls;  // messages the palette stand-in received

// One function serves five messages: the symbol tells which one came, and the long 0 in rv gives
// the caller a defined answer to read.
kro_int palette_answer(t_object *, t_symbol *s, kro_int, t_atom *, t_atom *rv)
{
    g_calls.push_back(s->s_name);
    atom_setlong(rv, 0);
    return 0;
}

void palette_invis(t_object *) { g_calls.push_back("invisaction"); }

t_object *make_palette_object()
{
    static t_class *c = nullptr;
    // The class is made once per process and kept in the static pointer, so later fixtures
    // allocate from the same class.
    if (!c) {
        c = class_new("holderdisplaypalette", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        for (const char *m : {"clickaction", "trackaction", "keyaction", "resizeaction", "holderoptions"})
            class_addmethod(c, kro_native::as_method(palette_answer), m, A_GIMMEBACK, 0);
        class_addmethod(c, kro_native::as_method(palette_invis), "invisaction", 0);
    }
    return static_cast<t_object *>(object_alloc(c));
}

class HolderDisplayTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        g_calls.clear();
        // The rectangle is set before any view is made; its width of 240 is what the test later
        // expects inside the window's border.
        t_rect def{200, 150, 240, 160};
        jpatcher_set_defrect(&patcher->p_ob, &def);
        make_box({20, 20, 40, 30});
        target = make_view();
        handler = make_palette_object();
        // The arguments go by position: patcher, holder symbol, target view, handler.
        t_atom a[4];
        atom_setobj(&a[0], patcher);
        atom_setsym(&a[1], _common_symbols->s_jpatcherholder);
        atom_setobj(&a[2], target);
        atom_setobj(&a[3], handler);
        palette = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, gensym("patcherview"), 4, a));
        ASSERT_NE(palette, nullptr);
        // The palette joins the fixture's list of views; the TearDown() below frees only the
        // handler itself.
        views.push_back(palette);
        t_object *holder = nullptr;
        // The message answers through the pointer passed to it, so holder stays null if nothing
        // answers.
        object_method(palette, gensym("getholder"), &holder);
        ASSERT_NE(holder, nullptr);
        window = reinterpret_cast<t_jpatcherholder *>(holder)->window;
    }
    void TearDown() override
    {
        // The views go first because the palette refers to the handler, which has to outlive it;
        // the pump then lets posted messages run.
        CanvasTest::TearDown();
        object_free(handler);
        pump(50);
    }
    static void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    t_object *target = nullptr, *handler = nullptr, *palette = nullptr;
    JPatcherHolderComponent *window = nullptr;
};

TEST_F(HolderDisplayTest, ShownItFloatsModalAndAClickElsewhereClosesIt)
{
    object_method(palette, gensym("vis"));
    EXPECT_TRUE(pump_for("the palette shown",
                         [&] { return window->isOnDesktop() && window->isVisible() && window->getPeer(); }));
    ASSERT_TRUE(window->isOnDesktop());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isAlwaysOnTop());
    // The argument false asks whether the window is modal at all, not whether it is the foremost
    // modal one.
    EXPECT_TRUE(window->isCurrentlyModal(false));
    ASSERT_NE(window->getPeer(), nullptr);
    const int flags = window->getPeer()->getStyleFlags();
    EXPECT_EQ(flags & juce::ComponentPeer::windowAppearsOnTaskbar, 0);
    EXPECT_EQ(flags & juce::ComponentPeer::windowHasTitleBar, 0);
    // The content keeps its 240 pixels and the border is added outside it.
    EXPECT_EQ(window->getBounds().getWidth(), 240 + window->getContentComponentBorder().getLeftAndRight());

    // Another window of the program, clicked.
    canvas()->showTarget(5, 5);
    juce::Component other;
    other.setBounds(700, 600, 100, 100);
    other.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    other.setVisible(true);
    EXPECT_TRUE(pump_for("the other window shown", [&] { return other.getPeer() && other.isShowing(); }));
    ASSERT_NE(other.getPeer(), nullptr);
    const juce::ModifierKeys down(juce::ModifierKeys::leftButtonModifier);
    const juce::int64 now = juce::Time::currentTimeMillis();
    // Press and release go in through the peer, as native events do, so they meet the toolkit's
    // check for a modal component before they reach the other window.
    other.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {10, 10}, down,
                                      juce::MouseInputSource::defaultPressure, 0.0f, now);
    other.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {10, 10},
                                      juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f, now + 5);
    EXPECT_TRUE(
        pump_for("the palette closed", [&] { return !window->isVisible() && !patcherview_get_visible(palette); }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isOnDesktop());
    EXPECT_FALSE(window->isCurrentlyModal(false));
    EXPECT_FALSE(patcherview_get_visible(palette));
    // showTarget(5, 5) set a marker before the click, so null here shows that the dismissal
    // removed it.
    EXPECT_EQ(canvas()->getPaletteTarget(), nullptr);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "invisaction"), 0) << "an outside click does not ask";
}

}  // namespace
