// patcherwindow_test.cpp - patcher views in real windows on a private X
// server: the window at the patcher's rect with the frame and canvas inside,
// the toolbar's part of the rect, hiding and closing, the title-bar menu,
// the view under a screen point; then the program itself: a document shown
// in its window (boxes, background, cord), its loadbang on standard output,
// a double-click on a subpatcher box opening a second window, a comment that
// a click does not open for editing, and the badge of a cord saved with a
// watchpoint.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>


#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "editor/document_fixture.h"
#include "editor/patcherframecomponent.h"
#include "editor/patchertoolbarcomponent.h"
#include "kernel/consolequeue.h"
#include "kro/dictionary.h"
#include "kro/json.h"
#include "kro/linklist.h"
#include "shell/jmenu.h"
#include "shell/jmenu_internal.h"
#include "shell/jwind_internal.h"
#include "shell/sysmenu.h"
#include "shell/toplevelwindow.h"
#include "support/tempdir.h"
#include "support/nestedpatchers.h"
#include "support/program.h"
#include "support/pumping.h"
#include "support/xscreen.h"
#include "support/xvfb.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "obex/json_internal.h"

using namespace kro_test;

namespace {

const auto *const g_xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// The top-level window other than the console with its content at (x, y,
// w, h) (its menu bar above), or 0.
Window window_at(Display *d, int x, int y, int w, int h)
{
    for (const ShownWindow &t : shown_windows(d))
        if (t.title != "Kro" && t.x == x && t.width == w && t.y + t.height == y + h && t.y <= y && y - t.y < 40)
            return t.id;
    return 0;
}

class WindowTest : public DocumentTest {
protected:
    KroTopLevelWindow *window_of(t_object *v)
    {
        t_object *wind = nullptr;
        object_method(v, gensym("getholder"), &wind);
        return wind ? reinterpret_cast<t_jwind *>(wind)->window : nullptr;
    }
    // The window mapped on the server at its content rect and painted there:
    // the toolkit has handled the server's answers to the showing.
    void wait_shown(KroTopLevelWindow *w)
    {
        ASSERT_NE(display.d, nullptr);
        ASSERT_TRUE(pump_for("the window showing", [&] { return w->isShowing() && w->getPeer(); }));
        const juce::Rectangle<int> r = w->getContentRect();
        ASSERT_TRUE(pump_for("the window mapped and painted at " + r.toString().toStdString(), [&] {
            return window_at(display.d, r.getX(), r.getY(), r.getWidth(), r.getHeight()) &&
                   painted(display.d, r.getX(), r.getY(), r.getWidth(), r.getHeight());
        }));
    }
    // The nested document loaded and shown: its view and window, painted.
    void show_nested(t_object *&v, KroTopLevelWindow *&w)
    {
        load(kNestedPatchers);
        v = jpatcher_vis(patcher);
        ASSERT_NE(v, nullptr);
        w = window_of(v);
        ASSERT_NE(w, nullptr);
        ASSERT_NO_FATAL_FAILURE(wait_shown(w));
    }
    t_jpatcher *only_child(t_jpatcher *p)
    {
        return reinterpret_cast<t_jpatcher *>(jbox_get_object(jpatcher_get_firstobject(&p->p_ob)));
    }
    static std::vector<double> rect_attr(t_object *v, const char *name)
    {
        double r[4] = {};
        object_attr_getdouble_array(v, gensym(name), 4, r);
        return {r[0], r[1], r[2], r[3]};
    }
    DisplayConnection display;
    // A view of the patcher shown at (100, 100, 300, 200) with a visible
    // toolbar "tb" of one command (the menus' interface reset first; the
    // test resets it again at its end).
    t_object *show_with_toolbar()
    {
        jmenu_reset();
        t_jsonreader *r = jsonreader_new();
        t_atom result;
        atom_setlong(&result, 0);
        jsonreader_parse(r, R"({"interface": {"commands": [{"message": "a", "label": "A"}],
                                              "toolbars": [{"id": "tb", "commands": ["a"]}]}})",
                         &result);
        jsonreader_free(r);
        jmenu_interface_fromdictionary(static_cast<t_object *>(result.a_w.w_obj));
        object_free(result.a_w.w_obj);

        object_attr_setsym(patcher, gensym("toolbarid"), gensym("tb"));
        object_attr_setlong(patcher, gensym("toolbarvisible"), 1);
        t_rect def{100, 100, 300, 200};
        jpatcher_set_defrect(&patcher->p_ob, &def);
        t_object *v = make_view();
        object_method(v, gensym("vis"));
        return v;
    }
};

