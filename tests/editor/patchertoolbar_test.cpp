// patchertoolbar_test.cpp - the patcher toolbar's items from a definition,
// its refresh timer, buttons without icons, the caption's place, and the
// modal editor's place and keys.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/patchertoolbarcomponent.h"
#include "kro/atom.h"
#include "kro/dictionary.h"
#include "kro/json.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "shell/jmenu.h"
#include "shell/jmenu_internal.h"
#include "shell/modaleditorwindow.h"
#include "support/kernel_env.h"
#include "obex/json_internal.h"

namespace {

// Feeds a JSON interface definition to the menu code. The result atom starts as a long, so a parse
// that sets nothing fails the A_OBJ check instead of handing on garbage. That ASSERT returns only
// from this function, and the calling SetUp goes on. The dictionary is freed here, after the
// interface has been read from it.
void load(const char *text)
{
    t_jsonreader *r = jsonreader_new();
    t_atom result;
    atom_setlong(&result, 0);
    jsonreader_parse(r, text, &result);
    jsonreader_free(r);
    ASSERT_EQ(result.a_type, A_OBJ);
    jmenu_interface_fromdictionary(static_cast<t_object *>(result.a_w.w_obj));
    object_free(result.a_w.w_obj);
}

class PatcherToolbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        // Commands and toolbars are shared state outside the fixture, so they are reset before
        // loading and again in TearDown.
        jmenu_reset();
        load(R"({"interface": {
          "commands": [{"message": "a", "label": "A", "icon": "no-such-icon"},
                       {"message": "b", "label": "B", "caption": "Bee"},
                       {"message": "c", "label": "C", "flags": 64}],
          "toolbars": [{"id": "tb", "commands": ["a", "-", "b", "--", "c"]}]}})");
    }
    void TearDown() override { jmenu_reset(); }

    // As a member it is built before SetUp and destroyed after TearDown, so JUCE is running for
    // every toolbar a test body makes.
    juce::ScopedJuceInitialiser_GUI toolkit_;
};

TEST_F(PatcherToolbarTest, ItemIdsAndTheDefaultSetFollowTheDefinition)
{
    PatcherToolbarComponent toolbar(nullptr, gensym("tb"));
    juce::Array<int> defaults, all;
    toolbar.getFactory()->getDefaultItemSet(defaults);
    toolbar.getFactory()->getAllToolbarItemIds(all);
    // A command's id is its place in the list counted from 1, and separators use up a place: "a"
    // is 1, "b" is 3, "c" is 5. "-" and "--" become JUCE's fixed ids for a separator bar (-1) and
    // a flexible spacer (-3).
    EXPECT_EQ(defaults, juce::Array<int>({1, -1, 3, -3, 5}));
    EXPECT_EQ(all, juce::Array<int>({1, 3, 5, -1, -3}));
    EXPECT_EQ(toolbar.getNumItems(), 5);
}

TEST_F(PatcherToolbarTest, InactiveToolbarsStopTheirTimerAndDisableButtons)
{
    PatcherToolbarComponent toolbar(nullptr, gensym("tb"));
    toolbar.setBounds(0, 0, 300, 24);
    toolbar.setVisible(true);
    toolbar.setActive(true);
    EXPECT_TRUE(toolbar.timerRunning());
    EXPECT_EQ(toolbar.timerInterval(), 333);
    EXPECT_TRUE(toolbar.getItemComponent(0)->isEnabled());
    toolbar.setActive(false);
    EXPECT_FALSE(toolbar.timerRunning());
    // Items 1 and 3 are the separator and the spacer, so only the even indexes are buttons.
    for (int i : {0, 2, 4})
        EXPECT_FALSE(toolbar.getItemComponent(i)->isEnabled()) << i;
    toolbar.setIsMouseInside(true);  // the mouse brings the states back
    EXPECT_TRUE(toolbar.getItemComponent(0)->isEnabled());
}

TEST_F(PatcherToolbarTest, AMissingIconShowsItsNameAndCaptionsSitBelow)
{
    PatcherToolbarComponent toolbar(nullptr, gensym("tb"));
    auto *button = dynamic_cast<PatcherToolbarButton *>(toolbar.getItemComponent(0));
    ASSERT_NE(button, nullptr);
    auto *text = dynamic_cast<juce::DrawableText *>(button->getIcon());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getText(), "no-such-icon");
    EXPECT_EQ(toolbar.getItemComponent(2)->getButtonText(), "Bee");
    EXPECT_FALSE(button->shouldDestroyCaptionOnClick());
    // "c" is the command defined with flags 64; "a" has no flags and answers false.
    EXPECT_TRUE(dynamic_cast<PatcherToolbarButton *>(toolbar.getItemComponent(4))->shouldDestroyCaptionOnClick());
    // The caption is centred under the button with a gap of 2: x is 100 + 12 - 20 = 92, y is 50 +
    // 24 + 2 = 76.
    EXPECT_EQ(ToolbarCaptionComponent::placeFor(100, 50, 24, 24, 40), juce::Point<int>(100 + 12 - 20, 50 + 24 + 2));
}

