// fontpanel_test.cpp - the font panel following the active window, applying
// choices to boxes (one undo step) and to a font-client window, its font
// lists, and the "Fonts" window's fields, over a recording platform side.
#include "kro/fontpanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/roomhooks.h"
#include "../editor/canvas_fixture.h"
#include "kro/attr.h"
#include "kro/obex.h"
#include "kro/attrargs.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jpatchercontroller.h"
#include "kro/jundo.h"
#include "kro/sysmem.h"
#include "kro/textprefs.h"
#include "editor/patcherfontpanel.h"
#include "inspector/inspectorwindow.h"
#include "inspector/jinspector_internal.h"
#include "kro/jdataview.h"
#include "kro/jpatcher_accessors.h"
#include "reference/fontpanelwindow.h"
#include "support/tempdir.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jundo_internal.h"
#include "reference/fontpanel_internal.h"
#include "kernel/textprefs_internal.h"

using namespace kro_test;

namespace {

// What the platform side was asked.
std::vector<std::string> &platform_log()
{
    // One log serves every test in the program and outlives each fixture, so SetUp empties it. A
    // test that wants to see only later requests clears it again itself.
    static std::vector<std::string> log;
    return log;
}

void rec_makevisible(t_fontpanel *, kro_int show) { platform_log().push_back(show ? "show" : "hide"); }
// Instead of drawing, this asks the panel for its target font state and logs only the mask of what
// differs between targets. Two boxes alike except for sizes 10 and 12 log "update 4", while a
// single target logs "update 0". The four font values are not needed here, so null is passed for
// them.
void rec_update(t_fontpanel *x)
{
    kro_int differ = 0;
    fontpanel_gettargetfontinfo(x, nullptr, nullptr, nullptr, nullptr, &differ);
    platform_log().push_back("update " + std::to_string(differ));
}
// The answer stays 0 even after a "show" was logged, so the panel never finds its window already
// open in these tests.
kro_int rec_isvisible(void) { return 0; }

// A window object whose associated object is chosen by the test.
struct FakeWind {
    // The object header has to stay the first member, because the same pointer is handed around
    // both as a FakeWind and as a t_object.
    t_object ob;
    t_object *assoc;
};

// This is the answer to the "getassoc" message, by which the code under test gets from a window to
// the object it shows. The pointer is borrowed: freeing the window leaves assoc alone.
t_object *fakewind_getassoc(FakeWind *x) { return x->assoc; }

FakeWind *fakewind_new(t_object *assoc)
{
    // The static initialiser runs once per program, so the class is registered a single time
    // however many windows the tests make.
    static t_class *c = [] {
        t_class *k = class_new("fptest_wind", nullptr, nullptr, sizeof(FakeWind), nullptr, 0);
        class_addmethod(k, kro_native::as_method(fakewind_getassoc), "getassoc", A_CANT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<FakeWind *>(object_alloc(c));
    // The class has no constructor to do this, so the field is filled in by hand before anyone can
    // ask the window for it.
    x->assoc = assoc;
    return x;
}

// A font-client window: logs the font name it holds whenever it hears
// "fontinfochanged".
struct Client {
    t_object ob;
};

std::vector<std::string> &client_log()
{
    static std::vector<std::string> log;
    return log;
}

void client_fontinfochanged(Client *x)
{
    // The name is read back at the moment the message arrives, not taken from the message. The log
    // therefore shows whether the attribute was already set when the client was told of the
    // change.
    t_symbol *name = object_attr_getsym(x, gensym("fontname"));
    client_log().push_back(std::string("fontinfochanged ") + (name ? name->s_name : "?"));
}

t_object *client_new()
{
    static t_class *c = [] {
        t_class *k = class_new("fptest_client", nullptr, nullptr, sizeof(Client), nullptr, 0);
        class_addmethod(k, kro_native::as_method(client_fontinfochanged), "fontinfochanged", A_CANT, 0);
        // This must come before class_register. The class itself only adds "fontinfochanged"; the
        // "fontname" attribute and the "showfontpanel" command that the tests use come from this
        // call.
        fontpanel_clientwindow_initclass(k);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

class FontPanelTest : public CanvasTest {
protected:
    void SetUp() override
    {
        // Being static, the folder lasts until the program ends, although TearDown unsets it as
        // the preferences folder after every test.
        static TempDir prefs;  // the panel reads its lists once per program
        textpreferences_setfolder(prefs.path.c_str());
        CanvasTest::SetUp();
        const fontpanel_platform recorder{rec_makevisible, rec_update, rec_isvisible};
        // The recorder goes in before the panel is first asked for, so no request can reach a real
        // window. The logs are cleared last, which drops whatever the set-up itself caused.
        fontpanel_setplatform(&recorder);
        roomhooks_install();  // the view's commands reach the panel as in the program
        panel = fontpanel_getinstance();
        ASSERT_NE(panel, nullptr);
        platform_log().clear();
        client_log().clear();
    }
    void TearDown() override
    {
        // The active window is cleared first, since the loop below frees the fake windows and
        // "kro" must not be left naming one of them. The recorder is removed only after that, so
        // requests made meanwhile still land in the log.
        activate(nullptr);
        for (FakeWind *w : winds)
            object_free(w);
        fontpanel_setplatform(nullptr);
        CanvasTest::TearDown();
        textpreferences_setfolder(nullptr);
    }
    static t_object *kro() { return gensym("kro")->s_thing; }
    // Makes a window active whose associated object is assoc (null: none).
    void activate(t_object *assoc)
    {
        t_atom a;
        if (assoc) {
            // Each call makes a new fake window and keeps it in winds until TearDown, so a window
            // that has been replaced as the active one is still a valid object.
            winds.push_back(fakewind_new(assoc));
            atom_setobj(&a, winds.back());
        }
        // A count of 0 with no atoms is how the attribute is emptied, leaving no active window.
        object_attr_setvalueof(kro(), gensym("activewindow"), assoc ? 1 : 0, assoc ? &a : nullptr);
    }
    t_object *text_box(double fontsize)
    {
        t_object *b = newobject_sprintf(reinterpret_cast<t_object *>(patcher),
                                        "@kroclass newobj @text \"t\" @patching_rect 10. 10. 60. 20.");
        object_attr_setfloat(b, gensym("fontsize"), fontsize);
        return b;
    }
    void select(std::vector<t_object *> boxes)
    {
        // The order of the boxes is kept, and tests compare targets in that order. An empty list
        // sends a count of 0, which clears the selection.
        std::vector<t_atom> atoms(boxes.size());
        for (size_t i = 0; i < boxes.size(); i++)
            atom_setobj(&atoms[i], boxes[i]);
        object_attr_setvalueof(view, gensym("selectedboxes"), kro_int(atoms.size()), atoms.data());
    }
    // The result is a copy of the panel's array at this moment, so a comparison is not disturbed
    // by a later change of targets.
    std::vector<t_object *> targets() const { return {panel->targets, panel->targets + panel->count}; }
    static std::vector<std::string> keys(t_dictionary *d)
    {
        kro_int n = 0;
        t_symbol **k = nullptr;
        dictionary_getkeys(d, &n, &k);
        std::vector<std::string> out;
        for (kro_int i = 0; i < n; i++)
            out.push_back(k[i]->s_name);
        // The key array belongs to the dictionary's allocator and is given back here, after the
        // names have been copied into strings.
        dictionary_freekeys(d, n, k);
        return out;
    }

    t_fontpanel *panel = nullptr;
    std::vector<FakeWind *> winds;
};

TEST_F(FontPanelTest, DifferentSizesLeaveTheSizeEmptyAndANewSizeIsOneUndoStep)
{
    t_object *a = text_box(10), *b = text_box(12);
    make_view();
    activate(view);
    select({a, b});
    EXPECT_EQ(targets(), (std::vector<t_object *>{a, b}));
    ASSERT_FALSE(platform_log().empty());
    EXPECT_EQ(platform_log().back(), "update 4");

    FontPanelContent fields;
    fields.showTargets(panel);
    EXPECT_EQ(fields.size.getText(), "");
    // Id 1 stands for plain; in a JUCE combo box 0 would mean that nothing is selected.
    EXPECT_EQ(fields.face.getSelectedId(), 1);  // both plain

    // The size is set on "kro", not on the boxes: the panel passes it on to both targets.
    object_attr_setfloat(kro(), gensym("fontpanelfontsize"), 14);
    EXPECT_EQ(object_attr_getfloat(a, gensym("fontsize")), 14);
    EXPECT_EQ(object_attr_getfloat(b, gensym("fontsize")), 14);
    auto *c = reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(reinterpret_cast<t_object *>(patcher)));
    ASSERT_NE(c, nullptr);
    const char *step = jundo_topname(c->undo, 0);
    // The name can be null when there is no step, so an empty string takes its place and the check
    // fails with a readable message.
    EXPECT_STREQ(step ? step : "", "changefont");
    // A single undo has to bring back 10 and 12 separately. Had each box recorded its own step,
    // one of them would still hold 14.
    jpatchercontroller_undo(c);
    EXPECT_EQ(object_attr_getfloat(a, gensym("fontsize")), 10);
    EXPECT_EQ(object_attr_getfloat(b, gensym("fontsize")), 12);

    // The fields are filled only when showTargets is called, so it is repeated after each change.
    // Sizes 10 and 12 give empty text again, and box a alone gives "10".
    fields.showTargets(panel);
    EXPECT_EQ(fields.size.getText(), "");
    select({a});
    fields.showTargets(panel);
    EXPECT_EQ(fields.size.getText(), "10");
}

TEST_F(FontPanelTest, DragsHoldTheSelectionAndOtherWindowsKeepTheTargets)
{
    t_object *a = text_box(10), *b = text_box(12);
    make_view();
    activate(view);
    select({a});
    object_notify(view, gensym("startdrag"), nullptr);
    select({a, b});
    // The wider selection made during the drag is held back, and it is picked up at "enddrag"
    // without being selected again.
    EXPECT_EQ(targets(), (std::vector<t_object *>{a}));
    object_notify(view, gensym("enddrag"), nullptr);
    EXPECT_EQ(targets(), (std::vector<t_object *>{a, b}));

    // A window that is neither a patcher view nor a font client.
    activate(reinterpret_cast<t_object *>(winds.front()));
    EXPECT_EQ(panel->view, nullptr);
    EXPECT_EQ(targets(), (std::vector<t_object *>{a, b}));
    // A freed target leaves the panel.
    object_free(b);
    EXPECT_EQ(targets(), (std::vector<t_object *>{a}));
}

TEST_F(FontPanelTest, AFontClientHearsTheNameThenFontinfochangedAndRecentFontsHoldItOnce)
{
    t_object *client = client_new();
    activate(client);
    EXPECT_EQ(targets(), (std::vector<t_object *>{client}));
    object_attr_setsym(kro(), gensym("fontpanelfontname"), gensym("Monaco"));
    // The whole log is compared, so this also proves that one change of name sends exactly one
    // message.
    EXPECT_EQ(client_log(), (std::vector<std::string>{"fontinfochanged Monaco"}));
    object_attr_setsym(kro(), gensym("fontpanelfontname"), gensym("Courier"));
    object_attr_setsym(kro(), gensym("fontpanelfontname"), gensym("Monaco"));
    std::vector<std::string> recent = keys(fontpanel_getrecent());
    // Monaco was chosen, then Courier, then Monaco again; the repeated choice must not add a
    // second entry.
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "Monaco"), 1);
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "Courier"), 1);
    fontpanel_addfavorite(gensym(""));
    EXPECT_FALSE(dictionary_hasentry(fontpanel_getfavorites(), gensym("")));