// The private server has no window manager, so no atom of one exists until
// somebody makes it: a window shown, asked whether it is minimised, moved
// and hidden there must cause no X error at all.
TEST_F(WindowTest, AWindowOnAServerWithoutAWindowManagerCausesNoXError)
{
    const int before = x_errors();
    t_object *v = nullptr;
    KroTopLevelWindow *w = nullptr;
    ASSERT_NO_FATAL_FAILURE(show_nested(v, w));
    EXPECT_FALSE(w->isMinimised());
    const int width = w->getWidth();
    w->setTopLeftPosition(40, 60);
    ASSERT_TRUE(pump_for("the window moved to 40 60 on the server", [&] {
        for (const ShownWindow &t : shown_windows(display.d))
            if (t.x == 40 && t.y == 60 && t.width == width)
                return true;
        return false;
    }));
    w->setVisible(false);
    ASSERT_TRUE(pump_for("the window unmapped on the server", [&] {
        for (const ShownWindow &t : shown_windows(display.d))
            if (t.x == 40 && t.y == 60 && t.width == width)
                return false;
        return true;
    }));
    w->isMinimised();  // a property read: a round trip, after which every earlier error has come in
    EXPECT_EQ(x_errors(), before) << "the last: " << x_last_error();
}

TEST_F(WindowTest, ShownViewIsAWindowAtThePatchersRectShowingTheCanvas)
{
    t_object *v = nullptr;
    KroTopLevelWindow *w = nullptr;
    ASSERT_NO_FATAL_FAILURE(show_nested(v, w));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->getContentRect(), juce::Rectangle<int>(100, 120, 300, 200));
    auto *frame = static_cast<PatcherFrameComponent *>(reinterpret_cast<t_patcherview *>(v)->framecomponent);
    EXPECT_EQ(w->getContentComponent(), frame);
    auto *c = static_cast<PatcherComponent *>(reinterpret_cast<t_patcherview *>(v)->patchercomponent);
    EXPECT_TRUE(c->isShowing());
    EXPECT_EQ(rect_attr(v, "rect"), (std::vector<double>{100, 120, 300, 200}));

    // The native window and the view under a screen point.
    void *native = nullptr;
    object_method(v, gensym("nativewindow"), &native);
    EXPECT_NE(native, nullptr);
    EXPECT_EQ(native, object_method(v, gensym("getsyswind")));
    EXPECT_EQ(patcherview_findpatcherview(250, 250), v);
    EXPECT_EQ(patcherview_findpatcherview(900, 900), nullptr);

    // "hidewindow": the patcher keeps the view's rect, the window goes away.
    const t_rect moved{150, 160, 320, 210};
    patcherview_setrect(reinterpret_cast<t_patcherview *>(v), &moved);
    object_method(v, gensym("hidewindow"));
    EXPECT_FALSE(w->isVisible());
    t_rect def{0, 0, 0, 0};
    jpatcher_get_defrect(&patcher->p_ob, &def);
    EXPECT_EQ(std::vector<double>({def.x, def.y, def.width, def.height}), (std::vector<double>{150, 160, 320, 210}));
}

// The window is made at the patcher's width: the server never sees it at
// another width on its way to the patcher's rect (a window made at a default
// width and then narrowed would lay its menu bar out again).
TEST_F(WindowTest, TheWindowIsMadeAtThePatchersWidth)
{
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    t_object *v = nullptr;
    KroTopLevelWindow *w = nullptr;
    ASSERT_NO_FATAL_FAILURE(show_nested(v, w));
    const auto id = Window(reinterpret_cast<uintptr_t>(w->getPeer()->getNativeHandle()));
    std::vector<int> widths;  // the window's widths as the server gave them, in order
    ASSERT_TRUE(pump_for("the window configured at the patcher's width", [&] {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ConfigureNotify && e.xconfigure.window == id)
                widths.push_back(e.xconfigure.width);
        }
        return !widths.empty() && widths.back() == 300;
    }));
    EXPECT_EQ(widths, std::vector<int>(widths.size(), 300));
}

// The patcher's "openrect" is where its view opens: the view moves there and
// back, and stores its own rect there as one step.
TEST_F(WindowTest, InitialPositionMovesToTheOpenRectAndBack)
{
    load(kNestedPatchers);
    t_object *view = jpatcher_vis(patcher);
    ASSERT_NE(view, nullptr);
    auto *v = reinterpret_cast<t_patcherview *>(view);
    kro_int can = -1, at = -1;
    patcherview_initialposition_info(v, &can, &at);
    EXPECT_EQ(can, 0);  // no "openrect" yet
    EXPECT_EQ(at, 0);

    const t_rect start{30, 140, 300, 200}, open{50, 160, 320, 240};
    patcherview_setrect(v, &start);
    double d[4] = {open.x, open.y, open.width, open.height};
    object_attr_setdouble_array(&patcher->p_ob, gensym("openrect"), 4, d);
    patcherview_initialposition_info(v, &can, &at);
    EXPECT_EQ(can, 1);
    EXPECT_EQ(at, 0);

    auto rect_of = [&] {
        t_rect r{0, 0, 0, 0};
        patcherview_getrect(v, &r);
        return std::vector<double>{r.x, r.y, r.width, r.height};
    };
    patcherview_initialposition(v);
    EXPECT_EQ(rect_of(), (std::vector<double>{50, 160, 320, 240}));
    patcherview_initialposition_info(v, &can, &at);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(can, 1);  // where it stood before differs
    patcherview_initialposition(v);
    EXPECT_EQ(rect_of(), (std::vector<double>{30, 140, 300, 200}));

    patcherview_defineinitialposition(v);
    double stored[4] = {};
    object_attr_getdouble_array(&patcher->p_ob, gensym("openrect"), 4, stored);
    EXPECT_EQ(std::vector<double>(stored, stored + 4), (std::vector<double>{30, 140, 300, 200}));
}

