// jwind_test.cpp - window objects with a test owner on the private X server:
// legacy window commands, holding and closing, the save question, Save As,
// cascade places, re-creation of the native window, moves back onto the
// display, the active-window lock and "allwindowsactive"; the displays, the
// pointer and the screen colour.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "files/filedialog.h"
#include "graphics/jmonitor.h"
#include "kernel/shellhooks.h"
#include "kernel/workorigin.h"
#include "kro/jgraphics.h"
#include "kro/loader.h"
#include "kro/path.h"
#include "kro/preferences.h"
#include "kro/uishims.h"
#include "shell/jwind_internal.h"
#include "settings/settingshooks.h"
#include "shell/keymap.h"
#include "shell/toplevelwindow.h"
#include "support/console.h"
#include "support/pumping.h"
#include "support/tempdir.h"
#include "window_owner.h"
#include "shell/uishims_internal.h"
#include "files/loader_internal.h"

namespace {

using kro_test::OwnedWindow;

// Lets the toolkit handle what is waiting for a while.
void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

t_atom sym_atom(const char *s)
{
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

t_atom num(kro_int n)
{
    t_atom a;
    atom_setlong(&a, n);
    return a;
}

void window(OwnedWindow &w, std::vector<t_atom> atoms)
{
    jwind_window(w.wind(), gensym("window"), kro_int(atoms.size()), atoms.data());
}

std::vector<int> g_close_answers;  // the scripted questions' answers
std::vector<std::string> g_questions;

int scripted_close(const shellhooks_alert *q)
{
    g_questions.push_back(q->message);
    if (g_close_answers.empty())
        return 1;
    int a = g_close_answers.front();
    g_close_answers.erase(g_close_answers.begin());
    return a;
}

class Windows : public ::testing::Test {
protected:
    void SetUp() override
    {
        shellhooks_table table = {};
        table.ask = scripted_close;
        shellhooks_install(&table);
        g_close_answers.clear();
        g_questions.clear();
        kro_test::console_texts();
    }
    void TearDown() override { shellhooks_install(nullptr); }
};

//==============================================================================
// Legacy window commands

TEST_F(Windows, SizeThenExecSetsTheOwnersRect)
{
    OwnedWindow w;
    window(w, {sym_atom("size"), num(10), num(20), num(410), num(320)});
    EXPECT_TRUE(w.rectset.empty());
    window(w, {sym_atom("exec")});
    EXPECT_EQ(w.rectset, (std::vector<double>{10, 20, 400, 300}));
}

TEST_F(Windows, ConstrainFillsMissingLimitsAndRaisesMinimaToOne)
{
    OwnedWindow w;
    window(w, {sym_atom("constrain"), num(0)});
    auto *c = w.wind()->window->getConstrainer();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getMinimumWidth(), 1);
    EXPECT_EQ(c->getMinimumHeight(), 2);
    EXPECT_EQ(c->getMaximumWidth(), 32768);
    EXPECT_EQ(c->getMaximumHeight(), 32768);
}

TEST_F(Windows, AWindowCommandWithoutASymbolIsRefused)
{
    OwnedWindow w;
    window(w, {num(5)});
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"patcher: window: bad arguments"});
}

TEST_F(Windows, FlagsAfterTheTwentiethAreIgnored)
{
    OwnedWindow w;
    std::vector<t_atom> flags = {sym_atom("flags")};
    for (int i = 0; i < 21; i++)
        flags.push_back(sym_atom("grow"));
    window(w, flags);
    EXPECT_EQ(w.wind()->npending, 20);
}

TEST_F(Windows, FlagsChangingTheStyleRecreateTheNativeWindowOnce)
{
    OwnedWindow w;
    window(w, {sym_atom("flags"), sym_atom("grow"), sym_atom("nozoom"), sym_atom("nominimize")});
    window(w, {sym_atom("exec")});
    EXPECT_EQ(w.count("recreate_invis"), 1);
    EXPECT_EQ(w.count("recreate_vis"), 1);
    EXPECT_FALSE(w.wind()->window->getHasZoomButton());
    EXPECT_EQ(w.wind()->npending, 0);
}

//==============================================================================
// Holding and closing

