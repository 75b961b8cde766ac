// viewvisible_test.cpp - showing and hiding a patcher view on the private X
// server: the "visible" attribute hides and shows the window as "invis" and
// "vis" do, a view shown again gives the keyboard back to the box whose
// text was being edited, and while the active window is locked a view shown
// in front leaves the active window active.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/canvas_fixture.h"
#include "editor/textfieldcomponent.h"
#include "kro/jwind.h"
#include "kro/loader.h"
#include "kro/path.h"
#include "support/kernel_env.h"
#include "window_lookup.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "shell/jwind_internal.h"

using namespace kro_test;

namespace {

// The program's X server and toolkit are set up by patcherviewcommands_test.cpp.

TEST(ViewVisible, TheAttributeHidesAndShowsAndTheEditedBoxGetsTheKeysBack)
{
    jpatcher_api_init();
    const short folder = path_fromfsref(kro_fixture_path("editor").c_str());
    auto *patcher = static_cast<t_object *>(fileload("canvas_three.kropat", folder));
    ASSERT_NE(patcher, nullptr);
    t_object *view = jpatcher_vis(reinterpret_cast<t_jpatcher *>(patcher));
    ASSERT_NE(view, nullptr);
    auto *canvas = static_cast<PatcherComponent *>(reinterpret_cast<t_patcherview *>(view)->patchercomponent);
    run_toolkit(300);
    ASSERT_TRUE(canvas->isShowing());

    t_object *box = jpatcher_get_firstobject(patcher);
    canvas->beginEditBox(box, nullptr);
    run_toolkit(100);
    BoxComponent *edited = canvas->getCurrentEditBox();
    ASSERT_EQ(edited, canvas->boxComponentFromBox(box));
    juce::TextEditor *editor = edited->getTextfieldComponent()->getTextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->hasKeyboardFocus(false));
    canvas->grabKeyboardFocus();  // the keys went elsewhere meanwhile
    run_toolkit(50);
    ASSERT_FALSE(editor->hasKeyboardFocus(false));

    object_attr_setlong(view, gensym("visible"), 0);
    run_toolkit(200);
    EXPECT_EQ(object_attr_getlong(view, gensym("visible")), 0);
    EXPECT_FALSE(canvas->isShowing());
    object_attr_setlong(view, gensym("visible"), 1);
    run_toolkit(300);
    EXPECT_EQ(object_attr_getlong(view, gensym("visible")), 1);
    EXPECT_TRUE(canvas->isShowing());
    ASSERT_EQ(canvas->getCurrentEditBox(), edited);
    editor = edited->getTextfieldComponent()->getTextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->hasKeyboardFocus(false)) << "the edit has the keyboard again";

    object_free(patcher);
    run_toolkit(50);
}

// While the active window is locked, a view shown in front ("vis") comes to
// the front without taking the keyboard, so the active window stays active.
TEST(ViewVisible, WhileTheActiveWindowIsLockedAViewShownInFrontLeavesTheActiveWindow)
{
    jpatcher_api_init();
    const short folder = path_fromfsref(kro_fixture_path("editor").c_str());
    t_object *patchers[2], *views[2];
    for (int i = 0; i < 2; i++) {
        patchers[i] = static_cast<t_object *>(fileload("canvas_three.kropat", folder));
        ASSERT_NE(patchers[i], nullptr);
        views[i] = jpatcher_vis(reinterpret_cast<t_jpatcher *>(patchers[i]));
        ASSERT_NE(views[i], nullptr);
    }
    auto wind = [](t_object *view) { return reinterpret_cast<t_patcherview *>(view)->wind; };
    object_method(views[0], gensym("vis"));
    run_toolkit(300);
    ASSERT_EQ(jwind_getactive(), wind(views[0]));
    jwind_setlockactivewindow(1);
    object_method(views[1], gensym("vis"));
    run_toolkit(300);
    EXPECT_EQ(jwind_getactive(), wind(views[0])) << "the first window stayed active";
    jwind_setlockactivewindow(0);
    object_method(views[1], gensym("vis"));
    run_toolkit(300);
    EXPECT_EQ(jwind_getactive(), wind(views[1]));
    for (t_object *p : patchers)
        object_free(p);
    run_toolkit(50);
}

}  // namespace