TEST_F(WindowTest, NewViewStandsBesideTheFirst)
{
    load(kNestedPatchers);
    t_object *view = jpatcher_vis(patcher);
    ASSERT_NE(view, nullptr);
    auto *first = reinterpret_cast<t_patcherview *>(view);
    patcherview_newview(first);
    ASSERT_EQ(linklist_getsize(patcher->views), 2);
    t_patcherview *other = nullptr;
    for (kro_int i = 0; i < 2; i++) {
        auto *w = static_cast<t_patcherview *>(linklist_getindex(patcher->views, i));
        if (w != first)
            other = w;
    }
    ASSERT_NE(other, nullptr);
    t_rect r{0, 0, 0, 0};
    patcherview_getrect(other, &r);
    EXPECT_EQ(r.y, 120);
    EXPECT_EQ(r.width, 300);
    EXPECT_EQ(r.height, 200);
    EXPECT_GE(std::abs(r.x - 100), 300 + 10 - 1e-9);  // beside, not over it
}

TEST_F(WindowTest, ToolbarIsPartOfTheWindowNotOfTheRect)
{
    t_object *v = show_with_toolbar();
    KroTopLevelWindow *w = window_of(v);
    ASSERT_NE(w, nullptr);
    const auto rect = rect_attr(v, "rect");
    EXPECT_TRUE(pump_for("the toolbar in the window",
                         [&] { return w->getContentRect().getHeight() == int(rect_attr(v, "rect")[3]) + 26; }));
    EXPECT_EQ(w->getContentRect().getHeight(), int(rect[3]) + 26)
        << "the window holds the canvas and the 26-pixel toolbar";
    EXPECT_EQ(rect_attr(v, "windowrect")[3], rect[3] + 26);
    object_attr_setlong(v, gensym("toolbarvisible"), 0);
    EXPECT_EQ(rect_attr(v, "rect"), rect);
    EXPECT_EQ(w->getContentRect().getHeight(), int(rect[3]));
    jmenu_reset();
}

// A full-screen window shows no toolbar: its height goes to the canvas, and
// comes back when the window leaves full screen.
TEST_F(WindowTest, FullScreenWindowShowsNoToolbar)
{
    t_object *v = show_with_toolbar();
    ASSERT_NE(window_of(v), nullptr);
    auto *frame = static_cast<PatcherFrameComponent *>(reinterpret_cast<t_patcherview *>(v)->framecomponent);
    EXPECT_TRUE(
        pump_for("the toolbar shown", [&] { return frame->getToolbar() && frame->getToolbar()->getHeight() == 26; }));
    ASSERT_NE(frame->getToolbar(), nullptr);
    auto layout = [&] {
        return std::array<int, 3>{frame->getToolbar()->getHeight(), frame->getCanvas()->getHeight(), frame->getHeight()};
    };
    EXPECT_EQ(layout()[0], 26);
    EXPECT_EQ(layout()[1], layout()[2] - 26);

    object_method(v, gensym("fullscreen"), v, kro_word(1));
    EXPECT_TRUE(pump_for("the window full screen without its toolbar", [&] {
        return frame->getPeer() && frame->getPeer()->isFullScreen() && layout()[0] == 0 && layout()[1] == layout()[2];
    }));
    ASSERT_TRUE(frame->getPeer() && frame->getPeer()->isFullScreen());
    EXPECT_EQ(layout()[0], 0);
    EXPECT_EQ(layout()[1], layout()[2]) << "the canvas takes the toolbar's place";
    EXPECT_EQ(frame->getCurrentToolbarHeight(), 0);

    object_method(v, gensym("fullscreen"), v, kro_word(0));
    EXPECT_TRUE(pump_for("the toolbar back", [&] { return layout()[0] == 26 && layout()[1] == layout()[2] - 26; }));
    EXPECT_EQ(layout()[0], 26);
    EXPECT_EQ(layout()[1], layout()[2] - 26);
    jmenu_reset();
}

