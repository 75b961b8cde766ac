// textedit_test.cpp - editing a box's text in place: the box grows as text
// is typed and never shrinks, Return and Tab end the edit, Shift-Return
// types a line, and an edit commits as one undoable step only when the text
// changed; the view's messages that start, steer and end an edit, and the
// menu's undo and redo, which act on the edit's own history meanwhile.
#include <gtest/gtest.h>

#include <string>

#include "editor/patcherviewcommands.h"
#include "editor/textfieldcomponent.h"
#include "kro/jpatcherview.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/obex.h"
#include "kro/sysmem.h"
#include "kro/preferences.h"
#include "unlocked_fixture.h"
#include "patcher/jpatcherview_internal.h"

using namespace kro_test;

namespace {

// An object whose key filter eats "x" and turns "a" into "b".
struct Filtering {
    t_object ob;
    // Found by its offset, which register_filtering() gives to the class.
    void *obex;
};
// Null until the class is registered, which also makes it the guard against registering twice.
t_class *s_filtering = nullptr;

void *filtering_new(t_symbol *, kro_int, t_atom *) { return object_alloc(s_filtering); }

// Returning 0 drops the key and 1 lets it through. Changes are made through the pointers, and code
// and ch are changed together so that they name the same key.
kro_int filtering_keyfilter(Filtering *, t_object *, kro_int *code, kro_int *, kro_int *ch)
{
    if (*ch == 'x')
        return 0;
    if (*ch == 'a')
        *code = *ch = 'b';
    return 1;
}

void register_filtering()
{
    if (s_filtering)
        return;
    t_class *c = class_new("keyfiltering", kro_native::as_method(filtering_new), nullptr, sizeof(Filtering), nullptr,
                           A_GIMME, 0);
    class_obexoffset_set(c, kro_int(offsetof(Filtering, obex)));
    // A_CANT because the filter takes raw pointers, which a typed message could not supply.
    class_addmethod(c, kro_native::as_method(filtering_keyfilter), "keyfilter", A_CANT, 0);
    // Registered among the box classes so that an object box with the text "keyfiltering" can make
    // one.
    class_register(_common_symbols->s_box, c);
    s_filtering = c;
}

// Edits run through a box's TextfieldComponent: beginEdit() opens a text editor, keys are handed
// straight to it, and Return, Tab or endEdit() closes it. Committing changed text makes an object
// box anew, so a pointer held from before the commit, box included, must not be used afterwards;
// the tests look the box up again by its id or as the last in the list.
class TextEdit : public UnlockedTest {
protected:
    void SetUp() override
    {
        UnlockedTest::SetUp();
        // Some tests turn this on, so each one starts with it off.
        preferences_setchar(gensym("autofixwidth"), 0);
        // Replaces the reading of the real keyboard, so that an Alt key held during the run cannot
        // change a result.
        TextfieldComponent::altDown = [] { return false; };
        // Must come before open(), since the document's third box is made from this class.
        register_filtering();
        open(document_of(object_box("obj-1", "t b", 100, 100) + "," + object_box("obj-2", "t i", 100, 200) + "," +
                         object_box("obj-3", "keyfiltering", 100, 300)));
        box = box_by_id("obj-1");
    }
    void TearDown() override
    {
        // altDown is static and outlives the test, so the real reading is put back.
        TextfieldComponent::altDown = [] { return juce::ModifierKeys::getCurrentModifiers().isAltDown(); };
        UnlockedTest::TearDown();
    }
    TextfieldComponent *field(t_object *b = nullptr) { return box_view(b ? b : box)->getTextfieldComponent(); }
    juce::TextEditor *editor() { return field()->getTextEditor(); }
    // The editor tells its listeners of changes through the message loop.
    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }
    // Hands the key to the editor without needing keyboard focus, then lets the message loop run
    // so that the listeners have acted before the next key or check.
    void type(const juce::KeyPress &key)
    {
        field()->getTextEditor()->keyPressed(key);
        settle();
    }
    // Sends one key for each char, so the text must be plain ASCII; a longer UTF-8 sequence would
    // come apart.
    void type(const char *text)
    {
        for (const char *c = text; *c; c++)
            type(juce::KeyPress(*c, juce::ModifierKeys(), juce::juce_wchar(*c)));
    }
    t_rect rect(t_object *b = nullptr)
    {
        t_rect r{};
        jbox_get_patching_rect(b ? b : box, &r);
        return r;
    }
    // The text's width laid out within the box's own width.
    double laid_out_width(double limit)
    {
        // w goes in as the width to lay out within and comes back as the width the text takes.
        double w = limit, h = 0, mw = 0, mh = 0;
        kro_int lines = 0;
        object_method(jbox_get_textfield(box), gensym("getlayoutinfo"), reinterpret_cast<void *>(intptr_t(1)), &w, &h,
                      &lines, &mw, &mh);
        return w;
    }
    t_object *box = nullptr;
};

