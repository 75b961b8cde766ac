// modaleditorwindow.cpp - the modal editor window and the progress dialog
// (shell/modaleditorwindow.h). Main thread only.
#include "shell/modaleditorwindow.h"

#include "kro/preferences.h"
#include "kro/symbol.h"

namespace {

juce::Font editor_font()
{
    t_symbol *name = preferences_getsym(gensym("system_fontname"));
    return juce::Font(name && *name->s_name ? juce::String::fromUTF8(name->s_name) : juce::Font::getDefaultSansSerifFontName(),
                      13.0f, juce::Font::plain);
}

// False when there is no display at all. Both windows are then still built, sized and made
// visible, but not put on the desktop.
bool modal_has_display() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

}  // namespace

//==============================================================================

ModalEditorComponent::ModalEditorComponent(ModalEditorWindow *window, const juce::String &text,
                                           const juce::String &label, int flag)
    : window_(window)
{
    // A text editor applies its font to text added afterwards, so this has to come before setText.
    editor_.setFont(editor_font());
    editor_.setMultiLine(true, true);
    // With flag 0 Return types a new line. With any other value Return is reported to
    // textEditorReturnKeyPressed instead, which acts as a click on OK.
    editor_.setReturnKeyStartsNewLine(flag == 0);
    editor_.setText(text, false);
    editor_.setIndents(1, 1);
    editor_.setScrollbarsShown(true);
    editor_.addListener(this);
    // buttonClicked tells the two buttons apart by these names, so they must match the strings
    // compared there.
    ok_.setName("OK");
    cancel_.setName("Cancel");
    ok_.addListener(this);
    cancel_.addListener(this);
    label_.setText(label, juce::dontSendNotification);
    for (juce::Component *c : std::initializer_list<juce::Component *>{&editor_, &ok_, &cancel_, &label_})
        addAndMakeVisible(c);
}

ModalEditorComponent::~ModalEditorComponent() { editor_.removeListener(this); }

void ModalEditorComponent::mouseDown(const juce::MouseEvent &)
{
    // Remembers where the window stood at the press. mouseDrag adds the whole distance since the
    // press to it: from 100, drags of 30 and then 40 give 130 and 140. Adding to the current
    // position would count earlier movement again.
    if (window_) {
        dragX_ = window_->getX();
        dragY_ = window_->getY();
    }
}

void ModalEditorComponent::mouseDrag(const juce::MouseEvent &e)
{
    if (window_)
        window_->setTopLeftPosition(dragX_ + e.getDistanceFromDragStartX(), dragY_ + e.getDistanceFromDragStartY());
}

void ModalEditorComponent::paint(juce::Graphics &g)
{
    g.setColour(juce::Colours::black);
    // The frame lies one pixel outside the editor, because a child paints over its parent within
    // its own bounds.
    g.drawRect(editor_.getBounds().expanded(1), 1);
}

void ModalEditorComponent::resized()
{
    int w = getWidth(), h = getHeight();
    // The editor keeps fixed margins and takes up the rest, while the buttons stay at the bottom
    // right. At 400 x 200 the editor is 357 x 109, OK starts at 326 and Cancel covers 267 to 318,
    // 8 pixels before it.
    editor_.setBounds(21, 44, w - 43, h - 91);
    ok_.setBounds(w - 74, h - 36, 51, 18);
    cancel_.setBounds(w - 133, h - 36, 51, 18);
    // The label's width follows its text and font, not the window.
    label_.setBounds(21, 17, label_.getFont().getStringWidth(label_.getText()) + 7, 18);
}

// Return and Escape go through buttonClicked, so keys and clicks end the window by the same path.
void ModalEditorComponent::textEditorReturnKeyPressed(juce::TextEditor &) { buttonClicked(&ok_); }
void ModalEditorComponent::textEditorEscapeKeyPressed(juce::TextEditor &) { buttonClicked(&cancel_); }

void ModalEditorComponent::buttonClicked(juce::Button *b)
{
    if (!window_)
        return;
    if (b->getName() == "OK")
        window_->finish(1);
    else if (b->getName() == "Cancel")
        window_->finish(0);
}

//==============================================================================

juce::Rectangle<int> ModalEditorWindow::placeFor(juce::Point<int> p, juce::Rectangle<int> display)
{
    // Places the window 25 pixels right of and below the point, then moves it back if it would
    // pass the display's right or bottom edge. On a display ending at 1920, a point at x = 1900
    // gives 1920 - width.
    int x = p.x + 25, y = p.y + 25;
    if (x + width > display.getRight())
        x = display.getRight() - width;
    if (y + height > display.getBottom())
        y = display.getBottom() - height;
    return {x, y, width, height};
}