// "window exec" rebuilds a visible window's native window: the patcher hears
// no "closebang" for it, while hiding the view afterwards still sends one.
TEST_F(WindowTest, WindowExecRebuildsTheWindowWithoutClosebang)
{
    load(R"({"patcher":{"fileversion":1,"rect":[100,120,300,200],"boxes":[
      {"box":{"id":"obj-1","kroclass":"newobj","text":"closebang","numinlets":1,"numoutlets":1,
              "patching_rect":[20,20,60,22]}},
      {"box":{"id":"obj-2","kroclass":"newobj","text":"print closed","numinlets":1,"numoutlets":0,
              "patching_rect":[20,80,80,22]}}],
      "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}}]}})");
    t_object *v = jpatcher_vis(patcher);
    KroTopLevelWindow *w = window_of(v);
    ASSERT_NE(w, nullptr);
    ASSERT_NO_FATAL_FAILURE(wait_shown(w));
    consolequeue_takelines();
    auto closebangs = [] {
        int n = 0;
        for (const t_console_line &line : consolequeue_takelines())
            n += line.text == "bang";  // [print closed] bangs
        return n;
    };

    const int before = w->getRecreationCount();
    auto window = [&](std::vector<const char *> words) {
        std::vector<t_atom> atoms(words.size());
        for (size_t i = 0; i < words.size(); i++)
            atom_setsym(&atoms[i], gensym(words[i]));
        object_method(v, gensym("window"), v, kro_word(atoms.size()), atoms.data());
    };
    window({"flags", "nozoom"});
    window({"exec"});
    EXPECT_TRUE(
        pump_for("the native window rebuilt", [&] { return w->getRecreationCount() == before + 1 && w->isVisible(); }));
    EXPECT_EQ(w->getRecreationCount(), before + 1) << "the native window was rebuilt";
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->getHasZoomButton());
    EXPECT_EQ(closebangs(), 0);

    object_method(v, gensym("invis"));
    EXPECT_EQ(closebangs(), 1);
}

TEST_F(WindowTest, ClosingASubpatcherWindowHidesItAndTheLastTopLevelWindowFreesThePatcher)
{
    load(kNestedPatchers);
    t_jpatcher *sub = only_child(patcher);
    t_object *v = jpatcher_vis(sub);
    KroTopLevelWindow *w = window_of(v);
    ASSERT_NE(w, nullptr);
    ASSERT_NO_FATAL_FAILURE(wait_shown(w));
    jwind_close(reinterpret_cast<t_jwind *>(w->getJWind()));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(jpatcher_get_firstview(&sub->p_ob), v) << "hidden, not closed";

    t_object *top = jpatcher_vis(patcher);
    KroTopLevelWindow *tw = window_of(top);
    ASSERT_NE(tw, nullptr);
    jwind_close(tw->getJWind());
    patcher = nullptr;  // freed with its last view (and the subpatcher's view with it)
}

TEST_F(WindowTest, TitleBarMenuListsThePatchersTopLevelFirst)
{
    load(kNestedPatchers);
    t_jpatcher *inner = only_child(only_child(patcher));
    t_object *v = jpatcher_vis(inner);
    std::vector<std::string> items;
    sysmenu_set_chooser([&items](t_sysmenu *menu, kro_int, kro_int, kro_int) {
        for (int16_t i = 1; i <= int16_t(sysmenu_itemcount(menu)); i++) {
            char text[SYSMENU_TEXTMAX];
            sysmenu_gettext(menu, i, text);
            items.push_back(text);
        }
        return t_sysmenuchoice{menu, 1};
    });
    patcherview_atbclick(reinterpret_cast<t_patcherview *>(v), 10, 5);
    sysmenu_set_chooser(nullptr);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1], "outer");
    EXPECT_EQ(items[2], "inner");
    t_object *topview = jpatcher_get_firstview(&patcher->p_ob);
    ASSERT_NE(topview, nullptr) << "the first item shows the top-level patcher";
    EXPECT_EQ(object_attr_getlong(topview, gensym("visible")), 1);

    // A top-level patcher's window has no such menu.
    items.clear();
    sysmenu_set_chooser([&items](t_sysmenu *menu, kro_int, kro_int, kro_int) {
        items.push_back("asked");
        return t_sysmenuchoice{menu, 0};
    });
    patcherview_atbclick(reinterpret_cast<t_patcherview *>(topview), 10, 5);
    sysmenu_set_chooser(nullptr);
    EXPECT_TRUE(items.empty());
}

//==============================================================================
// The program.

// The fixture document: a loadbang printing through a cord, a subpatcher box,
// and a background of its own.
const char *const kProgramDocument = R"({"patcher":{"fileversion":1,"rect":[100,120,300,200],
  "bgcolor":[0.75,0.85,0.55,1.0],
  "boxes":[
    {"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","numinlets":1,"numoutlets":1,
            "patching_rect":[20,20,80,22]}},
    {"box":{"id":"obj-2","kroclass":"newobj","text":"print","numinlets":1,"numoutlets":0,
            "patching_rect":[20,120,80,22]}},
    {"box":{"id":"obj-3","kroclass":"newobj","text":"p sub","numinlets":0,"numoutlets":0,
            "patching_rect":[180,20,70,22],
            "patcher":{"fileversion":1,"rect":[500,400,220,160],"boxes":[],"lines":[]}}}],
  "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}}]}})";

