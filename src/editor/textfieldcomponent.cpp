// textfieldcomponent.cpp - the text area of a box (see
// textfieldcomponent.h): its rectangle is the box view's, less the box
// margin and the text margins; it paints by sending the text field "paint";
// while editing it holds the text editor, passes each change to the box,
// grows the box to fit and commits the edit as one text entry.
//
// Invariant: the editor exists exactly while this box view is the canvas's
// current edit box. Main thread only.
#include "editor/textfieldcomponent.h"

#include <algorithm>

#include "editor/boxcomponent.h"
#include "editor/completion.h"
#include "editor/patchercomponent.h"
#include "kro/atom.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatcherscript.h"
#include "kro/jpatcherview.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "patcher/jbox_internal.h"
#include "kro/objnew.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kernel/workorigin.h"
#include "kernel/sysexception_internal.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherscript_internal.h"
#include "graphics/jdraw_internal.h"
#include "graphics/jgraphics_internal.h"

// Held in a replaceable function so that endEdit asks through it; endEdit also accepts an empty
// one and then takes Alt as up.
std::function<bool()> TextfieldComponent::altDown = [] {
    return juce::ModifierKeys::getCurrentModifiers().isAltDown();
};

namespace {

// A missing text field reads as every flag off, so callers need no null test of their own.
bool field_flag(t_object *textfield, const char *name)
{
    return textfield && object_attr_getlong(textfield, gensym(name)) != 0;
}

t_symbol *box_class(t_object *box) { return object_classname(box); }

// These three classes commit through the patcher controller and grow with their text. Other boxes
// only get their own "enter" and "settext" messages, where they have them.
bool text_box(t_object *box)
{
    t_symbol *c = box_class(box);
    return c == _common_symbols->s_newobj || c == _common_symbols->s_message || c == gensym("comment");
}

}  // namespace

//==============================================================================
// The editor.

TextfieldTextEditor::TextfieldTextEditor(BoxComponent *b, TextfieldComponent *f)
    : juce::TextEditor(juce::String(), 0), boxView(b), field(f)
{
}

// Counts one typed change. A late notice is known by its text: while the text still equals the
// snapshot taken after the command, it is the command's own change and is not counted twice. A new
// change leaves nothing to redo, hence the zero.
void TextfieldTextEditor::noteChange()
{
    // The toolkit tells of a change through the message loop, so the notice
    // of a command's own change comes after the command has counted it.
    if (inCommand || (afterCommand && getText() == textAfterCommand))
        return;
    afterCommand = false;
    undoDepth++, redoDepth = 0;
}

// Spreads from the caret index both ways until white space or an end of the text. In "cycle~ 440",
// index 8 gives start 7 and end 10, so "440"; index 6, just after the first word, still gives
// "cycle~". Between two blanks the result is empty.
juce::String TextfieldTextEditor::wordAt(int index) const
{
    const juce::String text = getText();
    auto inword = [&](int i) { return i >= 0 && i < text.length() && !juce::CharacterFunctions::isWhitespace(text[i]); };
    int start = std::min(index, text.length()), end = start;
    while (inword(start - 1))
        start--;
    while (inword(end))
        end++;
    return text.substring(start, end);
}

// The editing shortcuts, which the toolkit's editor would run without telling.
static int shortcut_command(const juce::KeyPress &key)
{
    // Gives 0 for a key that is no shortcut, which keyPressed then leaves to the toolkit. Shift
    // turns undo into redo on Z and disqualifies X, V and Y.
    const juce::ModifierKeys m = key.getModifiers();
    if (!m.isCommandDown())
        return 0;
    const int k = juce::CharacterFunctions::toLowerCase(juce::juce_wchar(key.getKeyCode()));
    if (k == 'x' && !m.isShiftDown())
        return juce::StandardApplicationCommandIDs::cut;
    if (k == 'v' && !m.isShiftDown())
        return juce::StandardApplicationCommandIDs::paste;
    if (k == 'z')
        return m.isShiftDown() ? juce::StandardApplicationCommandIDs::redo : juce::StandardApplicationCommandIDs::undo;
    if (k == 'y' && !m.isShiftDown())
        return juce::StandardApplicationCommandIDs::redo;
    return 0;
}

