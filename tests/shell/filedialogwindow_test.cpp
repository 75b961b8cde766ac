// filedialogwindow_test.cpp - the file dialogs' windows on a private X
// server: the open dialog's window, a name typed and confirmed with Return,
// Escape, and the save dialog's type menu renaming the file. Keys and clicks
// are synthetic, sent while the modal loop runs.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "kro/filedialog.h"
#include "kro/path.h"
#include "shell/filedialogwindow.h"
#include "support/tempfolder.h"
#include "support/displaytoolkit.h"
#include "support/modalwait.h"
#include "files/filedialog_internal.h"

namespace {

// A namespace-scope constant is initialised before the tests run, so the display helper is called
// ahead of the first one. The value itself is not read here.
const bool g_display = kro_test::add_display_with_toolkit();

constexpr t_fourcc kJson = KRO_FOURCC('J', 'S', 'O', 'N');
constexpr t_fourcc kText = KRO_FOURCC('T', 'E', 'X', 'T');

// The dialog window on the desktop, or null.
juce::DialogWindow *dialog_window()
{
    // The dialog calls give the test no pointer to their window, so it is searched for among the
    // desktop's top-level components. The first dialog window in index order is taken.
    auto &desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); i++)
        if (auto *w = dynamic_cast<juce::DialogWindow *>(desktop.getComponent(i)))
            return w;
    return nullptr;
}

// Searches depth first and tries c itself before its children, so the first match in child order
// wins and null means there is none. Pass a condition where a window may hold several components
// of the type, as for the button labelled Save.
template <typename T>
T *find_child(juce::Component *c, std::function<bool(T *)> wanted = [](T *) { return true; })
{
    // The condition is only called after the cast has succeeded, so it does not have to deal with
    // null.
    if (auto *t = dynamic_cast<T *>(c); t && wanted(t))
        return t;
    for (auto *child : c->getChildren())
        if (auto *found = find_child<T>(child, wanted))
            return found;
    return nullptr;
}

// The dialog calls block in a modal loop. A test that expects a window therefore arranges its
// actions with when_open first and makes the call afterwards. The actions run inside the loop and
// have to end the dialog by Return, Escape or a click, or the call does not come back.
class FileDialogWindowTest : public kro_test::TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        filedialogwindow_install();
        dialog_setkey(KRO_FOURCC('w', 'i', 'n', 'd'));
    }

    void TearDown() override
    {
        filedialog_install(nullptr);
        TempFolder::TearDown();
    }

    // Runs act on the dialog window once it is open (while the modal loop
    // runs); the window's title is kept.
    void when_open(std::function<void(juce::DialogWindow *)> act)
    {
        // act is captured by value because it runs after when_open has returned. The fixture
        // captured through this is still alive then, since the test body is waiting in the dialog
        // call.
        kro_test::when("the dialog window", [] { return dialog_window() != nullptr; }, [this, act] {
            juce::DialogWindow *w = dialog_window();
            // The title and the picture are taken before act runs, because act may close the
            // window.
            title_ = w->getName().toStdString();
            snapshot(w);
            act(w);
        });
    }

    // Keeps a picture of the window when KRO_TEST_SNAPSHOTS names a folder.
    static void snapshot(juce::Component *w)
    {
        const char *folder = std::getenv("KRO_TEST_SNAPSHOTS");
        if (!folder)
            return;
        juce::File file = juce::File(folder).getChildFile(w->getName() + ".png");
        // A FileOutputStream writes at the end of an existing file, so an older picture has to go
        // first or the new one would be added behind it.
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(w->createComponentSnapshot(w->getLocalBounds()), out);
    }

    std::string title_;
};

TEST_F(FileDialogWindowTest, ANameTypedInTheOpenWindowAndReturnOpensIt)
{
    write("x.kropat", "{}");
    // Starts the dialog in the temporary folder, so that the bare name typed below is looked up
    // there.
    opendialog_pathset(path_);
    when_open([](juce::DialogWindow *w) {
        auto *name = find_child<juce::TextEditor>(w);
        ASSERT_NE(name, nullptr);
        name->setText("x.kropat");
        name->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    });
    char chosen[KRO_FILENAME_MAX] = "";
    int16_t path = 0;
    t_fourcc type = 0;
    const t_fourcc types[] = {kJson};
    ASSERT_EQ(open_dialog(chosen, &path, &type, types, 1), 0);
    EXPECT_EQ(title_, "Open");
    EXPECT_STREQ(chosen, "x.kropat");
    EXPECT_EQ(path, path_);
    EXPECT_EQ(type, kJson);
    EXPECT_EQ(dialog_window(), nullptr);
}