TEST(ProgramWindow, DocumentShowsInItsWindowAndASubpatcherOpensOnDoubleClick)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, kProgramDocument);
    run.start();

    // A window at the patcher's rect within 2 s of the document's load (its
    // loadbang's "bang" on standard output); start-up itself is not timed, a
    // sanitized build on a busy machine takes long.
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> loaded, shown;
    const auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while ((!loaded || !shown) && Clock::now() < end) {
        if (!loaded && run.output().find("bang\n") != std::string::npos)
            loaded = Clock::now();
        if (!shown && wait_for_window(d, 100, 120, 300, 200, 0))
            shown = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(loaded) << "no loadbang \"bang\" on standard output: " << run.output();
    ASSERT_TRUE(shown) << "no window at 100 120 300 200";
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(*shown - *loaded).count(), 2000);

    const int bg[3] = {191, 217, 140};  // 0.75 0.85 0.55
    // The canvas and the cord drawn, the last of its painting.
    EXPECT_TRUE(wait_for("the canvas and the cord drawn", [&] {
        int cord = 0;
        for (int x = 18; x < 40; x++)
            cord += near_colour(pixel_at(d, 100 + x, 120 + 80), bg[0], bg[1], bg[2]) ? 0 : 1;
        return near_colour(pixel_at(d, 100 + 150, 120 + 80), bg[0], bg[1], bg[2]) && cord > 0;
    }));
    EXPECT_TRUE(near_colour(pixel_at(d, 100 + 150, 120 + 80), bg[0], bg[1], bg[2]))
        << std::hex << pixel_at(d, 100 + 150, 120 + 80) << ": empty canvas is the background";
    // Inside each box (its frame inset by 3) something is drawn over the background.
    for (auto [x, y, w, h] : {std::array{20, 20, 80, 22}, std::array{20, 120, 80, 22}, std::array{180, 20, 70, 22}}) {
        int drawn = 0;
        for (int py = y + 3; py < y + h - 3; py++)
            for (int px = x + 3; px < x + w - 3; px++)
                drawn += near_colour(pixel_at(d, 100 + px, 120 + py), bg[0], bg[1], bg[2]) ? 0 : 1;
        EXPECT_GT(drawn, 10) << "box at " << x << " " << y;
    }
    // The cord runs down from the loadbang's outlet (x about 20..30) between y 42 and 120.
    int cord = 0;
    for (int x = 18; x < 40; x++)
        cord += near_colour(pixel_at(d, 100 + x, 120 + 80), bg[0], bg[1], bg[2]) ? 0 : 1;
    EXPECT_GT(cord, 0) << "the cord is drawn";

    // A double-click on [p sub] opens its window at its rect. A busy server
    // may space the two clicks wider than a double-click: the user's second
    // try is harmless (it brings an open window to the front).
    XTestFakeMotionEvent(d, -1, 100 + 215, 120 + 31, 0);
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; attempt++) {
        for (int i = 0; i < 2; i++) {
            XTestFakeButtonEvent(d, 1, True, 0);
            XTestFakeButtonEvent(d, 1, False, 0);
            XFlush(d);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the gap of a double-click
        }
        opened = static_cast<bool>(wait_for_window(d, 500, 400, 220, 160, kRetryMs));
    }
    EXPECT_TRUE(opened) << "no subpatcher window after three double-clicks";
}

// Keys typed into the window reach [key] and [keyup] once per press and
// release; 'q' (113) quits through "kro".
const char *const kKeysDocument = R"({"patcher":{"fileversion":1,"rect":[100,120,300,200],
  "boxes":[
    {"box":{"id":"obj-1","kroclass":"newobj","text":"key","numinlets":0,"numoutlets":4,"patching_rect":[20,20,50,22]}},
    {"box":{"id":"obj-2","kroclass":"newobj","text":"print","numinlets":1,"numoutlets":0,"patching_rect":[20,60,50,22]}},
    {"box":{"id":"obj-3","kroclass":"newobj","text":"keyup","numinlets":0,"numoutlets":4,"patching_rect":[100,20,50,22]}},
    {"box":{"id":"obj-4","kroclass":"newobj","text":"+ 1000","numinlets":2,"numoutlets":1,"patching_rect":[100,60,50,22]}},
    {"box":{"id":"obj-5","kroclass":"newobj","text":"print","numinlets":1,"numoutlets":0,"patching_rect":[100,100,50,22]}},
    {"box":{"id":"obj-6","kroclass":"newobj","text":"sel 113","numinlets":2,"numoutlets":2,"patching_rect":[180,60,60,22]}},
    {"box":{"id":"obj-7","kroclass":"newobj","text":"if 1 then send kro quit","numinlets":1,"numoutlets":0,"patching_rect":[180,100,110,22]}}],
  "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}},
    {"patchline":{"source":["obj-3",0],"destination":["obj-4",0]}},
    {"patchline":{"source":["obj-4",0],"destination":["obj-5",0]}},
    {"patchline":{"source":["obj-1",0],"destination":["obj-6",0]}},
    {"patchline":{"source":["obj-6",0],"destination":["obj-7",0]}}]}})";