// Wraps runCommand so that changes reported during it are ignored by noteChange, then keeps the
// resulting text to recognise the notices that arrive later. A command that did nothing takes no
// snapshot.
bool TextfieldTextEditor::command(int id)
{
    bool done = false;
    {
        const juce::ScopedValueSetter<bool> inside(inCommand, true);
        done = runCommand(id);
    }
    if (done)
        afterCommand = true, textAfterCommand = getText();
    return done;
}

// True means the command was carried out and the field told of it. The two depths move in opposite
// directions: after three edits, one undo gives 2 and 1, and a redo brings back 3 and 0. Cut and
// paste count as new edits and so clear the redo depth.
bool TextfieldTextEditor::runCommand(int id)
{
    switch (id) {
    case juce::StandardApplicationCommandIDs::cut:
        if (isReadOnly())
            return false;
        cut();
        undoDepth++, redoDepth = 0;
        field->textEditorTextCut(*this);
        return true;
    case juce::StandardApplicationCommandIDs::paste:
        if (isReadOnly())
            return false;
        paste();
        undoDepth++, redoDepth = 0;
        field->textEditorTextPasted(*this);
        return true;
    case juce::StandardApplicationCommandIDs::undo:
        if (!undo())
            return false;
        undoDepth = std::max(0, undoDepth - 1), redoDepth++;
        field->textEditorTextUndone(*this);
        return true;
    case juce::StandardApplicationCommandIDs::redo:
        if (!redo())
            return false;
        redoDepth = std::max(0, redoDepth - 1), undoDepth++;
        field->textEditorTextRedone(*this);
        return true;
    default:
        return false;
    }
}

void TextfieldTextEditor::performPopupMenuAction(int id)
{
    // Ids that command does not handle, or could not carry out, go on to the toolkit.
    if (!command(id))
        juce::TextEditor::performPopupMenuAction(id);
}

// The order of the tests matters: the open completion list has first claim, then the box's key
// filter, then the keys that end the edit, then the shortcuts, and last the toolkit's editor.
bool TextfieldTextEditor::keyPressed(const juce::KeyPress &original)
{
    juce::KeyPress key = original;
    AutoCompletionComponent *list = field->getAutoCompletion();
    // A space accepts what the list has completed: the caret leaves the completed part, the space
    // follows it and the list closes.
    if (key.getTextCharacter() == ' ' && list && list->isOnDesktop() && list->listBoxVisible()) {
        moveCaretToEnd();
        insertTextAtCaret(" ");
        list->removeListBox();
        return true;
    }
    // While the list is open the vertical arrows move in it and not in the text.
    if ((key.getKeyCode() == juce::KeyPress::upKey || key.getKeyCode() == juce::KeyPress::downKey) && list &&
        list->listBoxVisible()) {
        list->notifyKeyPressed(key);
        return true;
    }
    // The filter may rewrite key in place, which is why a copy is passed; the completion list is
    // later given the key as it was pressed.
    if (!boxView->keyPressedFilter(key))
        return true;  // the filter ate it
    t_object *textfield = jbox_get_textfield(boxView->getBox());
    bool wantsreturn = field_flag(textfield, "wantsreturn");
    const bool wantstab = field_flag(textfield, "wantstab");
    const int code = key.getKeyCode();
    // Shift swaps the meaning of Return. With wantsreturn off, Return ends the edit and
    // Shift-Return makes a new line; with it on, the other way round. The key is rebuilt without
    // Shift so that it passes as a plain Return below.
    if (code == juce::KeyPress::returnKey && key.getModifiers().isShiftDown()) {
        wantsreturn = !wantsreturn;
        key = juce::KeyPress(juce::KeyPress::returnKey);
    }
    const bool plain = !key.getModifiers().isAnyModifierKeyDown();
    if ((code == juce::KeyPress::returnKey && plain && !wantsreturn) ||
        (code == juce::KeyPress::tabKey && plain && !wantstab)) {
        PatcherComponent *canvas = boxView->getPatcherComponent();
        // In a locked patcher the edit just ends; no box is selected afterwards.
        if (canvas->getLocked()) {
            boxView->endEdit();
            return true;
        }
        t_object *patcher = canvas->getPatcher();
        // The moniker names the box by its id, which the re-made box keeps.
        t_dictionary *moniker = jpatcher_monikerforobject(reinterpret_cast<t_jpatcher *>(patcher),
                                                          reinterpret_cast<t_jbox *>(boxView->getBox()),
                                                          boxView->getBox());
        // The editor running this method is deleted by the call, so from here on only locals may
        // be used: canvas, patcher, moniker and code. Touching a member, or calling the toolkit's
        // keyPressed, would use freed memory.
        boxView->endEdit();  // this editor is gone now
        if (code == juce::KeyPress::returnKey && moniker) {
            // The box pointer from before the edit may be stale, so the box is looked up again by
            // its moniker. If the result is not itself a jbox, its "#B" entry is tried for the
            // box, and the result itself serves when there is none.
            t_object *again = jpatcher_objectformoniker(reinterpret_cast<t_jpatcher *>(patcher), &moniker->d_obj);
            t_object *box = nullptr;
            if (again && object_classname(again) != _common_symbols->s_jbox)
                object_obex_lookup(again, gensym("#B"), &box);
            if (!box)
                box = again;
            if (box) {
                t_atom a;
                atom_setobj(&a, box);
                canvas->setSelectedBoxes(1, &a);
            }
        }
        // The moniker is owned here and is made for Tab as well as Return, so both ways free it.
        if (moniker)
            object_free(moniker);
        // Takes the focus back only from a child of the canvas. Focus that has moved elsewhere is
        // left alone.
        if (!canvas->hasKeyboardFocus(false) && canvas->hasKeyboardFocus(true))
            canvas->grabKeyboardFocus();
        return true;
    }
    // Shortcuts run through command first, so that the depths are counted and the field is told;
    // the toolkit sees the key only if that fails.
    const int id = shortcut_command(key);
    const bool taken = (id && command(id)) || juce::TextEditor::keyPressed(key);
    if (original.getKeyCode() != juce::KeyPress::tabKey)
        field->editorKeyPressed(original);
    return taken;
}