TEST_F(Windows, AHeldWindowOnlyHidesUntilReleased)
{
    OwnedWindow w;
    object_method(w.windobj(), gensym("vis"));
    object_method(w.windobj(), gensym("retain"));
    object_method(w.windobj(), gensym("retain"));
    EXPECT_EQ(jwind_close(w.wind()), 0);
    EXPECT_FALSE(w.wind()->window->isVisible());
    EXPECT_EQ(w.count("close"), 0);
    object_method(w.windobj(), gensym("release"));
    object_method(w.windobj(), gensym("release"));
    EXPECT_EQ(jwind_close(w.wind()), 0);
    EXPECT_EQ(w.count("close"), 1);
    EXPECT_EQ(w.owner->wind, nullptr);
}

TEST_F(Windows, ADirtyDocumentAsksWithItsTitle)
{
    OwnedWindow w;
    w.owner->dirty = 1;
    w.owner->title = gensym("T");
    g_close_answers = {3};
    EXPECT_EQ(jwind_close(w.wind()), -1);
    EXPECT_EQ(w.heard.front(), "okclose Save changes to \"T\" before closing?");
    EXPECT_EQ(g_questions, std::vector<std::string>{"Save changes to \"T\" before closing?"});
    EXPECT_NE(w.owner->wind, nullptr);  // still open
}

TEST_F(Windows, ADirtyDocumentNamedInLatin1AsksWithItsReadableName)
{
    OwnedWindow w;
    w.owner->dirty = 1;
    w.owner->title = gensym("caf\xe9.kropat");  // a name another program wrote in Latin-1
    g_close_answers = {3};
    EXPECT_EQ(jwind_close(w.wind()), -1);
    EXPECT_EQ(g_questions, std::vector<std::string>{"Save changes to \"caf\u00e9.kropat\" before closing?"});
}

TEST_F(Windows, TheOwnersOkcloseAnswerDecides)
{
    OwnedWindow w;
    w.owner->dirty = 1;
    w.owner->okclose = 4;
    EXPECT_EQ(jwind_close(w.wind()), -1);
    EXPECT_TRUE(g_questions.empty());
    w.owner->okclose = 3;  // close without asking, still dirty
    EXPECT_EQ(jwind_close(w.wind()), 0);
    EXPECT_TRUE(g_questions.empty());
    EXPECT_EQ(w.owner->dirty, 1);
    EXPECT_EQ(w.count("close"), 1);
}

TEST_F(Windows, DontSaveCleansAndCloses)
{
    OwnedWindow w;
    w.owner->dirty = 1;
    g_close_answers = {2};
    EXPECT_EQ(jwind_close(w.wind()), 0);
    EXPECT_EQ(w.owner->dirty, 0);
    EXPECT_EQ(w.count("close"), 1);
}

std::string g_proposed;  // the save dialog's proposed name

int save_dialog(const filedialog_request *r, filedialog_answer *a)
{
    g_proposed = r->name;
    std::snprintf(a->path, sizeof a->path, "/tmp/%s", r->name);
    a->selected = 0;
    return 0;
}

TEST_F(Windows, SaveWithoutAnyNameProposesUntitledWithTheDefaultExtension)
{
    OwnedWindow w;
    w.owner->dirty = 1;
    const filedialog_backend backend = {save_dialog};
    filedialog_install(&backend);
    g_close_answers = {1};
    EXPECT_EQ(jwind_close(w.wind()), 0);
    filedialog_install(nullptr);
    EXPECT_EQ(g_proposed, "Untitled.kropat");
    EXPECT_EQ(w.proposed, "Untitled.kropat");
    EXPECT_EQ(w.count("close"), 1);
}

TEST_F(Windows, AFailedSaveKeepsTheWindowOpen)
{
    OwnedWindow w;
    w.owner->dirty = 1;
    w.owner->savetoresult = -1;
    const filedialog_backend backend = {save_dialog};
    filedialog_install(&backend);
    g_close_answers = {1};
    EXPECT_EQ(jwind_close(w.wind()), -1);
    filedialog_install(nullptr);
    EXPECT_EQ(w.count("close"), 0);
}

//==============================================================================
// Toolkit windows

