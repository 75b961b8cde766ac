// namedmenu_display_test.cpp - the double-click menu of a send, receive or
// value box on the private X server: a double-click on the shown send box
// pops up every send, receive and value of its name in the open patchers and
// their subpatchers (not those of other names); choosing the receive inside
// the subpatcher opens the subpatcher's window and tinges the box there.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/canvas_fixture.h"
#include "editor/patchermarkers.h"
#include "graphics/jgraphics_internal.h"
#include "kro/class.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/krowindow.h"
#include "kro/loader.h"
#include "kro/objmethod.h"
#include "kro/path.h"
#include "kernel/windowhooks.h"
#include "support/kernel_env.h"
#include "support/modalwait.h"
#include "support/pumping.h"
#include "support/waiting.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "graphics/jgraphics_internal.h"

using namespace kro_test;

namespace {

// The markers test starts the program's X server and toolkit.

// The open pop-up menu: the component on the desktop that is modal now.
juce::Component *named_open_menu()
{
    auto &desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (desktop.getComponent(i)->isCurrentlyModal(false))
            return desktop.getComponent(i);
    return nullptr;
}

// The titles of the menu's items, in order, as a screen reader hears them.
void named_items(juce::Component &c, std::vector<std::string> &out)
{
    for (juce::Component *child : c.getChildren()) {
        juce::AccessibilityHandler *h = child->getAccessibilityHandler();
        if (h && h->getRole() == juce::AccessibilityRole::menuItem)
            out.push_back(h->getTitle().toStdString());
        else
            named_items(*child, out);
    }
}

int named_tinges(juce::Component &c)
{
    int n = dynamic_cast<TingeComponent *>(&c) ? 1 : 0;
    for (juce::Component *child : c.getChildren())
        n += named_tinges(*child);
    return n;
}

// The first box of the patcher whose object is of the class.
t_object *named_box(t_object *patcher, const char *cls)
{
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        if (t_object *o = jbox_get_object(b); o && o != b && object_classname(o) == gensym(cls))
            return b;
    return nullptr;
}

// The user's double-click on the box in the canvas of a locked view; the
// menu runs inside the second click. A pair of clicks the window took as
// something else (the pointer's own events of the server came between) is
// given again once the double-click time has passed, until shown() holds.
bool named_double_click_until(PatcherComponent *canvas, t_object *box, const std::function<bool()> &shown)
{
    BoxComponent *b = canvas->boxComponentFromBox(box);
    juce::Component &top = *canvas->getTopLevelComponent();
    if (!b || !top.getPeer())
        return false;
    const juce::Point<float> at = top.getLocalPoint(b, b->getLocalBounds().getCentre()).toFloat();
    const juce::ModifierKeys down(juce::ModifierKeys::leftButtonModifier);
    auto double_click = [&] {
        const juce::int64 now = juce::Time::currentTimeMillis();
        for (int i = 0; i < 2; i++) {
            top.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, down,
                                            juce::MouseInputSource::defaultPressure, 0.0f, now + 20 * i);
            top.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                            juce::MouseInputSource::defaultPressure, 0.0f, now + 20 * i + 5);
        }
    };
    return wait_with("the menu shown", shown, [&] {
        double_click();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(600);
    });
}

// The fixture's patcher shown in a locked view, its send box, its
// subpatcher and the subpatcher's receive box.
struct NamedScene {
    t_object *patcher = nullptr, *send = nullptr, *sub = nullptr, *inner = nullptr;
    PatcherComponent *canvas = nullptr;
};

void named_show(NamedScene &s)
{
    jpatcher_api_init();
    const short folder = path_fromfsref(kro_fixture_path("editor").c_str());
    s.patcher = static_cast<t_object *>(fileload("named_objects.kropat", folder));
    ASSERT_NE(s.patcher, nullptr);
    t_object *view = jpatcher_vis(reinterpret_cast<t_jpatcher *>(s.patcher));
    ASSERT_NE(view, nullptr);
    s.canvas = static_cast<PatcherComponent *>(reinterpret_cast<t_patcherview *>(view)->patchercomponent);
    ASSERT_TRUE(pump_for("the canvas showing", [&] { return s.canvas->isShowing(); }));
    ASSERT_EQ(reinterpret_cast<t_patcherview *>(view)->locked, 1);
    s.send = named_box(s.patcher, "send");
    s.sub = jbox_get_object(named_box(s.patcher, "jpatcher"));
    ASSERT_NE(s.send, nullptr);
    ASSERT_NE(s.sub, nullptr);
    s.inner = jpatcher_get_firstobject(s.sub);
    ASSERT_NE(s.inner, nullptr);
}