void TextfieldTextEditor::mouseDown(const juce::MouseEvent &e)
{
    // The toolkit places the caret first, and the character and word are then read at that caret.
    juce::TextEditor::mouseDown(e);
    const juce::String text = getText();
    if (text.isEmpty())
        return;
    const int index = getCaretPosition();
    // A click after the last character puts the caret at the text's length, so the index is held
    // to the last one: in "abc", caret 3 reports 'c'.
    const juce::juce_wchar ch = text[std::min(index, text.length() - 1)];
    boxView->textfieldComponentMouseDownOnCharacter(index, ch, wordAt(index));
}

//==============================================================================
// The component.

TextfieldComponent::TextfieldComponent(BoxComponent *b)
    : ZoomableComponent(b->getPatcherComponent()->getZoomController()), boxView(b),
      textfield(jbox_get_textfield(b->getBox())), undoSupport(text_box(b->getBox()))
{
    // Needs textfield, which the initialisers above have set.
    updateMouseInterception();
    setMouseCursor(juce::MouseCursor::IBeamCursor);
}

TextfieldComponent::~TextfieldComponent()
{
    // The completion list was given a pointer to the editor, so it must go before the editor does.
    completion.reset();
    if (editor)
        editor->removeListener(this);
    editor.reset();
}

t_object *TextfieldComponent::view() const { return boxView->getPatcherComponent()->getPatcherView(); }

// Works from the box view's pixel corners, turned into canvas units, and then takes off the
// margins. A box 100 units wide with left and right text margins of 3 leaves 94 less twice the box
// margin. Without a parent the rectangle is all zero.
void TextfieldComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    x = y = w = h = 0;
    juce::Component *parent = boxView->getParentComponent();
    if (!parent)
        return;
    const juce::Rectangle<int> b = boxView->getBounds();
    PatcherComponent *canvas = boxView->getPatcherComponent();
    const juce::Point<double> a = canvas->componentPositionToCanvas(parent, b.getX(), b.getY());
    const juce::Point<double> z = canvas->componentPositionToCanvas(parent, b.getRight(), b.getBottom());
    double l = 0, t = 0, r = 0, bo = 0;
    if (textfield)
        textfield_get_textmargins(textfield, &l, &t, &r, &bo);
    const double m = BoxComponent::margin;
    x = a.x + m + l;
    y = a.y + m + t;
    w = (z.x - a.x) - 2 * m - l - r;
    h = (z.y - a.y) - 2 * m - t - bo;
}