TEST(ProgramWindow, KeysReachTheKeyObjectsOncePerPressAndRelease)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, kKeysDocument);
    run.start();
    ASSERT_TRUE(wait_for_window(d, 100, 120, 300, 200)) << "no window: " << run.output();
    ASSERT_TRUE(wait_for("the window painted", [&] { return painted(d, 100, 120, 300, 200); }));
    // A click on empty canvas gives the canvas the keyboard; keys pressed
    // once the server gives the window the keyboard come after the click.
    const Window win = window_at(d, 100, 120, 300, 200);
    XTestFakeMotionEvent(d, -1, 100 + 250, 120 + 170, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    ASSERT_TRUE(wait_for("the window given the keyboard", [&] { return has_focus(d, win); }));
    auto key = [d](KeySym sym, bool down) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down ? True : False, 0);
        XFlush(d);
    };
    // Held for a second with the server's auto-repeat on: the repeats reach
    // the program as presses without releases, and one release at the end.
    XKeyboardControl control;
    control.auto_repeat_mode = AutoRepeatModeOn;
    XChangeKeyboardControl(d, KBAutoRepeatMode, &control);
    key(XK_a, true);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // held as a hand holds it
    key(XK_a, false);
    EXPECT_TRUE(wait_for("the release at [keyup]", [&] { return run.output().find("1097\n") != std::string::npos; }))
        << run.output();
    key(XK_q, true);
    key(XK_q, false);
    // A sanitized build on a busy machine can take many seconds to quit; a
    // key the busy server lost is pressed again.
    int status = run.wait_exit(kRetryMs);
    if (status == -1) {
        key(XK_q, true);
        key(XK_q, false);
        status = run.wait_exit(kWaitMs);
    }
    EXPECT_EQ(status, 0) << run.output();
    std::vector<std::string> lines;
    std::istringstream in(run.output());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "97"), 1) << run.output();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "1097"), 1) << run.output();
}

// A comment in the locked window: a click on it starts no edit, so keys typed
// afterwards reach [key] (120 for "x") and "q" quits, and the comment shows
// what it showed before.
const char *const kCommentDocument = R"({"patcher":{"fileversion":1,"rect":[100,120,300,200],
  "boxes":[
    {"box":{"id":"obj-1","kroclass":"comment","text":"a comment","patching_rect":[20,20,120,20]}},
    {"box":{"id":"obj-2","kroclass":"newobj","text":"key","numinlets":0,"numoutlets":4,"patching_rect":[20,80,50,22]}},
    {"box":{"id":"obj-3","kroclass":"newobj","text":"print","numinlets":1,"numoutlets":0,"patching_rect":[20,120,50,22]}},
    {"box":{"id":"obj-4","kroclass":"newobj","text":"sel 113","numinlets":2,"numoutlets":2,"patching_rect":[100,120,60,22]}},
    {"box":{"id":"obj-5","kroclass":"newobj","text":"if 1 then send kro quit","numinlets":1,"numoutlets":0,"patching_rect":[100,160,110,22]}}],
  "lines":[{"patchline":{"source":["obj-2",0],"destination":["obj-3",0]}},
    {"patchline":{"source":["obj-2",0],"destination":["obj-4",0]}},
    {"patchline":{"source":["obj-4",0],"destination":["obj-5",0]}}]}})";

TEST(ProgramWindow, AClickOnACommentInTheLockedWindowStartsNoEdit)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, kCommentDocument);
    run.start();
    ASSERT_TRUE(wait_for_window(d, 100, 120, 300, 200)) << "no window: " << run.output();
    ASSERT_TRUE(wait_for("the comment drawn", [&] {
        return painted(d, 100, 120, 300, 200) && dark_on_screen(d, 100 + 18, 120 + 18, 124, 24) > 10;
    }));
    auto comment = [d] {
        std::vector<unsigned long> out;
        for (int y = 120 + 18; y < 120 + 42; y++)
            for (int x = 100 + 18; x < 100 + 142; x++)
                out.push_back(pixel_at(d, x, y));
        return out;
    };
    const std::vector<unsigned long> before = comment();
    XTestFakeMotionEvent(d, -1, 100 + 40, 120 + 30, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    auto key = [d](KeySym sym) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), True, 0);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), False, 0);
        XFlush(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    key(XK_x);
    key(XK_BackSpace);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const bool same = comment() == before;
    if (!same)
        save_screen(d, "/tmp/kro_comment_locked.png", 100, 120, 300, 200);
    EXPECT_TRUE(same) << "the comment changed (see /tmp/kro_comment_locked.png)";
    key(XK_q);
    int status = run.wait_exit(kRetryMs);
    if (status == -1) {
        key(XK_q);
        status = run.wait_exit(kWaitMs);
    }
    EXPECT_EQ(status, 0) << "q did not reach the canvas: " << run.output();
    EXPECT_NE(run.output().find("120\n"), std::string::npos) << run.output();
}