    // Its command shows the panel with itself as the target.
    t_atom rv;
    object_method_typed(client, gensym("showfontpanel"), 0, nullptr, &rv);
    EXPECT_EQ(atom_getlong(&rv), 1);
    EXPECT_EQ(platform_log().back(), "update 0");
    object_free(client);
    EXPECT_EQ(panel->view, nullptr);
    EXPECT_TRUE(targets().empty());
}

TEST_F(FontPanelTest, TheViewsCommandAimsThePanelAtTheSelectionElseThePatcherAndShowsIt)
{
    t_object *a = text_box(10), *b = text_box(12);
    make_view();
    auto *v = reinterpret_cast<t_patcherview *>(view);
    select({a, b});
    patcherview_showfontpanel(v);
    EXPECT_EQ(targets(), (std::vector<t_object *>{a, b}));
    EXPECT_EQ(panel->view, view);
    // Without this check, size() - 2 would wrap round to a huge index when fewer than two requests
    // were logged.
    ASSERT_GE(platform_log().size(), 2u);
    EXPECT_EQ(platform_log()[platform_log().size() - 2], "show");
    EXPECT_EQ(platform_log().back(), "update 4");
    select({});
    patcherview_showfontpanel(v);
    // With nothing selected the patcher itself becomes the only target, so the command never
    // leaves the earlier boxes in place.
    EXPECT_EQ(targets(), (std::vector<t_object *>{reinterpret_cast<t_object *>(patcher)}));
    patcherview_hidefontpanel(v);
    EXPECT_EQ(platform_log().back(), "hide");
}

