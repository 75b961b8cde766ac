// filedialogwindow.h - the file dialogs' windows: JUCE's FileBrowserComponent
// with a message, a type menu and the confirm and cancel buttons, in a modal
// dialog window. The files room decides what they show (files/filedialog.h);
// this room only shows it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "files/filedialog.h"

//==============================================================================
/**
    The content of one file dialog: the browser, the message above it, the
    type menu of a save dialog and the buttons. Confirming (the button,
    Return in the file name, a double click on a file) ends the modal state
    with 1 and the answer filled in; cancelling (the button, Escape, the
    close button) with 0. The name field has the keys when the window opens;
    Return there with a folder's name or path enters that folder.
*/
class FileDialogComponent final : public juce::Component,
                                  private juce::FileBrowserListener,
                                  private juce::KeyListener {
public:
    /** Shows the request (not owned; it must outlive the component). */
    explicit FileDialogComponent(const filedialog_request &request);
    ~FileDialogComponent() override;

    /** The answer, once confirmed. */
    const filedialog_answer &getAnswer() const noexcept { return answer; }

    //==============================================================================
    void resized() override;
    void paint(juce::Graphics &g) override;

private:
    class RulesFilter;

    void fileDoubleClicked(const juce::File &file) override;
    void selectionChanged() override {}
    void fileClicked(const juce::File &, const juce::MouseEvent &) override {}
    void browserRootChanged(const juce::File &) override {}

    using juce::Component::keyPressed;
    bool keyPressed(const juce::KeyPress &key, juce::Component *origin) override;

    void typeChosen();
    void nameEntered();
    void cancel();
    void confirm(const juce::File &file);
    bool acceptable(const std::string &native) const;

    const filedialog_request &request;
    filedialog_answer answer{};
    std::unique_ptr<RulesFilter> filter;
    std::unique_ptr<juce::FileBrowserComponent> browser;
    juce::TextEditor *nameBox = nullptr;  // the browser's name field; not owned
    juce::Label message;
    juce::ComboBox types;
    juce::TextButton okButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FileDialogComponent)
};

// Runs a dialog in a modal window on the main thread: 0 when confirmed (the
// answer filled in), -1 when cancelled or without a display.
int filedialogwindow_run(const filedialog_request *r, filedialog_answer *a);
// Installs the windows as the file dialogs' backend. Start-up, main thread.
void filedialogwindow_install(void);