TEST_F(Windows, UnplacedWindowsTakeTheLeastUsedCascadePlace)
{
    KroTopLevelWindow::resetCascade();
    std::vector<std::unique_ptr<OwnedWindow>> ws;
    std::vector<int> slots;
    for (int i = 0; i < 7; i++) {
        ws.push_back(std::make_unique<OwnedWindow>());
        slots.push_back(ws.back()->wind()->window->getCascadeSlot());
    }
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(ws[1]->wind()->window->getPosition(), juce::Point<int>(50, 50));
    ws[2].reset();  // gives place 2 back
    ws.push_back(std::make_unique<OwnedWindow>());
    EXPECT_EQ(ws.back()->wind()->window->getCascadeSlot(), 2);
    ws.clear();
    KroTopLevelWindow::resetCascade();
}

TEST_F(Windows, APlacedWindowHoldsNoCascadePlace)
{
    OwnedWindow w(100, 100, 440, 240);
    EXPECT_EQ(w.wind()->window->getContentRect(), juce::Rectangle<int>(100, 100, 440, 240));
    EXPECT_EQ(w.wind()->window->getCascadeSlot(), 127);
}

TEST_F(Windows, ZoomButtonOffRecreatesAroundTheOwnerAndKeepsTheBounds)
{
    OwnedWindow w(120, 130, 300, 200);
    object_method(w.windobj(), gensym("vis"));
    object_attr_setchar(w.windobj(), gensym("haszoom"), 0);
    const std::vector<std::string> expected = {"recreate_invis", "recreate_vis"};
    EXPECT_EQ(w.heard, expected);
    EXPECT_EQ(w.wind()->window->getContentRect(), juce::Rectangle<int>(120, 130, 300, 200));
    EXPECT_TRUE(w.wind()->window->isVisible());
    EXPECT_EQ(object_attr_getchar(w.windobj(), gensym("haszoom")), 0);
}

TEST_F(Windows, ATitleStripOffTheDisplayMovesBackOntoIt)
{
    // The rects are the content's, on the test server's 1280 x 1024 display;
    // the window's frame (its title strip and menu bar) lies above by the
    // bar's height. Where the window lands: its top-left, the top less
    // half_bars halves of the bar's height.
    const struct {
        juce::Rectangle<int> from;
        int to_x, to_y, half_bars;
    } cases[] = {
        {{100, -300, 400, 300}, 100, 20, 0},   // above: the strip's top meets the display's top
        {{100, 1100, 400, 300}, 100, 874, 1},  // below: half a window above the bottom
        {{100, 100, 400, 300}, 100, 100, 2},   // on the display: stays
        // Wider or taller than the display: the left and top edges stay on it.
        {{100, 100, 1400, 300}, 0, 100, 2},     // drawn in from the right, not past the left edge
        {{1000, 100, 1400, 300}, 0, 100, 2},    // right of the display too
        {{-500, 100, 2000, 300}, 0, 100, 2},    // left of the display
        {{100, 1100, 400, 2400}, 100, 20, 0},   // below: lifted, not past the top
    };
    for (const auto &c : cases) {
        OwnedWindow w(c.from.getX(), c.from.getY(), c.from.getWidth(), c.from.getHeight());
        const int bar = w.wind()->window->menuBarHeight();
        object_method(w.windobj(), gensym("moveifoffdisplay"));
        EXPECT_EQ(w.wind()->window->getPosition(), juce::Point<int>(c.to_x, c.to_y - c.half_bars * bar / 2))
            << c.from.toString();
    }
}

TEST_F(Windows, APlainBorderedWindowNeverRecreatesForFullScreen)
{
    OwnedWindow w(100, 100, 300, 200);
    KroTopLevelWindow &win = *w.wind()->window;
    win.setPlainBorder(true);
    const int made = win.getRecreationCount();
    win.setFullScreen(true);
    win.setFullScreen(false);
    EXPECT_EQ(win.getRecreationCount(), made);
    EXPECT_EQ(object_attr_getchar(w.windobj(), gensym("hastitlebar")), 0);
}

TEST_F(Windows, WindowObjectsAreFoundAmongTheToolkitsWindows)
{
    OwnedWindow a(100, 100, 200, 200), b(400, 100, 200, 200);
    EXPECT_GE(jwind_getcount(), 2);
    int found = 0;
    for (kro_int i = 0; i < jwind_getcount(); i++)
        if (t_object *w = jwind_getat(i))
            found += (w == a.windobj() || w == b.windobj());
    EXPECT_EQ(found, 2);
    object_method(a.windobj(), gensym("vis"));
    object_method(b.windobj(), gensym("vis"));
    EXPECT_EQ(jwind_getprev(a.wind()), b.windobj());  // b came to the front last
    EXPECT_EQ(jwind_getnext(b.wind()), a.windobj());
}

