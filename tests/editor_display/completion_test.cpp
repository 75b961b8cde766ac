// completion_test.cpp - the class-name completion list over a text editor:
// filling in the best match with its tail selected, closing on a fully
// typed single match, its size, and which keys query again.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "editor/boxcomponent.h"
#include "editor/completion.h"
#include "editor/patchercomponent.h"
#include "editor/textfieldcomponent.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/loader.h"
#include "kro/path.h"
#include "support/kernel_env.h"
#include "support/pumping.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"

namespace {

// A completion object answering from a list of names.
struct Provider {
    // Has to stay the first member: the pointer from object_alloc is used as a Provider, and the
    // method gets the object's address back as a Provider.
    t_object ob;
    // Borrowed from the fixture, like the counter below, so a test can change the names or read
    // the count while the list holds this object.
    std::vector<std::string> *names;
    int *queries;
};

// Answers with the names that begin with typed, in the order of the vector. The array is newly
// allocated for each answer and not kept here; with no match the count is 0 and the array null.
void provider_query(Provider *x, const char *typed, kro_int *count, t_symbol ***out)
{
    (*x->queries)++;
    std::vector<t_symbol *> found;
    // rfind from position 0 can only match at the start, so this is a prefix test: "me" finds both
    // default names, "met" only "metro", and an empty string every name.
    for (const std::string &n : *x->names)
        if (n.rfind(typed, 0) == 0)
            found.push_back(gensym(n.c_str()));
    *count = kro_int(found.size());
    *out = nullptr;
    if (found.empty())
        return;
    *out = static_cast<t_symbol **>(sysmem_newptr(kro_int(found.size() * sizeof(t_symbol *))));
    std::copy(found.begin(), found.end(), *out);
}

t_class *provider_class()
{
    static t_class *c = nullptr;
    // Registered once per process, since each test's SetUp comes through here.
    if (!c) {
        c = class_new("completiontestprovider", nullptr, nullptr, sizeof(Provider), nullptr, 0);
        class_addmethod(c, kro_native::as_method(provider_query), "autocompletion_query", A_CANT, 0);
        class_register(_common_symbols->s_nobox, c);
    }
    return c;
}

class Completion : public ::testing::Test {
protected:
    void SetUp() override
    {
        provider = static_cast<Provider *>(object_alloc(provider_class()));
        provider->names = &names;
        provider->queries = &queries;
        editor.setSize(120, 20);
        list = std::make_unique<AutoCompletionComponent>(&editor, &provider->ob);
        // OnlyTypedCharactersQueryAgain ends with this preference at 1, so it is put back for each
        // test.
        preferences_setchar(gensym("politeautocompletion"), 0);
    }
    void TearDown() override
    {
        // The list was given the provider's object and the editor, so it goes before either of
        // them.
        list.reset();
        object_free(provider);
    }
    // Types a character the way the box's editor does: into the editor, then to the list.
    void type(juce::juce_wchar ch, juce::ModifierKeys mods = {})
    {
        const juce::KeyPress key(int(ch), mods, ch);
        // The text goes in first, so the list finds the new character already in the editor when
        // told of the key. Inserting also replaces any selected tail.
        editor.insertTextAtCaret(juce::String::charToString(ch));
        list->notifyKeyPressed(key);
    }
    std::string selected() const { return editor.getHighlightedText().toStdString(); }

