// panels_test.cpp - the shared panels on the private X server: the colour
// picker's modal run and how it ends, the "Fonts" window, the text dialog
// (in the toolkit's own modal loop and scripted by a test runner) and the
// box editor dialog.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

#include "editor/canvas_fixture.h"
#include "kro/fontpanel.h"
#include "kro/sysmem.h"
#include "reference/colourselector.h"
#include "reference/fontpanelwindow.h"
#include "reference/jdialog.h"
#include "reference/swatches.h"
#include "shell/modaleditorwindow.h"
#include "reference/fontpanel_internal.h"

using namespace kro_test;

namespace {

// The program's X server and toolkit are set up by patcherviewcommands_test.cpp.

// Runs fn from the message loop once the modal loop has started.
void soon(std::function<void()> fn) { juce::Timer::callAfterDelay(200, std::move(fn)); }

// The picker and dialog tests drive a panel from inside its own modal run: the call that shows it
// returns once something has ended it, so the ending is arranged beforehand. There are two ways to
// do so. soon() posts a callback that the message loop runs while the panel is up, and
// jdialog_setrunner() puts a function in place of the toolkit's loop, which gets the dialog and
// returns its answer. The runner is shared by the whole process and is therefore cleared after
// each test. The remaining tests look at the "Fonts" window and at the keys it passes to the
// active window.
class PanelsTest : public CanvasTest {
protected:
    void TearDown() override
    {
        // The runners capture locals of their test by reference, so one left in place would be
        // called by a later test after those locals are gone.
        jdialog_setrunner({});
        CanvasTest::TearDown();
    }
};

TEST_F(PanelsTest, ThePickerRunsModallyBesideItsComponentAndReturnOrAClickElsewhereEndsIt)
{
    // The box's component is what the picker is placed beside, so box, view and a canvas on the
    // desktop have to exist before showAt().
    t_object *box = make_box({20, 20, 60, 20});
    make_view();
    canvas()->addToDesktop(0);
    canvas()->setVisible(true);
    // Way 0 ends the run with Return; way 1 calls what the toolkit calls on the modal component
    // when a click lands on a component it blocks.
    for (int way = 0; way < 2; way++) {
        ColourSelectorWithSwatches picker(29, 4, 7);
        bool wasModal = false;
        // Posted before showAt() because that call blocks; the timer fires inside its modal loop.
        // Both captured locals outlive the call, so the references stay valid.
        soon([&] {
            wasModal = picker.isCurrentlyModal() && picker.isOnDesktop();
            if (way == 0)
                picker.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
            else
                picker.inputAttemptWhenModal();
        });
        EXPECT_EQ(picker.showAt(box_view(box)), 0);
        EXPECT_TRUE(wasModal) << way;
        EXPECT_FALSE(picker.isCurrentlyModal());
        // Placed next to the box, the same size.
        EXPECT_EQ(picker.getWidth(), 300);
    }
    canvas()->removeFromDesktop();
    swatches_reset();
}

TEST_F(PanelsTest, TheFontsWindowFloatsOnTopAndShowsAndHides)
{
    t_fontpanel *panel = fontpanel_getinstance();
    ASSERT_NE(panel, nullptr);
    // The window has to be hidden at the start, so a test that shows it must hide it again, as
    // this one does at its end.
    EXPECT_EQ(fontpanel_isvisible(), 0);
    fontpanel_platform_makevisible(panel, 1);
    EXPECT_EQ(fontpanel_isvisible(), 1);
    juce::TopLevelWindow *fonts = nullptr;
    // The window is found by its title among the toolkit's top-level windows; if several had that
    // title, the last would be taken.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); i++)
        if (juce::TopLevelWindow::getTopLevelWindow(i)->getName() == "Fonts")
            fonts = juce::TopLevelWindow::getTopLevelWindow(i);
    ASSERT_NE(fonts, nullptr);
    EXPECT_TRUE(fonts->isAlwaysOnTop());
    auto *fields = dynamic_cast<FontPanelContent *>(
        dynamic_cast<juce::ResizableWindow *>(fonts)->getContentComponent());
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->face.getNumItems(), 4);
    // Item indexes start at 0, so 3 is the last of the four styles.
    EXPECT_EQ(fields->face.getItemText(3), "Bold Italic");
    fontpanel_platform_makevisible(panel, 0);
    EXPECT_EQ(fontpanel_isvisible(), 0);
}

