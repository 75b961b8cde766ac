// completion.cpp - the class-name completion list (see completion.h).
//
// Invariant: the list box exists exactly while the list shows; names holds
// the answer of the last query. Main thread only.
#include "editor/completion.h"

#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/jclue.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/preferences.h"
#include "kro/refpage.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "platform/display.h"

namespace {

constexpr int visibleRows = 7;
constexpr int listWidth = 200;

juce::Font system_font()
{
    t_symbol *name = preferences_getsym(gensym("system_fontname"));
    return juce::Font(juce::String::fromUTF8(name && *name->s_name ? name->s_name : "Arial"), 12.0f,
                      juce::Font::plain);
}

}  // namespace

// The editor is kept as a bare pointer and must outlive this component, whose destructor still
// calls it. Keyboard focus is refused so that typing stays in the editor; the nested mouse
// listener lets mouseMove see moves over the list's rows.
AutoCompletionComponent::AutoCompletionComponent(juce::TextEditor *e, t_object *p)
    : editor(e), provider(p), font(system_font())
{
    editor->addListener(this);
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    addMouseListener(this, true);
}

AutoCompletionComponent::~AutoCompletionComponent()
{
    removeListBox();
    editor->removeListener(this);
}

// Works with no list showing too. names and typed keep their last values.
void AutoCompletionComponent::removeListBox()
{
    listBox.reset();
    if (isOnDesktop())
        removeFromDesktop();
    setVisible(false);
}

// Asks the provider for names matching the editor's whole text, then shows them and fills in the
// first. Empty text or an empty answer closes the list instead.
void AutoCompletionComponent::tryToComplete()
{
    const juce::String text = editor->getText();
    if (text.isEmpty()) {
        removeListBox();
        return;
    }
    kro_int count = 0;
    t_symbol **found = nullptr;
    object_method(provider, _common_symbols->s_autocompletion_query, const_cast<char *>(text.toRawUTF8()), &count,
                  &found);
    // The array belongs to this method after the query and is freed on both paths; the symbols in
    // it are not.
    if (count <= 0 || !found) {
        if (found)
            sysmem_freeptr(found);
        removeListBox();
        return;
    }
    if (!isOnDesktop() && display_available()) {
        addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow);
        setAlwaysOnTop(true);
    }
    setVisible(true);
    const int rowHeight = int(font.getHeight() + 3);
    // The list box is kept from one query to the next; only its content and the size change.
    if (!listBox) {
        listBox = std::make_unique<juce::ListBox>(juce::String(), this);
        addAndMakeVisible(listBox.get());
        listBox->setWantsKeyboardFocus(false);
        listBox->setMouseClickGrabsKeyboardFocus(false);
        listBox->setRowHeight(rowHeight);
    }
    names.assign(found, found + count);
    sysmem_freeptr(found);
    // Must be set before selectRow below, since autocomplete measures the typed part from it.
    typed = text;
    listBox->updateContent();
    // With a row height of 15 (font 12 plus 3), 3 names give 3 * 15 + 2 = 47 and 20 names give 7 *
    // 15 + 2 = 107. The 2 is the one-pixel frame on both sides, which resized() leaves free.
    setSize(listWidth, std::min(int(names.size()), visibleRows) * rowHeight + 2);
    selectRow(0);
}

void AutoCompletionComponent::resized()
{
    if (listBox)
        listBox->setBounds(getLocalBounds().reduced(1));
}

void AutoCompletionComponent::paint(juce::Graphics &g)
{
    g.setColour(juce::Colours::lightgrey);
    g.drawRect(getLocalBounds(), 1);
}

// Completes the typed text in place and selects the added part, so that the next character typed
// replaces it. With "me" typed and "metro" chosen, t is 2, "tro" is inserted and characters 2 to 5
// are highlighted.
void AutoCompletionComponent::autocomplete(t_symbol *name)
{
    if (!name)
        return;
    const juce::String full = juce::String::fromUTF8(name->s_name);
    const int t = typed.length();
    // Selecting everything after the typed part makes the insertion replace the tail left by an
    // earlier completion.
    editor->setHighlightedRegion({t, editor->getTotalNumChars()});
    if (full.length() >= t)
        editor->insertTextAtCaret(full.substring(t));
    // The name adds nothing to the typed text, so there is no tail to select. If it is also the
    // sole candidate the list closes, deferred when a list box handler is still running.
    if (full.length() == t) {
        if (names.size() == 1) {
            if (inListCallback)
                closeFromList();
            else
                removeListBox();
        }
        return;
    }
    editor->setHighlightedRegion({t, full.length()});
    track(name);
}

