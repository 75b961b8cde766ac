// filedialogwindow.cpp - the file dialogs' windows (filedialogwindow.h).
//
// The component asks the request's rules what to list (offers) and what the
// file name becomes when a type is chosen (retype); the answer is the native
// name of the chosen item and the type entry selected. Without a display,
// or before the toolkit's message loop exists, every dialog answers cancel.
// Main thread only.
#include "shell/filedialogwindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/jmonitor.h"
#include "platform/display.h"
#include "platform/fsnames.h"
#include "platform/fsprims.h"
#include "platform/sysprims.h"

//==============================================================================
// What the browser lists: whatever the request's rules offer. The browser
// asks from its listing thread; the rules are pure.
class FileDialogComponent::RulesFilter final : public juce::FileFilter {
public:
    explicit RulesFilter(const filedialog_request &r) : juce::FileFilter({}), request(r) {}

    bool isFileSuitable(const juce::File &file) const override { return offers(file, false); }
    bool isDirectorySuitable(const juce::File &file) const override { return offers(file, true); }

private:
    bool offers(const juce::File &file, bool isfolder) const
    {
        return !request.offers ||
               request.offers(&request, fsnames_ondisk(file.getFullPathName().toStdString()).c_str(), isfolder);
    }

    const filedialog_request &request;
};