TEST_F(PanelsTest, TheTextDialogRunsInTheToolkitsModalLoop)
{
    soon([] {
        auto *w = dynamic_cast<juce::AlertWindow *>(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(w, nullptr);
        // The field is looked up by name, and its text has to be in place before the modal state
        // ends, because the dialog reads it on the way out.
        w->getTextEditor("dialtext")->setText("typed");
        w->exitModalState(1);
    });
    const char *text = nullptr;
    EXPECT_EQ(jdialog_showtext("Name?", "", nullptr, &text), 1);
    EXPECT_STREQ(text, "typed");
    soon([] {
        if (auto *w = juce::Component::getCurrentlyModalComponent())
            w->exitModalState(0);
    });
    // text still points at "typed" from the first call, so the null check shows that a cancelled
    // dialog clears the pointer.
    EXPECT_EQ(jdialog_showtext("Name?", "x", nullptr, &text), 0);
    EXPECT_EQ(text, nullptr);
}

TEST_F(PanelsTest, TheBoxEditorNeedsAViewAndConfirmsByReturnOnlyWithFlagZero)
{
    t_object *box = make_box({10, 10, 50, 20});
    bool shown = false;
    // Types a line and presses Return: confirms with flag bit 0, else the line
    // grows and only OK confirms.
    jdialog_setrunner([&](juce::Component &window) {
        shown = true;
        auto &w = dynamic_cast<ModalEditorWindow &>(window);
        juce::TextEditor &e = w.getContent()->getEditor();
        // Moving the caret first makes the insertion append: "text" becomes "text more".
        e.moveCaretToEnd();
        e.insertTextAtCaret(" more");
        e.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        // The result stays negative until the dialog is answered, so this branch runs for flags 0
        // alone. The button is found by name and handed straight to the content's click handler,
        // without a mouse event.
        if (w.getResult() < 0) {
            for (int i = 0; i < w.getContent()->getNumChildComponents(); i++)
                if (auto *b = dynamic_cast<juce::TextButton *>(w.getContent()->getChildComponent(i)))
                    if (b->getName() == "OK")
                        w.getContent()->buttonClicked(b);
        }
        return w.getResult();
    });
    char *result = nullptr;
    // Without a view the call gives up before it reaches the runner, which is why shown stays
    // false.
    EXPECT_EQ(jdialog_boxeditorwindow(box, nullptr, "label", "text", 1, &result), -1);  // no view yet
    EXPECT_FALSE(shown);
    EXPECT_EQ(result, nullptr);

    make_view();
    struct Case {
        kro_int flags;
        const char *text;
    };
    // With flags 1 Return ends the dialog and leaves "text more"; with flags 0 the same key adds a
    // newline, so OK returns "text more\n".
    for (const Case &c : {Case{1, "text more"}, Case{0, "text more\n"}}) {
        EXPECT_EQ(jdialog_boxeditorwindow(box, nullptr, "label", "text", c.flags, &result), 0);
        ASSERT_NE(result, nullptr);
        EXPECT_STREQ(result, c.text);
        // The returned text belongs to the caller and is released before the next round overwrites
        // the pointer.
        sysmem_freeptr(result);
    }
    // A runner that answers 0 counts as a cancel: the call gives -1 and sets result to null,
    // although it still held the pointer from the last round.
    jdialog_setrunner([](juce::Component &) { return 0; });
    EXPECT_EQ(jdialog_boxeditorwindow(box, view, "label", "text", 1, &result), -1);
    EXPECT_EQ(result, nullptr);
}

TEST_F(PanelsTest, TheTextDialogAnswersCancelWithNullAndOkWithTheFieldEvenEmpty)
{
    struct Case {
        const char *typed;
        int answer;
        kro_int result;
        const char *text;
    };
    // Cancel with "hello" typed gives 0 and null, so the typed text is dropped; OK on an empty
    // field gives 1 and "", which a caller can tell from a cancel.
    for (const Case &c : {Case{"hello", 0, 0, nullptr}, Case{"", 1, 1, ""}, Case{"a b", 1, 1, "a b"}}) {
        jdialog_setrunner([&](juce::Component &window) {
            auto &w = dynamic_cast<juce::AlertWindow &>(window);
            EXPECT_EQ(w.getTextEditorContents("dialtext"), "start");
            w.getTextEditor("dialtext")->setText(c.typed);
            // OK or Cancel, through the buttons and their shortcut keys.
            const int key = c.answer ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey;
            EXPECT_TRUE(window.keyPressed(juce::KeyPress(key)));
            return c.answer;
        });
        // A start value that is neither null nor a typed text, so either outcome shows that the
        // call wrote through the pointer.
        const char *text = "<unset>";
        EXPECT_EQ(jdialog_showtext("Name?", "start", nullptr, &text), c.result);
        if (c.text)
            EXPECT_STREQ(text, c.text);
        else
            EXPECT_EQ(text, nullptr);
    }
}

// A window object whose native window is a recording component's.
struct KeyWind {
    // The object header has to come first, since the object functions treat a KeyWind as a
    // t_object.
    t_object ob;
    // Not owned: it points at a component on the test's stack, which outlives the object.
    juce::Component *component;
};

// Gives null while the component has no peer, that is, before it is added to the desktop.
void *keywind_getsyswind(KeyWind *x)
{
    auto *peer = x->component->getPeer();
    return peer ? peer->getNativeHandle() : nullptr;
}

struct KeyRecorder : juce::Component {
    std::vector<juce::KeyPress> keys;
    bool keyPressed(const juce::KeyPress &key) override
    {
        keys.push_back(key);
        // Returning true reports the key as used, so it goes no further up the component tree.
        return true;
    }
};

TEST_F(PanelsTest, CtrlKeysTypedInTheFontsWindowReachTheActiveWindow)
{
    static t_class *c = [] {
        t_class *k = class_new("panels_keywind", nullptr, nullptr, sizeof(KeyWind), nullptr, 0);
        class_addmethod(k, kro_native::as_method(keywind_getsyswind), "getsyswind", A_CANT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    KeyRecorder window;
    window.setBounds(10, 10, 100, 100);
    window.addToDesktop(0);
    auto *wind = static_cast<KeyWind *>(object_alloc(c));
    wind->component = &window;
    t_object *kro = gensym("kro")->s_thing;
    object_attr_setobj(kro, gensym("activewindow"), wind);
    EXPECT_EQ(fontpanel_keywindow(), &window);

    FontPanelContent fields;
    // Ctrl+N is passed to the active window and reported as used. The plain n that follows is
    // declined and not passed on, so exactly one key is recorded.
    EXPECT_TRUE(fields.keyPressed(juce::KeyPress('n', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE(fields.keyPressed(juce::KeyPress('n')));
    ASSERT_EQ(window.keys.size(), 1u);
    EXPECT_EQ(window.keys[0].getKeyCode(), 'n');
    EXPECT_TRUE(window.keys[0].getModifiers().isCtrlDown());

    // The attribute is cleared before the object is freed; otherwise the program's active window
    // would be a dangling pointer.
    object_attr_setobj(kro, gensym("activewindow"), nullptr);
    object_free(wind);
    window.removeFromDesktop();
}

}  // namespace
