// jedwindow.h - the toolkit side of a text editor window: its content (find
// bar above a multi-line text editor) and the editor, which sends pasting and
// Escape to its jed and keeps what undo and redo can do. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/object.h"

class FindComponent;

class JedTextEditor : public juce::TextEditor, public juce::TextEditor::Listener {
public:
    explicit JedTextEditor(t_object *jed);
    ~JedTextEditor() override;
    bool keyPressed(const juce::KeyPress &key) override;
    void textEditorTextChanged(juce::TextEditor &) override;
    void textEditorReturnKeyPressed(juce::TextEditor &) override {}
    void textEditorEscapeKeyPressed(juce::TextEditor &) override;
    void textEditorFocusLost(juce::TextEditor &) override {}

    // The toolkit editor offers no query: these follow its undo and redo.
    bool canUndo() const { return undoable; }
    bool canRedo() const { return redoable; }
    void doUndo();
    void doRedo();
    // A text set by code: nothing to undo, not a change by the user.
    void replaceAll(const juce::String &text);

private:
    t_object *jed;          // not owned
    bool undoable = false;  // an edit was made since the last set text
    bool redoable = false;  // an undo was made since the last edit
    bool replaying = false; // undo or redo under way
};

class JedFrameComponent : public juce::Component {
public:
    explicit JedFrameComponent(t_object *jed);
    ~JedFrameComponent() override;
    void resized() override;
    void setFindVisible(bool show);
    FindComponent *getFindComponent() const { return find.get(); }
    JedTextEditor *getJedTextEditor() const { return editor.get(); }

private:
    std::unique_ptr<FindComponent> find;
    std::unique_ptr<JedTextEditor> editor;
};