void TextfieldComponent::paint(juce::Graphics &g, const juce::AffineTransform &transform)
{
    static t_symbol *const s_visible = gensym("visible"), *const s_paint = gensym("paint");
    // While editing, the editor draws the text; painting the field too would show it twice.
    if (!textfield || isEditing() || !object_attr_getlong(textfield, s_visible))
        return;
    // The component's size is in pixels, but the text field draws in canvas units. With a plain
    // scale of 2, a size of 200 by 40 becomes 100 by 20.
    const juce::AffineTransform inverse = transform.inverted();
    float w = float(getWidth()), h = float(getHeight());
    inverse.transformPoint(w, h);
    t_jgraphics *jg = jgraphics_create_internal(&g, &transform, w, h);
    if (!jg)
        return;
    t_object *v = view();
    // The view holds the drawing context only during the "paint" message. It is cleared before the
    // context is destroyed, so the view is never left with a dangling pointer.
    patcherview_set_jgraphics(v, jg);
    object_method(textfield, s_paint, v);
    patcherview_set_jgraphics(v, nullptr);
    jgraphics_destroy(jg);
}

// Outside an edit the clicks fall through to what lies below, unless the patcher is locked and the
// field opens on a click. Must be called again whenever one of these conditions changes.
void TextfieldComponent::updateMouseInterception()
{
    const bool takes = isEditing() || (field_flag(textfield, "editonclick") &&
                                       boxView->getPatcherComponent()->getLocked());
    setInterceptsMouseClicks(takes, takes);
}

// Needs an editor. The flags are read afresh on each call, so a changed attribute takes effect
// during an edit.
void TextfieldComponent::applySettings()
{
    editor->setPopupMenuEnabled(false);
    editor->setReadOnly(field_flag(textfield, "readonly"));
    editor->setMultiLine(true, field_flag(textfield, "wordwrap"));
    // Return and Tab may be plain characters here because keyPressed has already caught those that
    // end the edit.
    editor->setReturnKeyStartsNewLine(true);
    editor->setTabKeyUsedAsCharacter(true);
    editor->setScrollbarsShown(false);
    editor->setScrollToShowCursor(field_flag(textfield, "autoscroll"));
    editor->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentWhite);
}

void TextfieldComponent::applyFont()
{
    t_object *box = boxView->getBox();
    t_jrgba c{0, 0, 0, 1};
    if (textfield)
        textfield_get_textcolor(textfield, &c);
    // Components from 0 to 1 become bytes by truncation, so 0.5 gives 127.
    const juce::Colour text(juce::uint8(c.red * 255), juce::uint8(c.green * 255), juce::uint8(c.blue * 255),
                            juce::uint8(c.alpha * 255));
    t_symbol *name = jbox_get_fontname(box);
    // Bit 1 is bold and bit 2 italic, so a face of 3 is both.
    const kro_int face = object_attr_getlong(box, gensym("fontface"));
    int style = juce::Font::plain;
    if (face & 1)
        style |= juce::Font::bold;
    if (face & 2)
        style |= juce::Font::italic;
    // The editor is laid out in screen pixels, so the zoom goes into the font size: 12 points at
    // zoom 2 and font scale 1 make 24.
    const double zoom = getZoomController() ? getZoomController()->getZoomFactor() : 1.0;
    const juce::Font font(juce::String::fromUTF8(name && *name->s_name ? name->s_name : "Courier"),
                          float(zoom * jbox_get_fontsize(box) * jgraphics_getfontscale()), style);
    // Selection and caret are noted before the text is restyled and put back at the end, so that a
    // zoom or colour change does not move them.
    const juce::Range<int> selection = editor->getHighlightedRegion();
    const int caret = editor->getCaretPosition();
    editor->applyFontToAllText(font);
    editor->setFont(font);
    editor->setColour(juce::TextEditor::textColourId, text);
    editor->applyColourToAllText(text);
    editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentWhite);
    editor->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor->setColour(juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    if (!selection.isEmpty()) {
        // A selection that began at the caret keeps the caret at its start.
        editor->setHighlightedRegion(selection);
        if (caret == selection.getStart())
            editor->setCaretPosition(selection.getStart());
    } else {
        editor->setCaretPosition(caret);
    }
}

// With forView the text field is asked for its text as this view has it, otherwise with no view.
void TextfieldComponent::updateTextEditorText(bool forView)
{
    if (!textfield || !editor)
        return;
    auto *text = static_cast<const char *>(
        object_method(textfield, _common_symbols->s_getptr_forview, forView ? view() : nullptr));
    if (!text)
        return;
    const juce::String t = juce::String::fromUTF8(text);
    // Equal text is not set again, which leaves the caret where it is. The false keeps the toolkit
    // from reporting the load as a change by the user.
    if (t != editor->getText())
        editor->setText(t, false);
}

