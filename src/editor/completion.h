// completion.h - the list of class names that drops below a box's text
// editor while the user types: it asks a completion object (the box) for
// the names that begin with the typed text, fills the best one into the
// editor with its untyped tail selected, and lets the arrow keys, clicks
// and Return choose. One per edit. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "kro/kro_types.h"

class AutoCompletionComponent : public juce::Component,
                                public juce::ListBoxModel,
                                public juce::TextEditor::Listener {
public:
    AutoCompletionComponent(juce::TextEditor *editor, t_object *provider);
    ~AutoCompletionComponent() override;

    // Queries the names for the editor's text and shows them, or hides the list.
    void tryToComplete();
    // Every key the editor took but Tab.
    void notifyKeyPressed(const juce::KeyPress &key);
    bool listBoxVisible() const { return listBox != nullptr; }
    void removeListBox();
    juce::ListBox *getListBox() const { return listBox.get(); }
    const std::vector<t_symbol *> &getNames() const { return names; }

    void mouseMove(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void resized() override;

    void textEditorTextChanged(juce::TextEditor &) override {}
    void textEditorFocusLost(juce::TextEditor &) override { removeListBox(); }
    void textEditorReturnKeyPressed(juce::TextEditor &) override { removeListBox(); }
    void textEditorEscapeKeyPressed(juce::TextEditor &) override { removeListBox(); }

    int getNumRows() override { return int(names.size()); }
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent &e) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent &e) override;
    void selectedRowsChanged(int row) override;

private:
    void autocomplete(t_symbol *name);
    void track(t_symbol *name);
    void selectRow(int row);
    void closeFromList();

    std::unique_ptr<juce::ListBox> listBox;  // present while shown
    juce::TextEditor *editor;                // the box's editor; not owned
    t_object *provider;                      // answers "autocompletion_query"; not owned
    juce::String typed;                      // the editor's text when the list was filled
    std::vector<t_symbol *> names;           // the matches, in the order answered
    int trackedRow = -1;                     // last row reported from the pointer
    juce::Font font;                         // "system_fontname" at 12
    bool backspaceSeen = false;              // Backspace was pressed in this edit
    bool selecting = false;                  // selectRow is selecting a row itself
    bool inListCallback = false;             // the list box's handler is running
};
