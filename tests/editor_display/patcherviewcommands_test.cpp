// patcherviewcommands_test.cpp - menu commands reaching a patcher view on the
// private X server (a locked view asks the box that holds the keyboard
// focus): enabling of the clipboard commands, the owner taking a command
// first, the undo and help item texts, zoom limits and the selection summary.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/canvas_fixture.h"
#include "editor/clipboard.h"
#include "editor/patcherviewcommands.h"
#include "kro/jpatchercontroller.h"
#include "shell/jmenu.h"
#include "shell/sysmenu.h"
#include "support/displaytoolkit.h"
#include "support/pumping.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"

using namespace kro_test;

namespace {

// Commands reach a patcher view as messages named by symbols, and the tests check its answers
// against its lock, selection, focused box, owner and clipboard. The fixture makes a patcher with
// an unlocked view and puts the view's canvas in a desktop window. The clipboard is a string
// behind a two-function backend, and the owner is steered through globals; SetUp() resets both, so
// no test sees another's values. Enabling is read by sending "updatecommand" or by calling the
// enable functions directly, and the undo and help ones also rewrite their menu item's text.
const bool g_display = kro_test::add_display_with_toolkit();

t_symbol *sym(const char *s) { return gensym(s); }

// A box class like the canvas tests' whose object also answers "bcopy".
void bcopy_method(PaintBox *, t_object *) {}
t_class *copybox_class()
{
    const char *name = "cmdcopybox";
    // SetUp() runs this for each test, so the lookup by name returns the class registered the
    // first time instead of making it again.
    if (t_class *c = class_findbyname(_common_symbols->s_box, gensym(name)))
        return c;
    t_class *c = class_new(name, kro_native::as_method(paintbox_new), kro_native::as_method(paintbox_free),
                           sizeof(PaintBox), nullptr, A_GIMME, 0);
    jbox_initclass(c, 0);
    // The empty method is enough: the tests ask whether "copy" is enabled for the box and do not
    // run it.
    class_addmethod(c, kro_native::as_method(bcopy_method), "bcopy", A_CANT, 0);
    class_register(_common_symbols->s_box, c);
    return c;
}

// An owner whose "cut" leaves a chosen long and whose "updatecommand"
// answers 7, setting the handled flag only when asked to.
struct Owner {
    t_object ob;
};
// Object methods are plain functions without access to the fixture, so the owner's answers and its
// call count are kept in globals.
kro_int g_owner_cut_answer = 0, g_owner_cuts = 0, g_owner_handles = 0;
kro_int owner_cut(Owner *, t_symbol *, kro_int, t_atom *, t_atom *rv)
{
    // Counted whatever the answer is, so a test can tell an owner that declined from one that was
    // not asked.
    g_owner_cuts++;
    atom_setlong(rv, g_owner_cut_answer);
    return 0;
}
kro_int owner_updatecommand(Owner *, t_symbol *, kro_word *handled)
{
    // The flag pointer may be null, in which case the owner cannot claim the command.
    if (g_owner_handles && handled)
        *handled = 1;
    // The 7 is returned with or without the flag, so a caller that sees 7 must have honoured the
    // flag and not just the return value.
    return 7;
}
t_object *new_owner()
{
    static t_class *c = [] {
        t_class *k = class_new("cmdtestowner", nullptr, nullptr, sizeof(Owner), nullptr, 0, 0);
        class_addmethod(k, kro_native::as_method(owner_cut), "cut", A_GIMMEBACK, 0);
        class_addmethod(k, kro_native::as_method(owner_updatecommand), "updatecommand", A_CANT, 0);
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

// The clipboard as a text in the test.
std::string g_clip;
bool clip_get(std::string &out)
{
    out = g_clip;
    // An empty string reports that there is nothing to read, which is what keeps "paste" disabled
    // after SetUp() clears it.
    return !g_clip.empty();
}
void clip_set(const std::string &text) { g_clip = text; }
const t_clipboard_backend kClip = {clip_get, clip_set};

class ViewCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        jpatcher_api_init();
        // The box classes have to be registered before make_box() can create boxes by class name.
        paintbox_class();
        copybox_class();
        clipboard_setbackend(&kClip);
        g_clip.clear();
        g_owner_cut_answer = g_owner_cuts = g_owner_handles = 0;
        patcher = static_cast<t_jpatcher *>(
            object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
        view = reinterpret_cast<t_patcherview *>(jpatcher_makeview(patcher));
        view->locked = 0;  // the player's patchers are locked; the editor's commands are for unlocked views
        window.setBounds(0, 0, 400, 300);
        window.addToDesktop(0);
        window.setVisible(true);
        // The window only hosts the canvas; the view goes on owning it.
        window.addAndMakeVisible(canvas());
        canvas()->setBounds(0, 0, 400, 300);
    }
    void TearDown() override
    {
        // The canvas is taken out of the window before the view that owns it is freed, and the
        // view goes before the patcher it shows.
        window.removeAllChildren();
        object_free(view);
        object_free(patcher);
        clipboard_setbackend(nullptr);
    }
    PatcherComponent *canvas() const { return static_cast<PatcherComponent *>(view->patchercomponent); }
    t_object *make_box(const char *cls, double x)
    {
        // The patcher is passed as the box's argument, which makes the new box one of its boxes.
        t_atom a = obj(reinterpret_cast<t_object *>(patcher));
        auto *b = static_cast<t_object *>(object_new_typed(_common_symbols->s_box, gensym(cls), 1, &a));
        // Boxes are 40 wide, so the x positions 20, 100 and 200 used below do not overlap.
        t_rect r{x, 20, 40, 20};
        jbox_set_patching_rect(b, &r);
        return b;
    }
    void select(std::vector<t_object *> boxes)
    {
        std::vector<t_atom> atoms;
        for (t_object *b : boxes)
            atoms.push_back(obj(b));
        canvas()->setSelectedBoxes(kro_int(atoms.size()), atoms.data());
    }
    kro_int enabled(const char *command)
    {
        // The message's result comes back as a pointer that holds an integer, hence the cast
        // through a pointer-sized type first.
        return kro_int(reinterpret_cast<kro_word>(object_method(view, sym("updatecommand"), sym(command))));
    }
    kro_int boxes_in_patcher() { return kro_int(object_attr_getlong(patcher, sym("count"))); }

    juce::Component window;        // on the desktop, so a box can take the focus
    t_jpatcher *patcher = nullptr;  // owns the boxes
    t_patcherview *view = nullptr;  // its view; owns the canvas
};

TEST_F(ViewCommands, ALockedViewOffersOnlyWhatTheFocusedBoxSupports)
{
    t_object *box = make_box("cmdcopybox", 20);
    view->locked = 1;
    BoxComponent *b = canvas()->boxComponentFromBox(box);
    ASSERT_NE(b, nullptr);
    // A component that does not want the keyboard focus refuses it, so this has to come before the
    // grab.
    b->setWantsKeyboardFocus(true);
    b->grabKeyboardFocus();
    // The focus arrives through the X server and needs the message loop to run; the ASSERT after
    // it stops the test if it never came.
    EXPECT_TRUE(kro_test::pump_for("the box focused", [&] { return canvas()->getFocusedChildBoxComponent() == b; }));
    ASSERT_EQ(canvas()->getFocusedChildBoxComponent(), b);
    // copybox_class() adds "bcopy" and nothing else for the clipboard, so "copy" is the one
    // command the focused box turns on.
    const struct {
        const char *command;
        kro_int enabled;
    } cases[] = {{"copy", 1}, {"cut", 0}, {"copycompressed", 0}, {"dup", 0}, {"clr", 0}, {"paste", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(enabled(c.command), c.enabled) << c.command;
}

TEST_F(ViewCommands, AnUnlockedViewEnablesTheClipboardCommandsBySelection)
{
    t_object *a = make_box("canvastestbox", 20);
    EXPECT_EQ(enabled("copy"), 0);
    EXPECT_EQ(enabled("clr"), 0);
    select({a});
    EXPECT_EQ(enabled("copy"), 1);
    EXPECT_EQ(enabled("dup"), 1);
    EXPECT_EQ(enabled("clr"), 1);
    EXPECT_EQ(enabled("paste"), 0);  // nothing on the clipboard
    // This stays 0 although the patcher holds a box, so the answer does not come from the
    // selection or the contents.
    EXPECT_EQ(enabled("selectall"), 0);
}

TEST_F(ViewCommands, TheOwnerTakesACommandOnlyWhenItLeavesANonzeroResult)
{
    t_object *a = make_box("canvastestbox", 20);
    t_object *owner = new_owner();
    view->owner = owner;
    select({a});
    t_atom rv;
    // The value left in rv decides: with 1 the owner is called once and the box stays.
    g_owner_cut_answer = 1;
    object_method_typed(view, sym("cut"), 0, nullptr, &rv);
    EXPECT_EQ(g_owner_cuts, 1);
    EXPECT_EQ(boxes_in_patcher(), 1);  // the owner took it
    // With 0 the owner is still called first, making the count 2, and then the box is removed and
    // its text reaches g_clip through clip_set().
    g_owner_cut_answer = 0;
    object_method_typed(view, sym("cut"), 0, nullptr, &rv);
    EXPECT_EQ(g_owner_cuts, 2);
    EXPECT_EQ(boxes_in_patcher(), 0);  // the view's own cut ran after
    EXPECT_NE(g_clip.find("canvastestbox"), std::string::npos);

    // "updatecommand": the owner's answer only when it says it handled it.
    EXPECT_EQ(enabled("copy"), 0);
    // Until now the owner's 7 was ignored and the view answered 0, as the cut had emptied the
    // selection; with the flag set the 7 comes through.
    g_owner_handles = 1;
    EXPECT_EQ(enabled("copy"), 7);
    // Without an owner, a command of no table reaches nothing.
    view->owner = nullptr;
    atom_setlong(&rv, 5);
    EXPECT_EQ(object_method_typed(view, sym("selectall"), 0, nullptr, &rv), 0);
    // The view's pointer to the owner was cleared above, so nothing refers to the owner when it is
    // freed.
    object_free(owner);
}

// The text of a menu's item at a position (from 1).
std::string item_text(t_object *menu, kro_int position)
{
    // The buffer starts as an empty string, so the result is valid text even if the call writes
    // nothing.
    char text[SYSMENU_TEXTMAX] = "";
    sysmenu_gettext(jmenu_sysmenu(menu), int16_t(position), text);
    return text;
}

TEST_F(ViewCommands, UndoAndHelpItemsNameWhatTheyWouldDo)
{
    // The commands are defined before the menu adds them by symbol, and their labels are the plain
    // texts the items fall back to.
    jmenu_command_define(sym("undo"), "Undo", sym("owner"), 0);
    jmenu_command_define(sym("help"), "Help", sym("owner"), 0);
    jmenu_command_define(sym("cut"), "Cut", sym("owner"), 0);  // names the controller's step
    t_object *menu = jmenu_new(sym("cmdtestmenu"), sym("Test"), sym(""), nullptr, nullptr, nullptr, nullptr,
                               nullptr, 0, 0, nullptr);
    ASSERT_NE(menu, nullptr);
    jmenu_add(menu, sym("undo"));
    jmenu_add(menu, sym("help"));
    t_object *a = make_box("canvastestbox", 20);
    t_object *b = make_box("canvastestbox", 100);
    // With no step to undo the item is disabled and keeps its plain label.
    EXPECT_EQ(patcherview_undo_enable(view, sym("undo")), 0);
    EXPECT_EQ(item_text(menu, 1), "Undo");
    select({a});
    // This calls the canvas directly, past the owner. The undo text then joins two labels, "Undo"
    // and the "Cut" defined above, into "Undo Cut".
    canvas()->menu_cut();  // one transaction of the controller
    EXPECT_NE(patcherview_undo_enable(view, sym("undo")), 0);
    EXPECT_EQ(item_text(menu, 1), "Undo Cut");

    select({b});
    // One selected box puts its class name into the item; with two, even of the same class, the
    // item is disabled and the text returns to "Help".
    EXPECT_EQ(patcherview_help_enable(view, sym("help")), 1);
    EXPECT_EQ(item_text(menu, 2), "Open canvastestbox Help");
    t_object *c = make_box("canvastestbox", 200);
    select({b, c});
    EXPECT_EQ(patcherview_help_enable(view, sym("help")), 0);
    EXPECT_EQ(item_text(menu, 2), "Help");
    object_free(menu);
    // Command definitions are not part of the menu and would outlast the test, so they are removed
    // once the menu that uses them is gone.
    jmenu_command_undefine(sym("undo"));
    jmenu_command_undefine(sym("help"));
    jmenu_command_undefine(sym("cut"));
}

TEST_F(ViewCommands, ZoomCommandsStopAtTheirLimits)
{
    // The rows sit on and just inside the limits: 9.99 can still zoom in and 10.0 cannot, 0.11 can
    // still zoom out and 0.1 cannot. At 1.0 the 100 percent command is off because the view is
    // already there.
    const struct {
        double zoom;
        kro_int in, out, at100;
    } cases[] = {{1.0, 1, 1, 0}, {9.99, 1, 1, 1}, {10.0, 0, 1, 1}, {0.1, 1, 0, 1}, {0.11, 1, 1, 1}};
    for (const auto &c : cases) {
        canvas()->setZoomFactor(c.zoom);
        EXPECT_EQ(patcherview_zoomin_enable(view, sym("zoomin")), c.in) << c.zoom;
        EXPECT_EQ(patcherview_zoomout_enable(view, sym("zoomout")), c.out) << c.zoom;
        EXPECT_EQ(patcherview_showat100percent_enable(view, sym("showat100percent")), c.at100) << c.zoom;
    }
}

TEST_F(ViewCommands, TheSelectionSummaryCountsWhatIsSelected)
{
    t_object *a = make_box("canvastestbox", 20);
    t_object *b = make_box("canvastestbox", 100);
    t_object *c = make_box("cmdcopybox", 200);
    t_pvselinfo info;
    patcherview_selectioninfo(view, &info);
    EXPECT_EQ(info.boxes, 0);
    // An empty selection does not count as being of one class.
    EXPECT_EQ(info.sameclass, 0);
    EXPECT_EQ(info.colourindex, -1);
    select({a, b});
    patcherview_selectioninfo(view, &info);
    EXPECT_EQ(info.boxes, 2);
    EXPECT_EQ(info.sameclass, 1);
    EXPECT_EQ(info.clickable, 2);
    EXPECT_EQ(info.editing, 0);
    // The box of the other class sits between two alike, so comparing only the first and last
    // would wrongly report one class.
    select({a, c, b});
    patcherview_selectioninfo(view, &info);
    EXPECT_EQ(info.boxes, 3);
    EXPECT_EQ(info.sameclass, 0);
    // Enabling that reads it.
    EXPECT_EQ(patcherview_align_enable(view, sym("align")), 1);
    EXPECT_EQ(patcherview_nameobject_enable(view, sym("nameobject")), 0);
    EXPECT_EQ(patcherview_lineselect_enable(view, sym("lineselect")), 0);
    // A view without a canvas reads an empty summary.
    void *saved = view->patchercomponent;
    view->patchercomponent = nullptr;
    patcherview_selectioninfo(view, &info);
    EXPECT_EQ(info.boxes, 0);
    // Here the index is 0, unlike the -1 of an empty selection on a canvas, so callers cannot rely
    // on -1 alone to mean that nothing is selected.
    EXPECT_EQ(info.colourindex, 0);
    // TearDown() reaches the canvas through the view, so the pointer has to be back before the
    // test ends.
    view->patchercomponent = saved;
}

}  // namespace