namespace {

constexpr int kMargin = 8;
constexpr int kRowHeight = 26;
constexpr int kButtonWidth = 90;

int browser_flags(filedialog_kind kind)
{
    switch (kind) {
    case FILEDIALOG_SAVE: return juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    case FILEDIALOG_FOLDER:
        return juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;
    case FILEDIALOG_OPEN:
    default: return juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    }
}

const char *verb(filedialog_kind kind)
{
    switch (kind) {
    case FILEDIALOG_SAVE: return "Save";
    case FILEDIALOG_FOLDER: return "Choose";
    case FILEDIALOG_OPEN:
    default: return "Open";
    }
}

// The file or folder the browser starts with.
juce::File start_item(const filedialog_request &r)
{
    juce::File folder = r.folder && *r.folder ? juce::File(juce::String::fromUTF8(r.folder))
                                              : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    if (r.kind == FILEDIALOG_SAVE && r.name && *r.name)
        return folder.getChildFile(juce::String::fromUTF8(r.name));
    return folder;
}

bool has_display()
{
    return display_available() && juce::MessageManager::getInstanceWithoutCreating() &&
           juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

}  // namespace

//==============================================================================
FileDialogComponent::FileDialogComponent(const filedialog_request &r)
    : request(r), filter(std::make_unique<RulesFilter>(r)), okButton(verb(r.kind)), cancelButton("Cancel")
{
    answer.selected = r.selected;
    browser = std::make_unique<juce::FileBrowserComponent>(browser_flags(r.kind), start_item(r), filter.get(), nullptr);
    browser->addListener(this);
    addAndMakeVisible(*browser);
    // The keys go to the name field from the start: the window itself takes
    // no keys (filedialogwindow_run), so the focus it gets when shown goes to
    // the first of its parts in focus order, the name field.
    for (auto *child : browser->getChildren())
        if (auto *editor = dynamic_cast<juce::TextEditor *>(child))
            nameBox = editor;
    browser->setExplicitFocusOrder(1);
    if (nameBox) {
        nameBox->setExplicitFocusOrder(1);
        nameBox->addKeyListener(this);
    }

    message.setText(juce::String::fromUTF8(r.message ? r.message : ""), juce::dontSendNotification);
    addChildComponent(message);
    message.setVisible(message.getText().isNotEmpty());

    if (r.kind == FILEDIALOG_SAVE && r.ntypes > 1) {
        for (int i = 0; i < r.ntypes; i++)
            types.addItem(juce::String::fromUTF8(r.typenames[i]), i + 1);
        types.setSelectedItemIndex(r.selected, juce::dontSendNotification);
        types.onChange = [this] { typeChosen(); };
        addAndMakeVisible(types);
    }

    okButton.onClick = [this] { confirm(browser->getSelectedFile(0)); };
    cancelButton.onClick = [this] { cancel(); };
    addAndMakeVisible(okButton);
    addAndMakeVisible(cancelButton);
    // No larger than the main display leaves room for with the window's
    // frame, and with room for a window manager that places a dialog lower
    // than in the middle: the buttons stay in reach on a small screen.
    const int placing = 40;
    double rect[4] = {0, 0, 620, 440 + placing};
    jmonitor_fitwindow(rect);
    setSize(int(rect[2]), int(rect[3]) - placing);
}

FileDialogComponent::~FileDialogComponent()
{
    if (nameBox)
        nameBox->removeKeyListener(this);
    browser->removeListener(this);
}

//==============================================================================
void FileDialogComponent::paint(juce::Graphics &g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void FileDialogComponent::resized()
{
    auto area = getLocalBounds().reduced(kMargin);
    if (message.isVisible())
        message.setBounds(area.removeFromTop(kRowHeight));
    auto buttons = area.removeFromBottom(kRowHeight);
    area.removeFromBottom(kMargin);
    browser->setBounds(area);
    cancelButton.setBounds(buttons.removeFromRight(kButtonWidth));
    buttons.removeFromRight(kMargin);
    okButton.setBounds(buttons.removeFromRight(kButtonWidth));
    if (types.isVisible())
        types.setBounds(buttons.removeFromLeft(juce::jmin(240, buttons.getWidth())));
}

//==============================================================================
void FileDialogComponent::fileDoubleClicked(const juce::File &file) { confirm(file); }

// Return and Escape in the name field act as they are pressed, before the
// keys typed after them reach the field (the field's own handlers run later,
// when what was typed next is already in it).
bool FileDialogComponent::keyPressed(const juce::KeyPress &key, juce::Component *)
{
    // Whatever modifier the toolkit still counts down (a Shift of the last
    // character typed), Return and Escape are Return and Escape here.
    if (key.isKeyCode(juce::KeyPress::returnKey)) {
        nameEntered();
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::escapeKey)) {
        cancel();
        return true;
    }
    return false;
}

// Return in the name field: a name or path (absolute, or from the folder
// shown) naming a folder enters it; any other is the answer, as if chosen.
void FileDialogComponent::nameEntered()
{
    const juce::String text = nameBox->getText().trim();
    if (text.isEmpty()) {
        confirm(browser->getSelectedFile(0));
        return;
    }
    const juce::File file = browser->getRoot().getChildFile(text);
    if (file.isDirectory() && request.kind != FILEDIALOG_FOLDER) {
        browser->setRoot(file);
        nameBox->setText({}, false);
        return;
    }
    confirm(file);
}

void FileDialogComponent::cancel()
{
    if (auto *w = findParentComponentOfClass<juce::DialogWindow>())
        w->exitModalState(0);
}

void FileDialogComponent::typeChosen()
{
    answer.selected = types.getSelectedItemIndex();
    char renamed[KRO_FILENAME_MAX] = "";
    juce::String name = browser->getSelectedFile(0).getFileName();
    if (request.retype)
        request.retype(&request, answer.selected, name.toRawUTF8(), renamed);
    browser->setFileName(juce::String::fromUTF8(renamed));
}

// native is the name on disk: the toolkit's juce::File of a name that is not
// UTF-8 names no file, so what it names is asked of the system.
bool FileDialogComponent::acceptable(const std::string &native) const
{
    t_fsprim_stat st;
    const bool found = fsprim_stat(native.c_str(), true, &st);
    const bool folder = found && st.kind == SYSPRIM_FOLDER;
    switch (request.kind) {
    case FILEDIALOG_FOLDER:
        return folder;
    case FILEDIALOG_SAVE: {
        const size_t slash = native.find_last_of(fsprim_separator);
        t_fsprim_stat parent;
        return slash != std::string::npos && slash + 1 < native.size() && !folder &&
               fsprim_stat(native.substr(0, std::max<size_t>(slash, 1)).c_str(), true, &parent) &&
               parent.kind == SYSPRIM_FOLDER;
    }
    case FILEDIALOG_OPEN:
    default:
        return found && st.kind == SYSPRIM_FILE && (!request.offers || request.offers(&request, native.c_str(), false));
    }
}

void FileDialogComponent::confirm(const juce::File &file)
{
    const std::string native = fsnames_ondisk(file.getFullPathName().toStdString());
    if (!acceptable(native)) {
        // A name typed for an open dialog that names no file it offers is
        // said; the dialog stays for another choice.
        if (request.kind == FILEDIALOG_OPEN && file.getFileName().isNotEmpty() && !file.isDirectory())
            juce::AlertWindow::showMessageBoxAsync(
                juce::MessageBoxIconType::WarningIcon, verb(request.kind),
                "\"" + file.getFileName() +
                    (file.exists() ? "\" is not a file that can be opened here." : "\" does not exist."),
                "OK", this);
        return;
    }
    if (request.kind == FILEDIALOG_SAVE && file.exists() &&
        !juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::WarningIcon, "Replace",
                                            "\"" + file.getFileName() + "\" already exists. Replace it?", "Replace",
                                            "Cancel", this, nullptr))
        return;
    if (native.size() >= sizeof answer.path)
        return;  // longer than a name can be
    std::memcpy(answer.path, native.c_str(), native.size() + 1);
    if (auto *w = findParentComponentOfClass<juce::DialogWindow>())
        w->exitModalState(1);
}

//==============================================================================
int filedialogwindow_run(const filedialog_request *r, filedialog_answer *a)
{
    if (!r || !a || !has_display())
        return -1;
    FileDialogComponent content(*r);
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::String::fromUTF8(r->title ? r->title : "");
    options.content.setNonOwned(&content);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    // The window wants no keys itself: when the window manager gives it the
    // focus (once it is mapped, later than it is shown), the toolkit passes
    // the focus on to its first part, the name field. A grab asked for
    // before that is dropped, the window not yet having the focus.
    juce::DialogWindow *window = options.create();
    window->setWantsKeyboardFocus(false);
    window->enterModalState(true, nullptr, true);  // deleted once dismissed
    if (window->runModalLoop() != 1)
        return -1;
    *a = content.getAnswer();
    return 0;
}

void filedialogwindow_install(void)
{
    static const filedialog_backend backend = {filedialogwindow_run};
    filedialog_install(&backend);
}