// Rows of the toolbar image that hold dark text pixels in [x0, x1).
int inked_rows(const juce::Image &image, int x0, int x1)
{
    int rows = 0;
    for (int y = 0; y < image.getHeight(); y++) {
        bool ink = false;
        for (int x = x0; x < x1 && !ink; x++)
            ink = image.getPixelAt(x, y).getBrightness() < 0.5f;
        rows += ink ? 1 : 0;
    }
    return rows;
}

TEST_F(PatcherToolbarTest, ButtonsWithoutAnIconShowTheirLabelReadably)
{
    PatcherToolbarComponent toolbar(nullptr, gensym("tb"));
    toolbar.setBounds(0, 0, 400, 26);
    toolbar.setVisible(true);
    toolbar.setActive(true);  // enabled: drawn at full strength
    auto *c = dynamic_cast<PatcherToolbarButton *>(toolbar.getItemComponent(4));
    ASSERT_NE(c, nullptr);
    auto *text = dynamic_cast<juce::DrawableText *>(c->getIcon());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getText(), "C") << "the label, not the command's name";
    auto *b = toolbar.getItemComponent(2);
    EXPECT_EQ(dynamic_cast<juce::DrawableText *>(dynamic_cast<PatcherToolbarButton *>(b)->getIcon())->getText(), "Bee")
        << "the caption when there is one";
    // The image has the toolbar's size, so item positions serve directly as pixel columns.
    juce::Image image(juce::Image::ARGB, 400, 26, true);
    {
        juce::Graphics g(image);
        // The cleared image is transparent black, which inked_rows would take for text, so it
        // needs a light ground first.
        g.fillAll(juce::Colours::white);
        toolbar.paintEntireComponent(g, true);
    }
    for (auto *item : {b, toolbar.getItemComponent(4)}) {
        const int rows = inked_rows(image, item->getX(), item->getRight());
        // Too few rows means shrunken text; more than 16 of the 26 would mean something other than
        // one line of text.
        EXPECT_GE(rows, 7) << "text of a 12-point font, not a few pixels";
        EXPECT_LE(rows, 16);
    }
    EXPECT_GE(b->getWidth(), juce::Font(12.0f).getStringWidth("Bee")) << "the button is as wide as its text";
}

TEST(ModalEditorTest, TheWindowStaysOnTheDisplay)
{
    juce::Rectangle<int> display(0, 0, 1280, 1024);
    // The window opens 25 pixels right of and below the given point.
    EXPECT_EQ(ModalEditorWindow::placeFor({100, 100}, display), juce::Rectangle<int>(125, 125, 418, 260));
    // Unshifted, it would run from 1295 to 1713, so the right edge is held at 1280. Likewise
    // below, 1000 + 25 + 260 = 1285 is held at 1024.
    juce::Rectangle<int> right = ModalEditorWindow::placeFor({1270, 100}, display);
    EXPECT_EQ(right.getRight(), 1280);
    EXPECT_EQ(ModalEditorWindow::placeFor({100, 1000}, display).getBottom(), 1024);
}

TEST(ModalEditorTest, ReturnConfirmsWithFlagOneAndEscapeCancels)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    juce::Component anchor;
    for (int flag : {1, 0}) {
        ModalEditorWindow w(&anchor, "text", "Label", flag);
        EXPECT_EQ(w.getEditorText(), "text");
        // This returns at once, without running a loop or taking the focus, so the key handlers
        // can be called directly below.
        w.enterModalState(false);
        juce::TextEditor &editor = w.getContent()->getEditor();
        // With flag 0 Return belongs to the text, so that round ends with Escape.
        EXPECT_EQ(editor.getReturnKeyStartsNewLine(), flag == 0);
        if (flag == 1) {
            w.getContent()->textEditorReturnKeyPressed(editor);
            EXPECT_EQ(w.getResult(), 1);
        } else {
            w.getContent()->textEditorEscapeKeyPressed(editor);
            EXPECT_EQ(w.getResult(), 0);
        }
        EXPECT_FALSE(w.isCurrentlyModal());
    }
}

TEST(ProgressDialogTest, OnlyACancelableDialogHasCancel)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    int called = 0;
    // The second argument is given only here; left out, as below, the dialog is cancelable.
    ModelessProgressDialog plain("Work", false);
    EXPECT_EQ(plain.getContent()->cancel, nullptr);
    ModelessProgressDialog cancelable("Work");
    cancelable.setCancelCallback([&] { called++; });
    cancelable.setProgress(0.5);
    EXPECT_EQ(cancelable.getContent()->progress, 0.5);
    ASSERT_NE(cancelable.getContent()->cancel, nullptr);
    // The handler tells buttons apart by pointer, so the dialog's own cancel button is passed in
    // place of a real click.
    cancelable.getContent()->buttonClicked(cancelable.getContent()->cancel.get());
    EXPECT_EQ(called, 1);
}

}  // namespace