void TextfieldComponent::somethingChanged()
{
    // Without an editor the next paint reads the new settings; with one they have to be pushed
    // into it.
    if (!editor) {
        repaint();
        return;
    }
    applySettings();
    editor->setBounds(getLocalBounds());
    applyFont();
    updateTextEditorText(false);
}

void TextfieldComponent::resized()
{
    if (editor)
        editor->setBounds(getLocalBounds());
}

void TextfieldComponent::createAutoCompletion()
{
    // At most one list per edit, and only for a box that allows completion and hands back a
    // provider.
    if (completion || !editor)
        return;
    t_object *provider = nullptr;
    if (jbox_get_autocompletion(boxView->getBox()))
        object_method(boxView->getBox(), _common_symbols->s_autocompletion, &provider);
    if (!provider)
        return;
    completion = std::make_unique<AutoCompletionComponent>(editor.get(), provider);
    // In screen coordinates: the list starts 4 pixels below the editor's lower edge.
    const juce::Point<int> at = editor->getScreenPosition();
    completion->setTopLeftPosition(at.x, at.y + editor->getHeight() + 4);
}

void TextfieldComponent::beginEdit(const juce::KeyPress *key)
{
    // A repeated call during an edit only brings the focus back; text and caret stay.
    if (editor) {
        editor->grabKeyboardFocus();
        return;
    }
    const bool selectall = field_flag(textfield, "selectallonedit");
    textChanged = false;
    editor = std::make_unique<TextfieldTextEditor>(boxView, this);
    editor->setIndents(0, 0);
    editor->setBorder(juce::BorderSize<int>(0));
    addAndMakeVisible(editor.get());
    applySettings();
    editor->setBounds(getLocalBounds());
    applyFont();
    // The text is loaded before the listener is added, so opening the editor does not count as an
    // edit.
    updateTextEditorText(true);
    editor->addListener(this);
    createAutoCompletion();
    if (selectall)
        editor->selectAll();
    editor->setCaretVisible(true);
    updateMouseInterception();
    if (editor->isShowing())
        editor->grabKeyboardFocus();
    textChanged = false;
    // The key that opened the edit is typed into the new editor, except Return, which would end
    // the edit at once. This comes after textChanged is cleared, so the typed character counts as
    // a change.
    if (key && key->getKeyCode() != juce::KeyPress::returnKey)
        editor->keyPressed(*key);
    if (textfield)
        object_method(textfield, _common_symbols->s_seteditview, view());
    PatcherComponent *canvas = boxView->getPatcherComponent();
    // Another box's edit is ended, and thereby committed, before this box becomes the current one,
    // as the canvas has one edit box at a time.
    if (BoxComponent *current = canvas->getCurrentEditBox(); current && current != boxView)
        current->endEdit();
    canvas->setCurrentEditBox(boxView);
}

// Closes the editor first and commits afterwards. A call that comes back here during the commit
// finds no editor and returns, so the text is entered once.
void TextfieldComponent::endEdit()
{
    if (!editor)
        return;
    // Copied out now because the editor is deleted three lines on.
    const juce::String text = editor->getText();
    completion.reset();
    editor->removeListener(this);
    editor.reset();
    PatcherComponent *canvas = boxView->getPatcherComponent();
    if (canvas->getCurrentEditBox() == boxView)
        canvas->setCurrentEditBox(nullptr);
    if (textfield)
        object_method(textfield, _common_symbols->s_seteditview, nullptr);
    updateMouseInterception();
    repaint();
    // An edit that changed nothing enters no text and so leaves the box as it was.
    if (!textChanged)
        return;
    textChanged = false;
    t_object *box = boxView->getBox();
    // The width is fixed to the text when both the preference and the field's flag are on; Alt
    // held at the end of the edit reverses that. In a locked patcher it stays false.
    bool fixwidth = false;
    if (!canvas->getLocked()) {
        fixwidth = preferences_getchar(gensym("autofixwidth")) && field_flag(textfield, "autofixwidth");
        if (altDown && altDown())
            fixwidth = !fixwidth;
    }
    // Fetched before the text is entered, because entering it may re-make the box; the lines after
    // the commit then need nothing from boxView.
    t_object *v = view();
    auto *c = reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(canvas->getPatcher()));
    if (undoSupport && c) {
        t_atom a;
        atom_setobj(&a, box);
        // The controller knows the view only for the length of this one entry.
        jpatchercontroller_setpatcherview(c, v);
        jpatchercontroller_entertext(c, &a, fixwidth ? 1 : 0, text.toRawUTF8());
        jpatchercontroller_setpatcherview(c, nullptr);
    } else if (!undoSupport && jbox_findmethod(box, _common_symbols->s_enter)) {
        object_method(box, _common_symbols->s_enter);
    }
    object_method(v, _common_symbols->s_updatefind);
}