// While the active window is locked (the inspector's edits), a window brought
// forward comes to the front and the active window stays active.
TEST_F(Windows, WhileTheActiveWindowIsLockedBringingAWindowForwardKeepsTheActiveOne)
{
    OwnedWindow a(100, 100, 200, 200), b(400, 100, 200, 200);
    for (OwnedWindow *w : {&a, &b}) {
        w->owner->content->setWantsKeyboardFocus(true);  // as a canvas does: the window takes the focus
        object_method(w->windobj(), gensym("vis"));
    }
    object_method(a.windobj(), gensym("bringtofront"));
    EXPECT_TRUE(kro_test::pump_for("a active", [&] { return jwind_getactive() == a.windobj(); }));
    ASSERT_EQ(jwind_getactive(), a.windobj());
    jwind_setlockactivewindow(1);
    EXPECT_EQ(jwind_getlockactivewindow(), 1);
    object_method(b.windobj(), gensym("bringtofront"));
    EXPECT_TRUE(kro_test::pump_for("b in front", [&] { return jwind_getprev(a.wind()) == b.windobj(); }));
    pump(200);  // a has time to lose its activation, which it must not
    EXPECT_EQ(jwind_getprev(a.wind()), b.windobj()) << "b came to the front";
    EXPECT_EQ(jwind_getactive(), a.windobj()) << "a stayed active";
    jwind_setlockactivewindow(0);
    EXPECT_EQ(jwind_getlockactivewindow(), 0);
    object_method(b.windobj(), gensym("bringtofront"));
    EXPECT_TRUE(kro_test::pump_for("b active", [&] { return jwind_getactive() == b.windobj(); }));
    EXPECT_EQ(jwind_getactive(), b.windobj());
}

// A press of the left mouse button in the window, as its native window hands it over.
void press(juce::Component &window)
{
    juce::ComponentPeer *peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    const juce::Point<float> at(20.0f, 40.0f);
    const juce::int64 now = juce::Time::currentTimeMillis();
    for (const juce::ModifierKeys &buttons : {juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys()})
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
}

// The window system tells of a change of the active window later than the
// show that caused it; the change is the work of whoever moved the focus. A
// window a document's work shows becomes active as that work (an "active"
// object of the document hears of it as of its load bangs), and so does one
// that work of no origin shows after it; one a user's event shows, or any
// once the user pressed a mouse button in a window, as nobody's.
TEST_F(Windows, AnActivationIsTheWorkOfWhoeverMovedTheFocus)
{
    kro_test::TempDir folder;
    int16_t path = 0;
    char leaf[KRO_PATH_MAX] = "";
    ASSERT_EQ(path_frompathname(folder.path.c_str(), &path, leaf), 0);
    using Run = std::function<void(const std::function<void()> &)>;
    const Run as_document = [path](const std::function<void()> &fn) {
        const int8_t nested = lowload_preload(path);
        fn();
        lowload_postload(nested);
    };
    const Run as_user = [](const std::function<void()> &fn) {
        workorigin_userevent event;
        fn();
    };
    const Run as_nobody = [](const std::function<void()> &fn) { fn(); };
    OwnedWindow a(100, 100, 200, 200), b(400, 100, 200, 200);
    for (OwnedWindow *w : {&a, &b})
        w->owner->content->setWantsKeyboardFocus(true);  // as a canvas does: the window takes the focus
    const auto show = [](OwnedWindow &w) { object_method(w.windobj(), gensym("vis")); };
    const auto restyle = [](OwnedWindow &w) {  // its native window is made again
        const bool plain = w.wind()->window->isPlainBorder();
        window(w, {sym_atom("flags"), sym_atom(plain ? "title" : "notitle")});
        window(w, {sym_atom("exec")});
    };
    const struct {
        const char *what;
        Run run;  // whose work shows the window
        std::function<void(OwnedWindow &)> act;
        OwnedWindow *shown;
        bool press;         // a mouse press in the other window first
        const char *heard;  // the window's activation
    } steps[] = {
        {"a document's load shows a", as_document, show, &a, false, "1 document"},
        {"then work of no origin shows b", as_nobody, show, &b, false, "1 document"},
        {"a user's event shows a", as_user, show, &a, false, "1 none"},
        {"a document's load shows b", as_document, show, &b, false, "1 document"},
        {"a press in b, then work of no origin shows a", as_nobody, show, &a, true, "1 none"},
        {"a document's load makes a's window again", as_document, restyle, &a, false, "1 document"},
    };
    for (const auto &step : steps) {
        OwnedWindow &other = step.shown == &a ? b : a;
        if (step.press)
            press(*other.wind()->window);
        step.shown->activations.clear();
        step.run([&] { step.act(*step.shown); });
        EXPECT_TRUE(kro_test::pump_for(std::string("an activation: ") + step.what, [&] {
            return std::any_of(step.shown->activations.begin(), step.shown->activations.end(),
                               [](const std::string &heard) { return heard[0] == '1'; });
        }));
        auto active = std::find_if(step.shown->activations.rbegin(), step.shown->activations.rend(),
                                   [](const std::string &heard) { return heard[0] == '1'; });
        ASSERT_NE(active, step.shown->activations.rend()) << step.what;
        EXPECT_EQ(*active, step.heard) << step.what;
    }
}