TEST_F(TextEdit, TheBoxGrowsToItsTextAndNeverShrinks)
{
    preferences_setchar(gensym("autofixwidth"), 1);
    // The box was opened with the preference off, so its text field is given the setting as well.
    object_attr_setlong(jbox_get_textfield(box), gensym("autofixwidth"), 1);
    t_rect visible{};
    object_method(view, gensym("getvisiblecanvasrect"), &visible);
    // The widest the text may get: 600, or the room from the box to the right edge of the visible
    // canvas less 5. With 0 to 600 visible and the box at 100 that is 495.
    const double limit = std::min(600.0, visible.x + visible.width - rect().x - 5);
    ASSERT_NE(field(), nullptr);
    field()->beginEdit(nullptr);
    ASSERT_TRUE(field()->isEditing());
    EXPECT_EQ(canvas()->getCurrentEditBox(), box_view(box));
    editor()->moveCaretToEnd();
    type(" and a longer text");
    EXPECT_EQ(box_text(box), "t b and a longer text");
    const double grown = rect().width;
    // 60 is the width the document gives the box.
    EXPECT_GT(grown, 60);
    // The box is 3 wider than its laid-out text.
    EXPECT_DOUBLE_EQ(grown, laid_out_width(limit) + 3);
    // The text is 21 characters long by now, so 20 backspaces leave just "t", far narrower than
    // the box.
    for (int i = 0; i < 20; i++)
        type(juce::KeyPress(juce::KeyPress::backspaceKey));
    EXPECT_DOUBLE_EQ(rect().width, grown);
}

TEST_F(TextEdit, WithAutoFixWidthLinesWrapAtTheLimit)
{
    preferences_setchar(gensym("autofixwidth"), 1);
    object_attr_setlong(jbox_get_textfield(box), gensym("autofixwidth"), 1);
    field()->beginEdit(nullptr);
    editor()->moveCaretToEnd();
    type(" word word word word word word word word word word word word word word word word word word word word");
    type(" word word word word word word word word word word word word word word word word word word word word");
    const t_rect r = rect();
    t_rect visible{};
    object_method(view, gensym("getvisiblecanvasrect"), &visible);
    // The same limit as in the growing test, with the 3 the box adds to its text.
    EXPECT_LE(r.width, std::min(600.0, visible.x + visible.width - r.x - 5) + 3);
    // The document makes the box 22 high, so more than 30 means the text has wrapped.
    EXPECT_GT(r.height, 30);  // more than one line
}