void TextfieldComponent::textEditorTextChanged(juce::TextEditor &)
{
    if (!editor)
        return;
    const juce::String text = editor->getText();
    // Only the first change of an edit announces the coming text entry, and it does so before the
    // box gets any of the new text below.
    if (!textChanged) {
        auto *c = reinterpret_cast<t_jpatchercontroller *>(
            jpatcher_get_controller(boxView->getPatcherComponent()->getPatcher()));
        if (undoSupport && c) {
            t_atom a;
            atom_setobj(&a, boxView->getBox());
            jpatchercontroller_beginentertext(c, &a);
        }
        textChanged = true;
    }
    // Comes before the box is notified, so the undo depth is already up to date when the box
    // reacts.
    editor->noteChange();
    boxView->textfieldComponentNotifyTextChanged(text.toRawUTF8());
}

void TextfieldComponent::textEditorReturnKeyPressed(juce::TextEditor &) { boxView->endEdit(); }

void TextfieldComponent::changedFromMenu() { boxView->textfieldComponentNotifyTextChangedFromMenuCommand(); }

void TextfieldComponent::editorKeyPressed(const juce::KeyPress &key)
{
    if (completion)
        completion->notifyKeyPressed(key);
}

void TextfieldComponent::showAutocompletion()
{
    if (completion)
        completion->tryToComplete();
}

// Takes a point in this component's coordinates; -1 means that no edit is open.
int TextfieldComponent::getTextIndexAt(int x, int y) const
{
    if (!editor)
        return -1;
    const juce::Point<int> p = editor->getLocalPoint(this, juce::Point<int>(x, y));
    return editor->getTextIndexAt(p.x, p.y);
}

void TextfieldComponent::mouseDown(const juce::MouseEvent &e)
{
    // The click that opens the editor is also passed to it, so the caret lands where the user
    // clicked.
    if (!editor && field_flag(textfield, "editonclick")) {
        beginEdit(nullptr);
        selectAllPending = true;
    }
    if (editor)
        editor->mouseDown(e.getEventRelativeTo(editor.get()));
}

void TextfieldComponent::mouseDrag(const juce::MouseEvent &e)
{
    if (editor)
        editor->mouseDrag(e.getEventRelativeTo(editor.get()));
}

void TextfieldComponent::mouseUp(const juce::MouseEvent &e)
{
    if (editor) {
        editor->mouseUp(e.getEventRelativeTo(editor.get()));
        // Selecting everything waits for the release of the opening click, since the editor's own
        // mouse handling would undo it earlier. A drag has made its own selection, which is kept.
        if (selectAllPending && field_flag(textfield, "selectallonedit") && !e.mouseWasDraggedSinceMouseDown()) {
            editor->moveCaretToEnd();
            editor->selectAll();
            editor->setCaretVisible(true);
        }
    }
    selectAllPending = false;
}

//==============================================================================
// What the box view does for its text field.

void BoxComponent::beginEdit(const juce::KeyPress *key)
{
    if (textfieldComponent) {
        textfieldComponent->beginEdit(key);
        return;
    }
    // A box without a text field still becomes the canvas's edit box.
    PatcherComponent *c = getPatcherComponent();
    // The other box commits its edit before this one takes its place.
    if (BoxComponent *other = c->getCurrentEditBox(); other && other != this)
        other->endEdit();
    c->setCurrentEditBox(this);
}

void BoxComponent::insertText(const char *text)
{
    // Has an effect only during an edit; the text replaces the editor's selection, if there is
    // one.
    if (textfieldComponent && text)
        if (TextfieldTextEditor *ed = textfieldComponent->getTextEditor())
            ed->insertTextAtCaret(juce::String::fromUTF8(text));
}