// Shows the class's digest as the clue, or clears the clue when there is none. The digest is read
// from info, so info is freed only after the clue is written.
void AutoCompletionComponent::track(t_symbol *name)
{
    t_dictionary *info = object_refpage_get_class_info_fromclassname(name);
    const char *digest = nullptr;
    if (info)
        dictionary_getstring(info, gensym("digest"), &digest);
    if (digest)
        jclue_writetext(0, name->s_name, digest);
    else
        jclue_clear();
    if (info)
        object_free(info);
}

// The row must lie within names; it is not checked here.
void AutoCompletionComponent::selectRow(int row)
{
    if (!listBox)
        return;
    selecting = true;  // the list's notice would fill the name in from inside the list
    listBox->selectRow(row);
    listBox->scrollToEnsureRowIsOnscreen(row);
    selecting = false;
    // Comes last because it can delete the list box when a single name matches exactly.
    autocomplete(names[size_t(row)]);
}

void AutoCompletionComponent::closeFromList()
{
    // The list box is on the stack: it goes once its handler has returned.
    setVisible(false);
    // The component may be deleted before the message runs; the safe pointer is then null and
    // nothing happens.
    juce::Component::SafePointer<AutoCompletionComponent> self(this);
    juce::MessageManager::callAsync([self] {
        if (self)
            self->removeListBox();
    });
}

// The query uses the editor's text as it stands at this call, so the key's character must already
// be in it to count.
void AutoCompletionComponent::notifyKeyPressed(const juce::KeyPress &key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::escapeKey) {
        removeListBox();
        // With "politeautocompletion" on, this keeps later keys from reaching tryToComplete.
        if (code == juce::KeyPress::backspaceKey)
            backspaceSeen = true;
        return;
    }
    if (code == juce::KeyPress::upKey) {
        if (listBox && listBox->getSelectedRow() >= 1)
            selectRow(listBox->getSelectedRow() - 1);
        return;
    }
    if (code == juce::KeyPress::downKey) {
        // Without a list the row is -1, which the test below rejects, as it does the last row:
        // there is no wrap-around.
        const int row = listBox ? listBox->getSelectedRow() : -1;
        if (row >= 0 && row < int(names.size()) - 1)
            selectRow(row + 1);
        return;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
        return;
    // Command shortcuts and keys that carry no character do not start a query.
    if ((preferences_getchar(gensym("politeautocompletion")) && backspaceSeen) || key.getModifiers().isCommandDown() ||
        key.getTextCharacter() == 0)
        return;
    tryToComplete();
}

void AutoCompletionComponent::paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected)
{
    // The list box may ask for rows past the end of names.
    if (row < 0 || row >= int(names.size()))
        return;
    if (selected)
        g.fillAll(juce::Colours::lightblue);
    g.setColour(juce::Colours::black);
    g.setFont(font);
    g.drawText(juce::String::fromUTF8(names[size_t(row)]->s_name), 2, 0, width - 4, height,
               juce::Justification::centredLeft, true);
}

void AutoCompletionComponent::listBoxItemClicked(int row, const juce::MouseEvent &)
{
    // Tells autocomplete that the list box is on the stack, so a close must wait; the old value
    // returns on exit.
    const juce::ScopedValueSetter<bool> inside(inListCallback, true);
    if (row >= 0 && row < int(names.size()))
        autocomplete(names[size_t(row)]);
}

// Unlike a single click, closes the list whatever name was chosen.
void AutoCompletionComponent::listBoxItemDoubleClicked(int row, const juce::MouseEvent &)
{
    const juce::ScopedValueSetter<bool> inside(inListCallback, true);
    if (row >= 0 && row < int(names.size()))
        autocomplete(names[size_t(row)]);
    closeFromList();
}

void AutoCompletionComponent::selectedRowsChanged(int row)
{
    // selectRow sets this flag around its own change and completes afterwards itself.
    if (selecting)
        return;
    const juce::ScopedValueSetter<bool> inside(inListCallback, true);
    if (row >= 0 && row < int(names.size()))
        autocomplete(names[size_t(row)]);
}

// Moves arrive from nested components in their own coordinates, hence the conversion to the list
// box's. The clue is looked up only when the row under the pointer changes, not on each move.
void AutoCompletionComponent::mouseMove(const juce::MouseEvent &e)
{
    if (!listBox)
        return;
    const juce::Point<int> p = e.getEventRelativeTo(listBox.get()).getPosition();
    const int row = listBox->getLocalBounds().contains(p) ? listBox->getRowContainingPosition(p.x, p.y) : -1;
    if (row >= 0 && row < int(names.size()) && row != trackedRow)
        track(names[size_t(row)]);
    // Becomes -1 off the rows, so coming back to the same row shows its clue again.
    trackedRow = row;
}

void AutoCompletionComponent::mouseExit(const juce::MouseEvent &e) { mouseMove(e); }