// A box with a hint: with the pointer resting on it the tip shows beside the
// pointer after the tooltip delay, and not before.
const char *const kHintDocument = R"({"patcher":{"fileversion":1,"rect":[100,120,300,200],
  "boxes":[
    {"box":{"id":"obj-1","kroclass":"newobj","text":"print hinted","numinlets":1,"numoutlets":0,
            "patching_rect":[40,40,100,22],"hint":"Prints what it gets"}},
    {"box":{"id":"obj-2","kroclass":"newobj","text":"loadbang","numinlets":1,"numoutlets":1,
            "patching_rect":[40,120,80,22]}},
    {"box":{"id":"obj-3","kroclass":"newobj","text":"print","numinlets":1,"numoutlets":0,
            "patching_rect":[160,120,80,22]}}],
  "lines":[{"patchline":{"source":["obj-2",0],"destination":["obj-3",0]}}]}})";

// The mapped top-level windows other than the one at the patcher's rect and
// the console (shown at start-up).
std::vector<ShownWindow> other_windows(Display *d)
{
    std::vector<ShownWindow> out;
    for (const ShownWindow &t : shown_windows(d))
        if (!(t.x == 100 && t.width == 300 && t.y + t.height == 120 + 200) && t.title != "Kro")
            out.push_back(t);
    return out;
}

TEST(ProgramWindow, ABoxHintShowsBesideTheRestingPointerAfterTheDelay)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, kHintDocument);
    XTestFakeMotionEvent(d, -1, 5, 5, 0);  // away from where the window comes
    XFlush(d);
    run.start();
    ASSERT_TRUE(wait_for_window(d, 100, 120, 300, 200)) << "no window: " << run.output();
    ASSERT_TRUE(wait_for("the window painted", [&] { return painted(d, 100, 120, 300, 200); }));
    ASSERT_TRUE(other_windows(d).empty());
    // The pointer comes to rest on the hinted box.
    // The tip comes no sooner than the program's delay after the pointer
    // arrived, however slow the machine; a tip shown at once would show
    // well before half the delay has passed.
    const int px = 100 + 90, py = 120 + 51;
    const auto rested = std::chrono::steady_clock::now();
    XTestFakeMotionEvent(d, -1, px, py, 0);
    XFlush(d);
    ASSERT_TRUE(wait_for("a tip", [&] { return !other_windows(d).empty(); })) << "no tip after the delay";
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - rested).count(),
              350)
        << "a tip before the delay";
    std::vector<ShownWindow> tips;
    // Something is written in the tip: not all of its middle row is one colour.
    auto written = [&](const ShownWindow &tip) {
        const unsigned long corner = pixel_at(d, tip.x + 2, tip.y + tip.height / 2);
        int differing = 0;
        for (int x = tip.x + 2; x < tip.x + tip.width - 2; x++)
            differing += pixel_at(d, x, tip.y + tip.height / 2) != corner;
        return differing;
    };
    EXPECT_TRUE(
        wait_for("a tip with its text", [&] { return (tips = other_windows(d)).size() == 1 && written(tips[0]) > 3; }));
    save_screen(d, "/tmp/kro_hint_tooltip.png");
    ASSERT_EQ(tips.size(), 1u) << "no tip after the delay";
    const ShownWindow &tip = tips.front();
    // Beside the pointer, and wide enough for its text.
    EXPECT_LT(std::abs(tip.x - px), 60) << tip.x;
    EXPECT_LT(std::abs(tip.y - py), 60) << tip.y;
    EXPECT_GT(tip.width, 60);
    EXPECT_GT(written(tip), 3);
    // A move hides it.
    XTestFakeMotionEvent(d, -1, px + 30, py + 60, 0);
    XFlush(d);
    EXPECT_TRUE(wait_for("the tip hidden", [&] { return other_windows(d).empty(); })) << "the tip stays after a move";
}


// What the patcher's own boxes draw in the program's window: inlet and outlet
// glyphs in a bordered embedded patcher, the placeholder of a missing box
// class, and a table box whose drawing parameters ask the box base's.
const char *const kDrawnBoxesDocument = R"({"patcher":{"fileversion":1,"rect":[100,120,400,240],
  "boxes":[
    {"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","numinlets":1,"numoutlets":1,"patching_rect":[300,200,60,22]}},
    {"box":{"id":"obj-2","kroclass":"newobj","text":"print","numinlets":1,"numoutlets":0,"patching_rect":[300,210,60,22]}},
    {"box":{"id":"obj-3","kroclass":"bpatcher","embed":1,"border":1,"numinlets":1,"numoutlets":1,
            "patching_rect":[20,20,100,120],
            "patcher":{"fileversion":1,"rect":[0,0,100,120],"boxes":[
              {"box":{"id":"in","kroclass":"inlet","numinlets":0,"numoutlets":1,"patching_rect":[10,10,30,30]}},
              {"box":{"id":"out","kroclass":"outlet","numinlets":1,"numoutlets":0,"patching_rect":[10,70,30,30]}}],
              "lines":[{"patchline":{"source":["in",0],"destination":["out",0]}}]}}},
    {"box":{"id":"obj-4","kroclass":"nosuchuiclass","patching_rect":[150,20,120,40]}},
    {"box":{"id":"obj-5","kroclass":"jdatatest","numinlets":1,"numoutlets":1,"patching_rect":[150,80,120,100]}}],
  "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}}]}})";