ModalEditorWindow::ModalEditorWindow(juce::Component *follow, const juce::String &text, const juce::String &label,
                                     int flag)
    : juce::ResizableWindow({}, juce::Colours::white, false), juce::ComponentMovementWatcher(follow), follow_(follow)
{
    // The window owns the content from setContentOwned on, so content_ is only a plain pointer to
    // it and must not be deleted separately. The false keeps the window from taking the content's
    // size; setBounds below decides it.
    content_ = new ModalEditorComponent(this, text, label, flag);
    setContentOwned(content_, false);
    setResizable(true, true);
    setWantsKeyboardFocus(false);
    juce::Point<int> p = follow ? follow->localPointToGlobal(juce::Point<int>()) : juce::Point<int>();
    // Without a display this area is so large that the edge checks in placeFor do not act on
    // ordinary positions: a point at 100 simply gives 125.
    juce::Rectangle<int> area(0, 0, 1 << 16, 1 << 16);
    if (modal_has_display())
        if (const juce::Displays::Display *d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(p))
            area = d->userArea;
    setBounds(placeFor(p, area));
    if (modal_has_display())
        addToDesktop(getDesktopWindowStyleFlags());
    setVisible(true);
}

ModalEditorWindow::~ModalEditorWindow() = default;

void ModalEditorWindow::componentMovedOrResized(bool moved, bool)
{
    // A pure resize of the followed component is ignored. A move puts the window at the same
    // 25-pixel offset as placeFor, without its edge checks, and raises it without activating it.
    if (!moved || !follow_)
        return;
    setTopLeftPosition(follow_->localPointToGlobal(juce::Point<int>()) + juce::Point<int>(25, 25));
    toFront(false);
}

void ModalEditorWindow::finish(int result)
{
    // Stored before the modal state ends, so the result is already in place for whatever runs on
    // its ending: 1 for OK, 0 for Cancel.
    result_ = result;
    exitModalState(result);
}

juce::String ModalEditorWindow::getEditorText() const { return content_ ? content_->getText() : juce::String(); }

//==============================================================================

ModelessProgressComponent::ModelessProgressComponent(juce::Component *, bool cancelable)
{
    message.setReadOnly(true);
    message.setMultiLine(true);
    message.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xffeeeeee));
    message.setColour(juce::TextEditor::textColourId, juce::Colour(0xff444444));
    bar.setColour(juce::ProgressBar::foregroundColourId, juce::Colour(0xff7690aa));
    addAndMakeVisible(message);
    addAndMakeVisible(bar);
    // cancel stays null in a dialog that cannot be cancelled, which is why resized tests it.
    if (cancelable) {
        cancel = std::make_unique<juce::TextButton>("Cancel");
        cancel->setName("Cancel");
        cancel->addListener(this);
        addAndMakeVisible(*cancel);
    }
}

void ModelessProgressComponent::resized()
{
    int w = getWidth(), h = getHeight();
    // In an area of 480 x 120 the message gets 380 x 45 at (50, 10), the bar 430 x 20 at (25, 60),
    // and the button sits at (380, 90).
    message.setBounds(50, 10, w - 100, h - 75);
    bar.setBounds(25, h - 60, w - 50, 20);
    if (cancel)
        cancel->setBounds(w - 100, h - 30, 50, 18);
}

void ModelessProgressComponent::buttonClicked(juce::Button *b)
{
    // With no callback set a click does nothing. The dialog is not closed here; that is left to
    // the callback.
    if (b->getName() == "Cancel" && cancelCallback)
        cancelCallback();
}

ModelessProgressDialog::ModelessProgressDialog(const juce::String &title, bool cancelable)
    : juce::ResizableWindow(title, juce::Colour(0xffeeeeee), false)
{
    content_ = new ModelessProgressComponent(this, cancelable);
    setContentOwned(content_, false);
    // The title bar and resizing choices come before addToDesktop because
    // getDesktopWindowStyleFlags reads them.
    setUsingNativeTitleBar(true);
    setResizable(false, false);
    setBounds(150, 150, 480, 120);
    if (modal_has_display())
        addToDesktop(getDesktopWindowStyleFlags() | juce::ComponentPeer::windowHasDropShadow);
    // No modal state is entered, so the constructor returns with the dialog showing and the caller
    // carries on.
    setVisible(true);
}