// The user's press of a window's close button (the window system's, handed
// over by the toolkit) is the user's, whether it hides the window or closes
// it: the window the window system then makes active is no document's work,
// though a document's load showed the closed one.
TEST_F(Windows, AfterTheUserClosesADocumentsWindowTheNextActivationIsNobodys)
{
    kro_test::TempDir folder;
    int16_t path = 0;
    char leaf[KRO_PATH_MAX] = "";
    ASSERT_EQ(path_frompathname(folder.path.c_str(), &path, leaf), 0);
    for (const bool held : {true, false}) {
        OwnedWindow a(100, 100, 200, 200), b(400, 100, 200, 200);
        for (OwnedWindow *w : {&a, &b})
            w->owner->content->setWantsKeyboardFocus(true);
        {
            workorigin_userevent event;
            object_method(b.windobj(), gensym("vis"));
        }
        pump(200);
        const int8_t nested = lowload_preload(path);
        object_method(a.windobj(), gensym("vis"));
        lowload_postload(nested);
        pump(200);
        if (held)
            object_method(a.windobj(), gensym("retain"));
        b.activations.clear();
        a.wind()->window->closeButtonPressed();
        EXPECT_TRUE(kro_test::pump_for(held ? "a hidden" : "a closed",
                                       [&] { return held ? !a.wind()->window->isVisible() : a.count("close") == 1; }));
        EXPECT_EQ(a.count("close"), held ? 0 : 1) << held;
        b.wind()->window->toFront(true);  // as the window system activates the window left
        EXPECT_TRUE(kro_test::pump_for("b's activation", [&] {
            return std::any_of(b.activations.begin(), b.activations.end(),
                               [](const std::string &heard) { return heard[0] == '1'; });
        }));
        auto active = std::find_if(b.activations.rbegin(), b.activations.rend(),
                                   [](const std::string &heard) { return heard[0] == '1'; });
        ASSERT_NE(active, b.activations.rend()) << held;
        EXPECT_EQ(*active, "1 none") << held;
        if (held)
            object_method(a.windobj(), gensym("release"));
    }
}

// "allwindowsactive": while on, a click brings no window to the front; the
// active-window lock is not touched.
TEST_F(Windows, AllWindowsActiveKeepsClickedWindowsWhereTheyStand)
{
    settings_windowhooks table = {};
    table.setactivelock = jwind_setactivelock;
    settings_windowhooks_install(&table);
    OwnedWindow a;
    object_method(a.windobj(), gensym("vis"));
    ASSERT_TRUE(a.wind()->window->isBroughtToFrontOnMouseClick());
    preferences_setlong(gensym("allwindowsactive"), 1);
    EXPECT_FALSE(a.wind()->window->isBroughtToFrontOnMouseClick());
    EXPECT_EQ(jwind_getlockactivewindow(), 0);
    object_method(a.windobj(), gensym("invis"));
    object_method(a.windobj(), gensym("vis"));  // shown again: still not
    EXPECT_FALSE(a.wind()->window->isBroughtToFrontOnMouseClick());
    preferences_setlong(gensym("allwindowsactive"), 0);
    EXPECT_TRUE(a.wind()->window->isBroughtToFrontOnMouseClick());
    settings_windowhooks_install(nullptr);
}