TEST_F(TextEdit, ReturnAndTabEndTheEdit)
{
    field()->beginEdit(nullptr);
    editor()->moveCaretToEnd();
    type(juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE(field()->isEditing());
    EXPECT_TRUE(editor()->getText().contains("\n"));
    // Takes the new line out again, so that the committed text is "t b1".
    type(juce::KeyPress(juce::KeyPress::backspaceKey));
    type("1");
    type(juce::KeyPress(juce::KeyPress::returnKey));
    // The object box was made anew, as one undoable step.
    t_object *remade = last_box();
    // The new box is last in the patcher's list; box still points to the old one.
    ASSERT_NE(remade, nullptr);
    EXPECT_EQ(box_text(remade), "t b1");
    EXPECT_EQ(canvas()->getCurrentEditBox(), nullptr);
    EXPECT_EQ(undoname(), "Typing");
    // Tab ends without selecting.
    t_object *other = box_by_id("obj-2");
    // Return selects the box it remade, so the selection is cleared before trying Tab.
    canvas()->setSelectedBoxes(0, nullptr);
    field(other)->beginEdit(nullptr);
    field(other)->getTextEditor()->moveCaretToEnd();
    // The type() helpers write to the field of box, which was replaced above, so the keys go
    // straight to the other box's editor.
    field(other)->getTextEditor()->keyPressed(juce::KeyPress('x', juce::ModifierKeys(), 'x'));
    settle();
    field(other)->getTextEditor()->keyPressed(juce::KeyPress(juce::KeyPress::tabKey));
    EXPECT_EQ(canvas()->getCurrentEditBox(), nullptr);
    for (t_object *b = jpatcher_get_firstobject(&patcher->p_ob); b; b = jbox_get_nextobject(b))
        EXPECT_FALSE(box_view(b)->isSelected());
}

TEST_F(TextEdit, AnUnchangedEditCommitsNothing)
{
    const std::string before = undoname();
    field()->beginEdit(nullptr);
    editor()->moveCaretToEnd();
    field()->endEdit();
    EXPECT_FALSE(field()->isEditing());
    EXPECT_EQ(undoname(), before);
    EXPECT_EQ(box_by_id("obj-1"), box);  // not made anew
}

TEST_F(TextEdit, ReturnSelectsTheRemadeBox)
{
    // With nothing selected beforehand, the selection found at the end can only come from the
    // edit.
    canvas()->setSelectedBoxes(0, nullptr);
    field()->beginEdit(nullptr);
    editor()->moveCaretToEnd();
    type("1");
    type(juce::KeyPress(juce::KeyPress::returnKey));
    t_object *remade = box_by_id("obj-1");  // the box keeps its id
    ASSERT_NE(remade, nullptr);
    EXPECT_EQ(box_text(remade), "t b1");
    ASSERT_NE(box_view(remade), nullptr);
    EXPECT_TRUE(box_view(remade)->isSelected());
}

TEST_F(TextEdit, AltAtTheEndInvertsFixWidth)
{
    // Each box is far wider than its text; a fitted box is as wide as its text.
    for (bool alt : {false, true}) {
        // Each round has its own box, so neither starts from one that was already edited or
        // fitted.
        box = box_by_id(alt ? "obj-2" : "obj-1");
        t_rect r = rect();
        r.width = 300;
        jbox_set_patching_rect(box, &r);
        // Set before endEdit(), as the key counts when the edit ends. With the preference off the
        // width of 300 is kept; Alt turns that round and the box is fitted to its text.
        TextfieldComponent::altDown = [alt] { return alt; };
        field()->beginEdit(nullptr);
        editor()->moveCaretToEnd();
        type("1");
        field()->endEdit();
        t_object *remade = box_by_id(alt ? "obj-2" : "obj-1");  // the box keeps its id
        ASSERT_NE(remade, nullptr);
        ASSERT_EQ(box_text(remade), alt ? "t i1" : "t b1") << alt;
        t_rect after{};
        // Reads the remade box, as rect() without an argument would ask the old one.
        jbox_get_patching_rect(remade, &after);
        if (alt)
            EXPECT_LT(after.width, 150) << "fitted to its text";
        else
            EXPECT_EQ(after.width, 300);
    }
}

TEST_F(TextEdit, TheKeyFilterEatsOrChangesKeys)
{
    box = box_by_id("obj-3");
    // Without its object the box would have no key filter to try.
    ASSERT_NE(jbox_get_object(box), nullptr);
    field()->beginEdit(nullptr);
    editor()->moveCaretToEnd();
    // The space passes, "x" is dropped, "a" arrives as "b" and "z" passes, which leaves " bz".
    type(" xaz");
    EXPECT_EQ(editor()->getText(), "keyfiltering bz");
    field()->endEdit();
}

TEST_F(TextEdit, InsertboxtextStartsEditingTheBoxWithTheText)
{
    object_method(view, gensym("insertboxtext"), box, "pack");
    ASSERT_EQ(canvas()->getCurrentEditBox(), box_view(box));
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(editor()->getText().contains("pack")) << editor()->getText();
    // Another box: its edit takes over.
    t_object *other = box_by_id("obj-2");
    // Sent while the first box is still being edited, as the canvas has one current edit box at a
    // time.
    object_method(view, gensym("insertboxtext"), other, "zl");
    EXPECT_EQ(canvas()->getCurrentEditBox(), box_view(other));
    EXPECT_TRUE(field(other)->getTextEditor()->getText().contains("zl"));
}

TEST_F(TextEdit, TheViewsEditMessagesStartSteerAndEndTheEdit)
{
    auto *v = reinterpret_cast<t_patcherview *>(view);
    t_atom a = obj(box);
    patcherview_begineditbox(v, nullptr, 1, &a);
    ASSERT_EQ(canvas()->getCurrentEditBox(), box_view(box));
    t_atom range[2] = {lng(0), lng(1)};
    patcherview_seteditboxhighlightedregion(v, nullptr, 2, range);
    EXPECT_EQ(editor()->getHighlightedRegion(), juce::Range<int>(0, 1));
    patcherview_seteditboxhighlightedregion(v, nullptr, 1, range);  // one atom: nothing
    EXPECT_EQ(editor()->getHighlightedRegion(), juce::Range<int>(0, 1));
    t_atom caret = lng(2);
    patcherview_seteditboxcaretposition(v, nullptr, 1, &caret);
    EXPECT_EQ(editor()->getCaretPosition(), 2);
    patcherview_endeditbox(v);
    EXPECT_EQ(canvas()->getCurrentEditBox(), nullptr);
    // Nothing is checked after this call; it only has to return with no editor open.
    patcherview_seteditboxcaretposition(v, nullptr, 1, &caret);  // no edit: nothing
}

// The messages as their senders pass them: the box itself, a caret position,
// a start and a number of characters (negative: to the end of the text).
TEST_F(TextEdit, TheViewsEditMessagesTakeTheBoxAndNumbersAsTheirSendersPassThem)
{
    object_method(view, gensym("begineditbox"), box);
    ASSERT_EQ(canvas()->getCurrentEditBox(), box_view(box));
    ASSERT_EQ(editor()->getText(), "t b");
    // The message carries its arguments untyped, so the number is passed at the full width of a
    // kro_word.
    object_method(view, gensym("seteditboxcaretposition"), kro_word(1));
    EXPECT_EQ(editor()->getCaretPosition(), 1);
    // The text has three characters, and the end is start + count held to 3: {2, 1} and {2,
    // INT32_MAX} both give 2 to 3. In the latter, adding in 32 bits would overflow. A negative
    // count runs to the end, and 0 leaves an empty selection at start.
    const struct {
        kro_word start, count;
        juce::Range<int> selected;
    } cases[] = {{0, -1, {0, 3}}, {2, 1, {2, 3}}, {1, -1, {1, 3}}, {0, 99, {0, 3}}, {1, 0, {1, 1}},
                 {2, INT32_MAX, {2, 3}}};
    for (const auto &c : cases) {
        object_method(view, gensym("seteditboxhighlightedregion"), c.start, c.count);
        EXPECT_EQ(editor()->getHighlightedRegion(), c.selected) << c.start << " " << c.count;
    }
    field()->endEdit();
}

// "selectbox" to the patcher: its view edits the box with all its text selected.
TEST_F(TextEdit, SelectboxToThePatcherEditsTheBoxWithAllItsTextSelected)
{
    t_atom id = sym("obj-2");
    ASSERT_EQ(object_method_typed(&patcher->p_ob, gensym("selectbox"), 1, &id, nullptr), 0);
    t_object *other = box_by_id("obj-2");
    ASSERT_EQ(canvas()->getCurrentEditBox(), box_view(other));
    // "t i" is three characters long, so 0 to 3 is the whole text.
    EXPECT_EQ(field(other)->getTextEditor()->getHighlightedRegion(), juce::Range<int>(0, 3));
    field(other)->endEdit();
}

TEST_F(TextEdit, UndoAndRedoFollowTheEditsOwnHistoryAndLeaveThePatchersAlone)
{
    auto *v = reinterpret_cast<t_patcherview *>(view);
    const std::string before = undoname();
    canvas()->beginEditBox(box, nullptr);
    ASSERT_NE(editor(), nullptr);
    editor()->moveCaretToEnd();
    EXPECT_EQ(patcherview_undo_enable(v, gensym("undo")), 0) << "nothing typed yet";
    type("x");
    ASSERT_EQ(editor()->getText(), "t bx");
    EXPECT_NE(patcherview_undo_enable(v, gensym("undo")), 0);
    EXPECT_EQ(patcherview_redo_enable(v, gensym("redo")), 0);
    // With an edit open, undo acts on the editor's history: the typed "x" goes, which leaves
    // nothing more to undo and one step to redo.
    patcherview_undo(v);
    settle();
    EXPECT_EQ(editor()->getText(), "t b");
    EXPECT_EQ(patcherview_undo_enable(v, gensym("undo")), 0);
    EXPECT_NE(patcherview_redo_enable(v, gensym("redo")), 0);
    patcherview_redo(v);
    settle();
    EXPECT_EQ(editor()->getText(), "t bx");
    // The edit is still open and uncommitted, so the name on top must be the one from before it.
    EXPECT_EQ(undoname(), before) << "the patcher's history was not touched";
}

}  // namespace