// The single-object inspector (the Preferences window is one) is a font
// client: "Show Fonts" in a font row's menu aims the panel at it and shows it.
TEST_F(FontPanelTest, ShowFontsInAnInspectorsTableAimsThePanelAtTheInspectorAndShowsIt)
{
    t_object *b = text_box(10);
    t_object *insp = singleinspector_new(b);
    ASSERT_NE(insp, nullptr);
    auto *w = static_cast<t_object *>(object_attr_getobj(insp, gensym("inspector_patcher")));
    ASSERT_NE(w, nullptr);
    t_jinspector *table = nullptr;
    // The inspector's window is an ordinary patcher, so its table is found by walking the boxes
    // and comparing class names.
    for (t_object *box = jpatcher_get_firstobject(w); box; box = jbox_get_nextobject(box))
        if (object_classname(box) == gensym("inspector"))
            table = reinterpret_cast<t_jinspector *>(box);
    ASSERT_NE(table, nullptr);

    jdataview_updatefontpanelforclient(table->dv, 1);  // what the menu item calls
    EXPECT_EQ(targets(), (std::vector<t_object *>{insp}));
    EXPECT_EQ(panel->view, insp);
    EXPECT_NE(std::find(platform_log().begin(), platform_log().end(), "show"), platform_log().end());

    // A font change of the inspected object updates the panel the same way.
    platform_log().clear();
    object_attr_setfloat(b, gensym("fontsize"), 14);
    // Box b is what changed, yet the target must still be the inspector and not the box it
    // inspects.
    EXPECT_EQ(targets(), (std::vector<t_object *>{insp}));
    object_free(w);
}