TEST_F(Windows, WindowsWithoutNamesAreUntitledWithRisingNumbers)
{
    t_symbol *first = jwind_nextuntitled();
    t_symbol *second = jwind_nextuntitled();
    EXPECT_EQ(std::strncmp(first->s_name, "Untitled", 8), 0);
    EXPECT_EQ(std::atoi(second->s_name + 8), std::atoi(first->s_name + 8) + 1);
}

//==============================================================================
// Displays, the pointer, the screen

// The right mouse button held in a window, or in a component inside it, is
// the key map's control key until it is released.
TEST_F(Windows, TheRightButtonInAWindowIsTheKeyMapsControlKey)
{
    OwnedWindow w;
    object_method(w.windobj(), gensym("vis"));
    KroTopLevelWindow *window = w.wind()->window;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(kro_test::pump_for("the window's peer", [&] { return window->getPeer() != nullptr; }));
    juce::ComponentPeer *peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    auto control_held = [] { return (keymap_word(KEYCODE_CONTROL / 32) >> (KEYCODE_CONTROL % 32)) & 1u; };
    // As the X event handler does: the modifiers first, then the event.
    auto press = [&](juce::ModifierKeys mods) {
        juce::ModifierKeys::currentModifiers = mods;
        const juce::Point<float> inside(float(window->getWidth() / 2), float(window->getHeight() / 2));
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inside, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    };
    press(juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(control_held(), 1u);
    press(juce::ModifierKeys());
    EXPECT_EQ(control_held(), 0u);
}

TEST(Displays, TheVirtualServerHasOneDisplayWhoseWorkAreaIsTheScreen)
{
    EXPECT_EQ(jmonitor_getnumdisplays(), 1);
    t_rect r, work, all;
    jmonitor_getdisplayrect(0, 0, &r);
    jmonitor_getdisplayrect(1, 0, &work);
    jmonitor_getdisplayrect_foralldisplays(0, &all);
    for (const t_rect &x : {r, work, all}) {
        EXPECT_EQ(x.x, 0);
        EXPECT_EQ(x.y, 0);
        EXPECT_EQ(x.width, 1280);
        EXPECT_EQ(x.height, 1024);
    }
    t_rect none = {9, 9, 9, 9};
    jmonitor_getdisplayrect(0, 5, &none);
    EXPECT_EQ(none.width, 0);
}

TEST(Displays, APointOnTheSecondDisplayGivesItsRectangle)
{
    jmonitor_setdisplays(std::vector<jmonitor_display>{{{0, 0, 1280, 1024}, {0, 0, 1280, 1000}},
                                                       {{1280, 0, 800, 600}, {1280, 20, 800, 580}}});
    t_rect r, work, all;
    jmonitor_getdisplayrect_forpoint(0, t_pt{1300.7, 10}, &r);
    jmonitor_getdisplayrect_forpoint(1, t_pt{1300.7, 10}, &work);
    jmonitor_getdisplayrect_foralldisplays(0, &all);
    jmonitor_setdisplays(std::nullopt);
    EXPECT_EQ(r.x, 1280);
    EXPECT_EQ(r.width, 800);
    EXPECT_EQ(work.y, 20);
    EXPECT_EQ(work.height, 580);
    EXPECT_EQ(all.width, 2080);
    EXPECT_EQ(all.height, 1024);
}

TEST(Pointer, AMovedPointerReadsBack)
{
    jmouse_setposition_global(300, 200);
    kro_int x = 0, y = 0;
    jmouse_getposition_global(&x, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    movecursor(kro_int((uint32_t(40) << 16) | 50u));
    jmouse_getposition_global(&x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 50);
}

struct RedWindow : juce::Component {
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::red); }
};

TEST(Screen, TheColourUnderAPointIsRead)
{
    RedWindow red;
    red.setBounds(0, 0, 60, 60);
    red.addToDesktop(0);
    red.setVisible(true);
    kro_int r = -1, g = -1, b = -1;
    EXPECT_TRUE(kro_test::pump_for("the red window painted", [&] {
        color_getscreen(20, 20, &r, &g, &b);
        return r == 255 && g == 0 && b == 0;
    }));
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    color_getscreen(-5, 20, &r, &g, &b);  // on no display
    EXPECT_EQ(r, 0);
}

}  // namespace
