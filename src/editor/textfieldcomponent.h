// textfieldcomponent.h - the text area of a box with a text field. While
// not editing, the text field object paints the text itself through it
// ("paint" with the view's drawing context set). While editing, it holds a
// toolkit text editor laid over the text area: every change goes to the
// box's object at once, grows the box to fit, and the whole edit is one
// undoable text entry of the patcher's controller. A zoomable child of the
// box view. Main thread.
#pragma once

#include <functional>
#include <memory>

#include "editor/zoomablecomponent.h"

class AutoCompletionComponent;
class BoxComponent;
class TextfieldComponent;

// The toolkit's text editor with the notices the text field needs: its
// cut, paste, undo and redo (from keys or its menu) and whether it can undo
// or redo, kept here since the toolkit's editor does not tell.
class TextfieldTextEditor : public juce::TextEditor {
public:
    TextfieldTextEditor(BoxComponent *boxView, TextfieldComponent *field);

    bool keyPressed(const juce::KeyPress &key) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void performPopupMenuAction(int id) override;
    void focusGained(FocusChangeType cause) override { juce::TextEditor::focusGained(cause); }
    void focusLost(FocusChangeType cause) override { juce::TextEditor::focusLost(cause); }

    bool canUndo() const { return undoDepth > 0; }
    // A change of the text: typing can be undone, and nothing redone after it.
    void noteChange();
    juce::String wordAt(int index) const;
    bool canRedo() const { return redoDepth > 0; }

private:
    // Runs one of the editing commands and tells the text field.
    bool command(int id);
    bool runCommand(int id);

    BoxComponent *boxView;       // not owned
    TextfieldComponent *field;   // not owned
    int undoDepth = 0;           // typing and commands that undo could take back
    int redoDepth = 0;           // undone steps that redo could bring back
    bool inCommand = false;      // a command is changing the text
    bool afterCommand = false;   // the last change was a command's, leaving textAfterCommand
    juce::String textAfterCommand;  // the text that command left
};

class TextfieldComponent : public ZoomableComponent, public juce::TextEditor::Listener {
public:
    explicit TextfieldComponent(BoxComponent *boxView);
    ~TextfieldComponent() override;

    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;

    // Begins an edit; the key press (or null) that began it is typed.
    void beginEdit(const juce::KeyPress *key);
    // Ends the edit: commits a changed text as one undoable step.
    void endEdit();
    bool isEditing() const { return editor != nullptr; }
    TextfieldTextEditor *getTextEditor() const { return editor.get(); }
    void setUndoSupport(bool on) { undoSupport = on; }
    // Takes clicks when editing, or when the field has "editonclick" and the canvas is locked.
    void updateMouseInterception();
    // While editing: settings, bounds, font and text from the model again.
    void somethingChanged();
    // Keys the editor took, for the completion list.
    void editorKeyPressed(const juce::KeyPress &key);
    void showAutocompletion();
    bool canUndoTextEditing() const { return editor && editor->canUndo(); }
    bool canRedoTextEditing() const { return editor && editor->canRedo(); }
    // The editor's text index at a point of this component's pixels; -1 when not editing.
    int getTextIndexAt(int x, int y) const;
    AutoCompletionComponent *getAutoCompletion() const { return completion.get(); }

    // The editor's notices.
    void textEditorTextChanged(juce::TextEditor &) override;
    void textEditorReturnKeyPressed(juce::TextEditor &) override;
    void textEditorEscapeKeyPressed(juce::TextEditor &) override {}
    void textEditorFocusLost(juce::TextEditor &) override {}
    void textEditorTextCut(juce::TextEditor &) { changedFromMenu(); }
    void textEditorTextPasted(juce::TextEditor &) { changedFromMenu(); }
    void textEditorTextUndone(juce::TextEditor &) { changedFromMenu(); }
    void textEditorTextRedone(juce::TextEditor &) { changedFromMenu(); }

    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void resized() override;

    // Whether Option (Alt) is held as an edit ends; tests replace it.
    static std::function<bool()> altDown;

private:
    void applySettings();
    void applyFont();
    void updateTextEditorText(bool forView);
    void createAutoCompletion();
    void changedFromMenu();
    t_object *view() const;

    BoxComponent *boxView;   // the owning box view (the parent); not owned
    t_object *textfield;     // the box's text field; not owned
    std::unique_ptr<TextfieldTextEditor> editor;  // present only while editing
    std::unique_ptr<AutoCompletionComponent> completion;  // the completion list, or null
    bool textChanged = false;      // a text entry is open
    bool undoSupport = false;      // changes are undoable
    bool selectAllPending = false; // this click began the edit
};
