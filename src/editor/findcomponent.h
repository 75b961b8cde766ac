// findcomponent.h - the find bar: a strip with a search field, the buttons
// select all, previous, next and done, and two result labels. It searches
// nothing itself: every action becomes a message sent by name to its master
// ("findnextclicked", "findtextchanged", ...), which reads the text and flags
// back and shows its results in the labels. Nothing is sent while there is no
// master. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/object.h"

class FindComponent;

// A result label: a click sends its master the label's screen left and bottom.
class FindComponentLabel : public juce::Label {
public:
    FindComponentLabel(FindComponent &bar, const juce::String &name);
    void mouseDown(const juce::MouseEvent &e) override;
    // Width = the text's width in the label's font + the height + 6; a
    // negative height keeps the label's height.
    void changeWidthToFitText(int newHeight);

private:
    FindComponent &bar;
};

// The search field: a rounded white field with the editor's text on it.
class FindComponentTextEditor : public juce::TextEditor {
public:
    FindComponentTextEditor();
    void paint(juce::Graphics &g) override;
};

class FindComponent : public juce::Component, public juce::TextEditor::Listener, public juce::Button::Listener {
public:
    // withSelectAll: the select-all button is shown.
    explicit FindComponent(bool withSelectAll);
    ~FindComponent() override;

    void paint(juce::Graphics &g) override;
    void resized() override;
    void textEditorEscapeKeyPressed(juce::TextEditor &) override;
    void textEditorFocusLost(juce::TextEditor &) override {}
    void textEditorReturnKeyPressed(juce::TextEditor &) override;
    void textEditorTextChanged(juce::TextEditor &) override;
    void buttonClicked(juce::Button *b) override;

    void setFindMaster(t_object *master) { findMaster = master; }
    t_object *getFindMaster() const { return findMaster; }
    void setSelectAllVisible(bool visible);
    bool getSelectAllVisible() const { return selectAllShown; }
    // Shows or hides the bar; shown, the whole search text is selected and
    // the field takes the keyboard focus.
    void activateFind(bool show);
    juce::String getFindText() const { return field.getText(); }
    // Replaces the search text without "findtextchanged".
    void setFindText(const juce::String &t);
    unsigned long getFindFlags() const { return findFlags; }
    void setFindFlags(unsigned long f) { findFlags = f; }
    void setFindResult1Text(const juce::String &t);
    void setFindResult2Text(const juce::String &t);
    juce::String getResult1Text() const { return result1.getText(); }
    juce::String getResult2Text() const { return result2.getText(); }
    // Select all, previous and next follow on; done stays enabled.
    void setFindEnablement(bool on);
    bool getEnablement() const { return nextButton.isEnabled(); }

    // Sends the master the message (no arguments, or the two words given).
    void tellMaster(const char *message);
    void tellMaster(const char *message, kro_int x, kro_int y);

    // The parts, for the owner's tests.
    FindComponentTextEditor &getField() { return field; }
    juce::TextButton &getSelectAllButton() { return selectAllButton; }
    juce::TextButton &getPrevButton() { return prevButton; }
    juce::TextButton &getNextButton() { return nextButton; }
    juce::TextButton &getDoneButton() { return doneButton; }
    FindComponentLabel &getResult1Label() { return result1; }
    FindComponentLabel &getResult2Label() { return result2; }

private:
    t_object *findMaster = nullptr;  // receives the messages; not owned
    FindComponentTextEditor field;
    juce::TextButton selectAllButton, prevButton, nextButton, doneButton;
    FindComponentLabel result1, result2;
    unsigned long findFlags = 0xFFFF;
    bool selectAllShown;
    bool quiet = false;  // the text is being set by the owner: no "findtextchanged"

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FindComponent)
};
