// modaleditorwindow.h - two small toolkit windows: the modal editor that
// edits a text beside the component it belongs to (and follows it when it
// moves), and the non-modal progress dialog with a message, a bar and an
// optional Cancel button.
//
// The caller runs the editor's modal loop (runModalLoop): non-zero means OK,
// after which getEditorText gives the text; then the caller deletes it.
// Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ModalEditorWindow;

//==============================================================================
class ModalEditorComponent : public juce::Component, public juce::Button::Listener, public juce::TextEditor::Listener {
public:
    // flag 1: Return confirms; 0: Return starts a new line.
    ModalEditorComponent(ModalEditorWindow *window, const juce::String &text, const juce::String &label, int flag);
    ~ModalEditorComponent() override;

    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void resized() override;
    void textEditorReturnKeyPressed(juce::TextEditor &) override;
    void textEditorEscapeKeyPressed(juce::TextEditor &) override;
    void textEditorTextChanged(juce::TextEditor &) override {}
    void textEditorFocusLost(juce::TextEditor &) override {}
    void buttonClicked(juce::Button *b) override;

    juce::String getText() const { return editor_.getText(); }
    juce::TextEditor &getEditor() { return editor_; }

private:
    juce::TextEditor editor_;
    juce::TextButton ok_{"OK"}, cancel_{"Cancel"};
    juce::Label label_;
    ModalEditorWindow *window_;  // not owned
    int dragX_ = 0, dragY_ = 0;  // the window's position at the start of a drag

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModalEditorComponent)
};

//==============================================================================
class ModalEditorWindow : public juce::ResizableWindow, public juce::ComponentMovementWatcher {
public:
    ModalEditorWindow(juce::Component *follow, const juce::String &text, const juce::String &label, int flag);
    ~ModalEditorWindow() override;

    void componentMovedOrResized(bool moved, bool resized) override;
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}
    juce::String getEditorText() const;
    // Ends the modal state with the result (1 OK, 0 Cancel), kept for getResult.
    void finish(int result);
    int getResult() const { return result_; }
    ModalEditorComponent *getContent() const { return content_; }

    // Where the window goes for a component at p on a display's usable area.
    static juce::Rectangle<int> placeFor(juce::Point<int> p, juce::Rectangle<int> display);

    static constexpr int width = 418, height = 260;

private:
    juce::Component *follow_;        // not owned
    ModalEditorComponent *content_;  // owned as the content component
    int result_ = -1;                // how the modal state ended (-1: not yet)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModalEditorWindow)
};

//==============================================================================
class ModelessProgressComponent : public juce::Component, public juce::Button::Listener {
public:
    ModelessProgressComponent(juce::Component *window, bool cancelable);
    ~ModelessProgressComponent() override = default;

    void resized() override;
    void buttonClicked(juce::Button *b) override;

    double progress = 0.0;               // what the bar shows
    std::function<void()> cancelCallback;
    juce::TextEditor message;
    juce::ProgressBar bar{progress};
    std::unique_ptr<juce::TextButton> cancel;  // null when not cancelable

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModelessProgressComponent)
};

class ModelessProgressDialog : public juce::ResizableWindow {
public:
    explicit ModelessProgressDialog(const juce::String &title, bool cancelable = true);
    ~ModelessProgressDialog() override = default;

    void setProgress(double value) { content_->progress = value; }
    void setMessage(const juce::String &text) { content_->message.setText(text); }
    void setCancelCallback(std::function<void()> fn) { content_->cancelCallback = std::move(fn); }
    ModelessProgressComponent *getContent() const { return content_; }

private:
    ModelessProgressComponent *content_;  // owned as the content component

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModelessProgressDialog)
};