TEST_F(FontPanelTest, OnlyCtrlKeysAreForwardedAndWithoutAWindowNothingTakesThem)
{
    activate(nullptr);
    EXPECT_FALSE(fontpanel_forwardkey(juce::KeyPress('n', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE(fontpanel_forwardkey(juce::KeyPress('n')));
}

TEST_F(FontPanelTest, TheWindowFieldsSetTheKroAttributesWhenTheyChange)
{
    object_attr_setfloat(kro(), gensym("fontpanelfontsize"), 12);
    FontPanelContent::chooseSize("12.02");  // within 0.05: the same size
    EXPECT_EQ(object_attr_getfloat(kro(), gensym("fontpanelfontsize")), 12);
    FontPanelContent::chooseSize("12.5");
    EXPECT_FLOAT_EQ(float(object_attr_getfloat(kro(), gensym("fontpanelfontsize"))), 12.5f);
    // A negative size is ignored, so the 12.5 set just before has to remain.
    FontPanelContent::chooseSize("-3");
    EXPECT_FLOAT_EQ(float(object_attr_getfloat(kro(), gensym("fontpanelfontsize"))), 12.5f);
    FontPanelContent::chooseFamily("No Such Family Here");  // typed names are taken as they are
    EXPECT_EQ(object_attr_getsym(kro(), gensym("fontpanelfontname")), gensym("No Such Family Here"));
    FontPanelContent::chooseFace(3);
    EXPECT_EQ(object_attr_getchar(kro(), gensym("fontpanelfontface")), 3);
    struct Case {
        double size;
        const char *text;
    };
    // The text carries only the decimals it needs: 12 has no point, while 9.25 keeps both digits.
    for (Case c : {Case{12.5, "12.5"}, Case{12, "12"}, Case{9.25, "9.25"}})
        EXPECT_EQ(fontpanel_sizetext(c.size), c.text);
}

}  // namespace