// A typed name of no file is said in an alert over the dialog, which stays
// open for another choice.
TEST_F(FileDialogWindowTest, ATypedNameOfNoFileIsSaidAndTheOpenWindowStays)
{
    opendialog_pathset(path_);
    std::string said;
    bool stayed = false;
    // The captured references stay valid because open_dialog does not return to the test body
    // before these actions are over.
    when_open([&said, &stayed](juce::DialogWindow *w) {
        auto *name = find_child<juce::TextEditor>(w);
        ASSERT_NE(name, nullptr);
        name->setText("nope.kropat");
        name->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        auto alert_shown = [] {
            auto &desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); i++)
                if (dynamic_cast<juce::AlertWindow *>(desktop.getComponent(i)))
                    return true;
            return false;
        };
        // The alert is waited for and not looked up at once, since it need not be on the desktop
        // yet when keyPressed returns.
        kro_test::when("the alert", alert_shown, [&said, &stayed, w] {
            auto &desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); i++)
                if (auto *alert = dynamic_cast<juce::AlertWindow *>(desktop.getComponent(i))) {
                    said = alert->getDescription().toStdString();  // title. message
                    snapshot(alert);
                    alert->exitModalState(0);
                }
            // Has to be read before Escape is sent, which closes the dialog.
            stayed = dialog_window() == w;
            // Called through the Component base, where keyPressed is public. The call is virtual
            // and still reaches the dialog window's own handling.
            static_cast<juce::Component *>(w)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        });
    });
    // The starting text shows that a cancelled dialog leaves the caller's name as it was.
    char chosen[KRO_FILENAME_MAX] = "kept";
    int16_t path = 0;
    t_fourcc type = 0;
    const t_fourcc types[] = {kJson};
    EXPECT_EQ(open_dialog(chosen, &path, &type, types, 1), -1);
    EXPECT_EQ(said, "Open. \"nope.kropat\" does not exist.");
    EXPECT_TRUE(stayed);
    EXPECT_STREQ(chosen, "kept");
}

TEST_F(FileDialogWindowTest, EscapeCancelsAndAPromptTitlesTheWindow)
{
    open_promptset("Pick a patcher");
    when_open([](juce::DialogWindow *w) {
        static_cast<juce::Component *>(w)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    });
    char chosen[KRO_FILENAME_MAX] = "kept";
    int16_t path = 0;
    t_fourcc type = 0;
    EXPECT_EQ(open_dialog(chosen, &path, &type, nullptr, 0), -1);
    EXPECT_EQ(title_, "Pick a patcher");
    EXPECT_STREQ(chosen, "kept");
    // Takes the prompt away again, so that it cannot title the dialog of a later test.
    open_promptset(nullptr);
}

TEST_F(FileDialogWindowTest, TheSaveWindowsTypeMenuRenamesTheFile)
{
    saveasdialog_pathset(path_, 1);
    // With this on, choosing another type replaces the suffix of the name: a.kropat becomes a.txt
    // once the text type is picked.
    saveas_autoextension(1);
    std::string shown;
    when_open([&shown](juce::DialogWindow *w) {
        // The type menu is recognised by its two items, one for each entry of the types array
        // passed below.
        auto *types = find_child<juce::ComboBox>(w, [](juce::ComboBox *c) { return c->getNumItems() == 2; });
        ASSERT_NE(types, nullptr);
        // The synchronous notification makes the window handle the change before the call returns,
        // so the name field can be read on the next line.
        types->setSelectedItemIndex(1, juce::sendNotificationSync);
        shown = find_child<juce::TextEditor>(w)->getText().toStdString();
        auto *save = find_child<juce::TextButton>(w, [](juce::TextButton *b) { return b->getButtonText() == "Save"; });
        ASSERT_NE(save, nullptr);
        // triggerClick posts the click, so the dialog closes after this function has returned and
        // not under it.
        save->triggerClick();
    });
    char name[KRO_FILENAME_MAX] = "a.kropat";
    int16_t path = 0;
    t_fourcc type = 0;
    const t_fourcc types[] = {kJson, kText};
    ASSERT_EQ(saveasdialog_extended(name, &path, &type, types, 2), 0);
    EXPECT_EQ(title_, "Save");
    EXPECT_EQ(shown, "a.txt");
    EXPECT_STREQ(name, "a.txt");
    EXPECT_EQ(path, path_);
    EXPECT_EQ(type, kText);
}

TEST_F(FileDialogWindowTest, WithoutADisplayEveryDialogAnswersCancel)
{
    // Copied into a string before the variable is removed, since getenv's pointer need not outlive
    // that. The value is put back at the end because the other window tests need the display.
    std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    int16_t path = 0;
    EXPECT_EQ(getfolder(&path), -1);
    setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