TEST(ProgramWindow, OwnBoxesDrawTheirGlyphsFramesAndPlaceholders)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, kDrawnBoxesDocument);
    run.start();
    ASSERT_TRUE(wait_for("the loadbang's bang and the window", [&] {
        return run.output().find("bang\n") != std::string::npos && wait_for_window(d, 100, 120, 400, 240, 0);
    })) << run.output();
    const int ox = 100, oy = 120;
    auto count = [&](int x, int y, int w, int h, int r, int g, int b) {
        int n = 0;
        for (int py = y; py < y + h; py++)
            for (int px = x; px < x + w; px++)
                n += near_colour(pixel_at(d, ox + px, oy + py), r, g, b) ? 1 : 0;
        return n;
    };
    // The boxes drawn (or the end of the wait, if the program ended).
    EXPECT_TRUE(wait_for("the boxes drawn", [&] {
        return run.wait_exit(0) != -1 ||
               (count(20, 20, 100, 1, 0, 0, 0) >= 90 && count(30, 90, 30, 30, 0, 116, 127) > 60 &&
                count(152, 22, 116, 36, 153, 153, 153) > 10);
    }));
    EXPECT_EQ(run.wait_exit(0), -1) << "the program still runs (a table box once overflowed the stack)";
    // The embedded patcher's frame, and the glyphs of its inlet and outlet boxes.
    EXPECT_GE(count(20, 20, 100, 1, 0, 0, 0), 90) << "the border along the top";
    EXPECT_GT(count(30, 30, 30, 30, 164, 164, 164), 100) << "the inlet box's plate";
    EXPECT_GT(count(30, 30, 30, 30, 108, 95, 70), 60) << "the inlet box's knob";
    EXPECT_GT(count(30, 90, 30, 30, 0, 116, 127), 60) << "the outlet box's knob";
    // The placeholder: its grey outline and its label.
    EXPECT_GE(120 - count(150, 20, 120, 1, 255, 255, 255), 100) << "the placeholder's outline";
    EXPECT_GT(count(152, 22, 116, 36, 153, 153, 153), 10) << "the placeholder's label";
}

// A cord saved with a watchpoint (number 3, watch) carries its badge in the
// window: a disc of the watch colour with the number in white, at the middle
// of the cord (no bends: the centre of its rectangle), and nowhere else.
const char *const kWatchedCordDocument = R"({"patcher":{"fileversion":1,"rect":[100,120,300,200],
  "boxes":[
    {"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","numinlets":1,"numoutlets":1,"patching_rect":[20,20,60,22]}},
    {"box":{"id":"obj-2","kroclass":"newobj","text":"print","numinlets":1,"numoutlets":0,"patching_rect":[20,140,60,22]}}],
  "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0],"watchpoint_id":3,"watchpoint_flags":1}}]}})";

TEST(ProgramWindow, ACordSavedWithAWatchpointShowsItsBadge)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, kWatchedCordDocument);
    run.start();
    ASSERT_TRUE(wait_for_window(d, 100, 120, 300, 200)) << "no window at 100 120 300 200";
    // The cord runs down from the loadbang's outlet (x about 20..30) between
    // y 42 and 140: the badge is a 16-unit disc around its middle (y 91).
    int watch = 0, white = 0;
    EXPECT_TRUE(wait_for("the badge drawn", [&] {
        watch = white = 0;
        for (int y = 91 - 10; y <= 91 + 10; y++)
            for (int x = 10; x < 45; x++) {
                const unsigned long p = pixel_at(d, 100 + x, 120 + y);
                watch += near_colour(p, 234, 161, 88) ? 1 : 0;
                white += near_colour(p, 255, 255, 255) ? 1 : 0;
            }
        return watch > 100 && white > 3;
    }));
    save_screen(d, "/tmp/kro_cord_badge.png", 100, 120, 300, 200);
    EXPECT_GT(watch, 100) << "no disc in the watch colour on the cord";
    EXPECT_GT(white, 3) << "no number on the disc";
    // Nowhere else: the disc is only on the cord.
    int elsewhere = 0;
    for (int y = 20; y < 180; y += 2)
        for (int x = 120; x < 280; x += 2)
            elsewhere += near_colour(pixel_at(d, 100 + x, 120 + y), 234, 161, 88) ? 1 : 0;
    EXPECT_EQ(elsewhere, 0);
}

}  // namespace