void BoxComponent::endEdit()
{
    if (textfieldComponent) {
        textfieldComponent->endEdit();
        return;
    }
    PatcherComponent *c = getPatcherComponent();
    // Clears the canvas's edit box only if it is this one, so another box's edit is not disturbed.
    if (c->getCurrentEditBox() == this)
        c->setCurrentEditBox(nullptr);
}

// A box without a "keyfilter" method lets every key through. The method gets pointers to the key's
// values: a result of 0 eats the key, any other has the key rebuilt from the code and character it
// left there.
bool BoxComponent::keyPressedFilter(juce::KeyPress &key)
{
    t_object *obj = jbox_get_object(box);
    method m = obj ? jbox_findmethod(obj, _common_symbols->s_keyfilter) : nullptr;
    if (!m)
        return true;
    kro_int code = key.getKeyCode();
    kro_int mods = kro_modifiers_from_juce_modifier_keys(key.getModifiers());
    kro_int ch = kro_character_from_juce_keypress(key);
    workorigin_userevent event;
    const kro_int keep = kro_native::fn_cast<kro_int (*)(t_object *, t_object *, kro_int *, kro_int *, kro_int *)>(m)(
        obj, canvas->getPatcherView(), &code, &mods, &ch);
    if (!keep)
        return false;
    key = juce::KeyPress(int(code), key.getModifiers(), juce::juce_wchar(ch));
    return true;
}

// Runs at each change, not only at the end, so the box holds the new text and grows while the user
// types.
void BoxComponent::textfieldComponentNotifyTextChanged(const char *text)
{
    if (jbox_findmethod(box, _common_symbols->s_settext))
        object_method(box, _common_symbols->s_settext, const_cast<char *>(text));
    if (text_box(box)) {
        t_object *view = canvas->getPatcherView();
        t_object *textfield = jbox_get_textfield(box);
        t_rect r{0, 0, 0, 0};
        jbox_get_rect_for_view(box, view, &r);
        // The width the text may take before it wraps. Normally that is the box's present width.
        double limit = r.width;
        if (preferences_getchar(gensym("autofixwidth")) && field_flag(textfield, "autofixwidth")) {
            t_rect visible{0, 0, 0, 0};
            object_method(view, gensym("getvisiblecanvasrect"), &visible);
            // Lets the box grow to 5 units short of the visible right edge, at most 600. With the
            // visible area from 0 to 500 and the box at 100 the limit is 395; with an area to 1000
            // it is 600.
            limit = std::min(600.0, visible.x + visible.width - r.x - 5);
        }
        double width = limit, height = r.height, minwidth = 0, minheight = 0;
        kro_int lines = 0;
        // width goes in as the limit and comes back as the width the layout uses, together with
        // the height and the least size.
        object_method(textfield, _common_symbols->s_getlayoutinfo, reinterpret_cast<void *>(intptr_t(1)), &width,
                      &height, &lines, &minwidth, &minheight);
        // A box below the least width is widened to it and laid out again, because the height
        // depends on where the lines break.
        if (r.width < minwidth) {
            r.width = width = minwidth;
            object_method(textfield, _common_symbols->s_getlayoutinfo, reinterpret_cast<void *>(intptr_t(1)), &width,
                          &height, &lines, &minwidth, &minheight);
        }
        // Only widens: a box of 80 with text of 120 becomes 123, while shorter text leaves the
        // width alone. The height follows the text both ways, down to the least height.
        if (r.width < width)
            r.width = width + 3;
        r.height = std::max(height, minheight);
        jbox_set_rect_for_view(box, view, &r);
    }
    // Done for other boxes too, since their "settext" may have changed their size.
    updateComponentBounds();
}

void BoxComponent::textfieldComponentNotifyTextChangedFromMenuCommand()
{
    if (jbox_findmethod(box, gensym("textchangedfrommenu")))
        object_method(box, gensym("textchangedfrommenu"));
}

// Sent only if the box's object has the method. The word is a pointer into the caller's string,
// valid only during the call, so a receiver that keeps it must copy it.
void BoxComponent::textfieldComponentMouseDownOnCharacter(int index, juce::juce_wchar ch, const juce::String &word)
{
    t_object *obj = jbox_get_object(box);
    if (!obj || !jbox_findmethod(obj, gensym("mousedownonchar")))
        return;
    workorigin_userevent event;
    object_method(obj, gensym("mousedownonchar"), reinterpret_cast<void *>(intptr_t(index)),
                  reinterpret_cast<void *>(intptr_t(ch)), const_cast<char *>(word.toRawUTF8()));
}