    // Both share "me" and part at the third letter; "message" comes first, which makes it the
    // match filled in for "me".
    std::vector<std::string> names{"message", "metro"};
    int queries = 0;
    Provider *provider = nullptr;
    juce::TextEditor editor;
    std::unique_ptr<AutoCompletionComponent> list;
};

TEST_F(Completion, TheBestMatchIsFilledInWithItsTailSelected)
{
    type('m');
    type('e');
    EXPECT_EQ(editor.getText(), "message");
    // "message" less the typed "me".
    EXPECT_EQ(selected(), "ssage");
    EXPECT_TRUE(list->listBoxVisible());
    type('t');  // replaces the selected tail
    EXPECT_EQ(editor.getText(), "metro");
    EXPECT_EQ(selected(), "ro");
    // Down and up choose among the names shown.
    editor.setText("me", false);
    // setText was told to send no change message and no key was pressed, so the completion is
    // asked for directly.
    list->tryToComplete();
    list->notifyKeyPressed(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(editor.getText(), "metro");
    list->notifyKeyPressed(juce::KeyPress(juce::KeyPress::upKey));
    EXPECT_EQ(editor.getText(), "message");
}

TEST_F(Completion, AFullyTypedSingleMatchOrNoMatchCloses)
{
    editor.setText("metro", false);
    list->tryToComplete();
    EXPECT_FALSE(list->listBoxVisible());
    // Opens the list again, so that the close after "zz" is a real change.
    editor.setText("me", false);
    list->tryToComplete();
    EXPECT_TRUE(list->listBoxVisible());
    editor.setText("zz", false);
    list->tryToComplete();
    EXPECT_FALSE(list->listBoxVisible());
}

TEST_F(Completion, AtMostSevenRowsShow)
{
    names.clear();
    // Gives name10 to name21, all of one length, so none is a prefix of another, and five more
    // than the rows that fit.
    for (int i = 0; i < 12; i++)
        names.push_back("name" + std::to_string(i + 10));
    type('n');
    ASSERT_TRUE(list->listBoxVisible());
    const int row = list->getListBox()->getRowHeight();
    EXPECT_EQ(list->getWidth(), 200);
    EXPECT_EQ(list->getHeight(), 7 * row + 2);
    // The limit is on the rows shown, not on the names held: all twelve stay.
    EXPECT_EQ(list->getNames().size(), 12u);
}

TEST_F(Completion, OnlyTypedCharactersQueryAgain)
{
    type('m');
    const int after = queries;
    list->notifyKeyPressed(juce::KeyPress(juce::KeyPress::F1Key));
    // This key carries the character 'e' too; the command modifier alone must keep it from
    // querying.
    list->notifyKeyPressed(juce::KeyPress('e', juce::ModifierKeys::commandModifier, 'e'));
    list->notifyKeyPressed(juce::KeyPress(juce::KeyPress::leftKey));
    EXPECT_EQ(queries, after);
    // After Backspace a polite list stays away for the rest of the edit.
    for (bool polite : {false, true}) {
        preferences_setchar(gensym("politeautocompletion"), polite ? 1 : 0);
        // A fresh list for each pass, made after the preference is set, so no earlier key counts
        // against it.
        list = std::make_unique<AutoCompletionComponent>(&editor, &provider->ob);
        list->notifyKeyPressed(juce::KeyPress(juce::KeyPress::backspaceKey));
        EXPECT_FALSE(list->listBoxVisible());
        // Counted after Backspace, so only the query for 'e' is measured: one more when not
        // polite, none when polite.
        const int before = queries;
        type('e');
        EXPECT_EQ(queries, before + (polite ? 0 : 1)) << polite;
    }
}

// In a document shown in its window, an object box's edit makes the list,
// placed 4 pixels below the editor.
TEST(CompletionInABox, TheListSitsFourPixelsBelowTheEditor)
{
    jpatcher_api_init();
    // Set before the edit begins, since that is when the box makes its list.
    preferences_setchar(gensym("autocompletion"), 1);
    const short folder = path_fromfsref(kro_fixture_path("editor").c_str());
    auto *patcher = static_cast<t_object *>(fileload("canvas_three.kropat", folder));
    ASSERT_NE(patcher, nullptr);
    t_object *view = jpatcher_vis(reinterpret_cast<t_jpatcher *>(patcher));
    ASSERT_NE(view, nullptr);
    auto *canvas = static_cast<PatcherComponent *>(reinterpret_cast<t_patcherview *>(view)->patchercomponent);
    // The positions compared below are on the screen, so the canvas has to be showing first.
    ASSERT_TRUE(kro_test::pump_for("the canvas showing", [&] { return canvas->isShowing(); }));
    BoxComponent *box = canvas->boxComponentFromBox(jpatcher_get_firstobject(patcher));
    ASSERT_NE(box, nullptr);
    TextfieldComponent *field = box->getTextfieldComponent();
    ASSERT_NE(field, nullptr);
    field->beginEdit(nullptr);
    ASSERT_NE(field->getTextEditor(), nullptr);
    AutoCompletionComponent *list = field->getAutoCompletion();
    ASSERT_NE(list, nullptr);
    const juce::Rectangle<int> editor = field->getTextEditor()->getScreenBounds();
    EXPECT_EQ(list->getX(), editor.getX());
    // An editor whose bottom is at 120 puts the list's top at 124.
    EXPECT_EQ(list->getY(), editor.getBottom() + 4);
    // Ends the edit while the box still exists; freeing the patcher comes after, and none of the
    // pointers above are used again.
    field->endEdit();
    object_free(patcher);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

}  // namespace