// The window hooks the program installs for the rooms below (showing a box's
// window, the pop-up menu), for one test; the ones before come back after.
struct WindowHooks {
    const t_windowhooks saved = kro_windowhooks;
    WindowHooks()
    {
        kro_windowhooks.object_show = object_show;
        kro_windowhooks.popup_texts = jpopupmenu_popuptexts;
    }
    ~WindowHooks() { kro_windowhooks = saved; }
};

TEST(NamedMenu, ADoubleClickOnASendListsItsNameAndTheChoiceIsShownInItsWindow)
{
    WindowHooks hooks;
    NamedScene scene;
    ASSERT_NO_FATAL_FAILURE(named_show(scene));
    t_object *patcher = scene.patcher, *send = scene.send, *sub = scene.sub;
    PatcherComponent *canvas = scene.canvas;
    EXPECT_EQ(jpatcher_get_firstview(sub), nullptr) << "the subpatcher is not shown yet";

    // Once the menu is open: its items as the accessibility layer reads them
    // out, then Down four times and Return choose the fourth.
    std::vector<std::string> items;
    juce::Image shot;
    when("the menu open", [] { return named_open_menu() != nullptr; }, [&] {
        juce::Component *menu = named_open_menu();
        shot = menu->createComponentSnapshot(menu->getLocalBounds());
        named_items(*menu, items);
        for (int i = 0; i < 4; i++)
            menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
        menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    });

    EXPECT_TRUE(named_double_click_until(canvas, send, [&] { return !items.empty(); }));
    if (shot.isValid()) {
        juce::File out = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("kro_named_menu.png");
        out.deleteFile();
        juce::FileOutputStream stream(out);
        juce::PNGImageFormat().writeImageToStream(shot, stream);
    }

    // The patcher's boxes front to back (the last in the file is at the
    // back), then the subpatcher's; not the receive of the other name.
    EXPECT_EQ(items, (std::vector<std::string>{"value dblname (named_objects)", "receive dblname (named_objects)",
                                               "send dblname (named_objects)", "receive dblname (sub)"}));
    // The fourth: the subpatcher's window opens with the receive tinged.
    ASSERT_TRUE(pump_for("the subpatcher's window", [&] { return jpatcher_get_firstview(sub) != nullptr; }));
    t_object *subview = jpatcher_get_firstview(sub);
    auto *subcanvas = static_cast<PatcherComponent *>(reinterpret_cast<t_patcherview *>(subview)->patchercomponent);
    ASSERT_NE(subcanvas, nullptr);
    EXPECT_TRUE(pump_for("the subpatcher showing", [&] { return subcanvas->isShowing(); }));
    EXPECT_TRUE(pump_for("the receive tinged", [&] { return named_tinges(*subcanvas) == 1; }));

    object_free(patcher);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

// The menu runs the program's loop: the object chosen may go while it is open
// (here the subpatcher's receive, deleted from the patcher). Choosing its
// item then shows nothing and touches nothing freed.
TEST(NamedMenu, AnObjectDeletedWhileTheMenuIsOpenIsNotShown)
{
    WindowHooks hooks;
    NamedScene scene;
    ASSERT_NO_FATAL_FAILURE(named_show(scene));
    t_object *patcher = scene.patcher, *send = scene.send, *sub = scene.sub, *inner = scene.inner;
    PatcherComponent *canvas = scene.canvas;

    size_t listed = 0;
    when(
        "the menu open", [] { return named_open_menu() != nullptr; },
        [&] {
            juce::Component *menu = named_open_menu();
            std::vector<std::string> items;
            named_items(*menu, items);
            listed = items.size();
            jpatcher_deleteobj(reinterpret_cast<t_jpatcher *>(sub), reinterpret_cast<t_jbox *>(inner));
            for (int i = 0; i < 4; i++)
                menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
            menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        });
    EXPECT_TRUE(named_double_click_until(canvas, send, [&] { return listed > 0; }));
    EXPECT_EQ(listed, 4u);
    EXPECT_TRUE(pump_for("the menu closed", [] { return named_open_menu() == nullptr; }));
    EXPECT_EQ(jpatcher_get_firstobject(sub), nullptr);
    EXPECT_EQ(jpatcher_get_firstview(sub), nullptr) << "nothing is shown for the deleted receive";

    object_free(patcher);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

}  // namespace
