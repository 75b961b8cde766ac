// findcomponent.cpp - the find bar (see findcomponent.h).
#include "editor/findcomponent.h"

#include <cmath>

#include "graphics/fontfamily.h"
#include "kro/localize.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"

namespace {

// The interface text of key for the class "find" (the key when none).
juce::String find_text(const char *key)
{
    // Starts null so that a lookup which leaves it unset falls through to the key itself on the
    // next line: an untranslated button then reads "selectall".
    const char *text = nullptr;
    localize_lookupstring(gensym("find"), gensym(key), &text);
    return juce::String::fromUTF8(text ? text : key);
}

juce::Font arial14() { return juce::Font(fontfamily_resolve("Arial"), 14.0f, juce::Font::plain); }

}  // namespace

//==============================================================================
FindComponentLabel::FindComponentLabel(FindComponent &owner, const juce::String &name)
    : juce::Label(name, {}), bar(owner)
{
    setFont(arial14());
}

void FindComponentLabel::mouseDown(const juce::MouseEvent &)
{
    // The labels share this handler, so the address tells them apart, and a label that isn't
    // result1 counts as result2. A label at screen 100, 50 that is 20 high sends 100 and 70, its
    // lower left corner.
    const auto screen = getScreenBounds();
    bar.tellMaster(this == &bar.getResult1Label() ? "findresults1clicked" : "findresults2clicked", screen.getX(),
                   screen.getBottom());
}

void FindComponentLabel::changeWidthToFitText(int newHeight)
{
    const int h = newHeight < 0 ? getHeight() : newHeight;
    // Rounding up keeps a fractional last pixel from cutting the text: at height 20, text 61.3
    // wide gives 62 + 20 + 6 = 88.
    setSize(int(std::ceil(getFont().getStringWidthFloat(getText()))) + h + 6, h);
}

//==============================================================================
FindComponentTextEditor::FindComponentTextEditor() : juce::TextEditor({}, 0)
{
    // The base class paints its background after the rounded field is drawn, so an opaque colour
    // here would cover the field; the outlines are cleared because paint() draws its own.
    setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setIndents(15, 0);
    setFont(arial14());
}

void FindComponentTextEditor::paint(juce::Graphics &g)
{
    const float w = float(getWidth()), h = float(getHeight());
    // The corner is 40% of the shorter side: a field of 250 by 26 gets min(100, 10) = 10. The 2
    // pixel inset below leaves room for the half of the 1.4 stroke that falls outside the
    // rectangle.
    const float corner = float(juce::jmin(std::lround(0.4 * w), std::lround(0.4 * h)));
    juce::Rectangle<float> r(2.0f, 2.0f, w - 4.0f, h - 4.0f);
    g.setColour(juce::Colours::white);
    g.fillRoundedRectangle(r, corner);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.drawRoundedRectangle(r, corner, 1.4f);
    juce::TextEditor::paint(g);
}

//==============================================================================
FindComponent::FindComponent(bool withSelectAll)
    : selectAllButton(find_text("selectall")), prevButton(find_text("prev")), nextButton(find_text("next")),
      doneButton(find_text("done")), result1(*this, find_text("topresults")),
      result2(*this, find_text("subpatcherresults")), selectAllShown(withSelectAll)
{
    field.addListener(this);
    for (juce::TextButton *b : {&selectAllButton, &prevButton, &nextButton, &doneButton}) {
        b->setTooltip({});
        b->addListener(this);
    }
    // getFont() returns a copy, so the underlined font must be set back on the label.
    // changeWidthToFitText then measures with it.
    juce::Font underlined = result2.getFont();
    underlined.setUnderline(true);
    result2.setFont(underlined);
    addAndMakeVisible(result1);
    addAndMakeVisible(result2);
    addAndMakeVisible(field);
    // Left out of the children when not wanted, but still a member: resized() measures and places
    // it all the same.
    if (selectAllShown)
        addAndMakeVisible(selectAllButton);
    addAndMakeVisible(prevButton);
    addAndMakeVisible(nextButton);
    addAndMakeVisible(doneButton);
}

FindComponent::~FindComponent()
{
    // Runs while the field and buttons still exist, since members are destroyed after this body.
    field.removeListener(this);
    for (juce::TextButton *b : {&selectAllButton, &prevButton, &nextButton, &doneButton})
        b->removeListener(this);
}

void FindComponent::tellMaster(const char *message)
{
    if (findMaster)
        object_method(findMaster, gensym(message));
}

void FindComponent::tellMaster(const char *message, kro_int x, kro_int y)
{
    if (findMaster)
        object_method(findMaster, gensym(message), x, y);
}

void FindComponent::paint(juce::Graphics &g)
{
    g.setGradientFill(juce::ColourGradient(juce::Colour(213, 220, 231), 0.0f, 0.0f, juce::Colour(190, 200, 218), 0.0f,
                                           float(getHeight()), false));
    g.fillAll();
    g.setColour(juce::Colours::darkgrey);
    g.drawHorizontalLine(getHeight() - 1, 0.0f, float(getWidth()));
}

void FindComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    for (juce::TextButton *b : {&selectAllButton, &nextButton, &prevButton, &doneButton})
        b->changeWidthToFitText(h - 6);
    // The select-all button counts even while hidden, so its place is reserved and
    // setSelectAllVisible needs no new layout.
    const int buttons = selectAllButton.getWidth() + nextButton.getWidth() + prevButton.getWidth() + doneButton.getWidth();
    // The field gets a third of the space left over, within 100 to 250. With buttons totalling
    // 240, a width of 800 gives (800 - 240 - 32) / 3 = 176, while a width of 400 gives 42, raised
    // to 100.
    const int fieldWidth = juce::jlimit(100, 250, (w - buttons - 32) / 3);
    field.setSize(fieldWidth, h - 4);
    result1.changeWidthToFitText(h - 4);
    result2.changeWidthToFitText(h - 4);
    int x = w - doneButton.getWidth() - 4;
    doneButton.setTopLeftPosition(x, 3);
    // From here x is the field's left edge. At width 800 with done 50 wide and the field 176, done
    // starts at 746 and the field spans 566 to 742, a gap of 4.
    x = w - doneButton.getWidth() - fieldWidth - 8;
    field.setTopLeftPosition(x, 2);
    // Walks leftwards from the field, so the list order is the reverse of the order on screen:
    // select all, previous, next.
    for (juce::TextButton *b : {&nextButton, &prevButton, &selectAllButton}) {
        x -= b->getWidth() + 4;
        b->setTopLeftPosition(x, 3);
    }
    result1.setTopLeftPosition(4, 2);
    result2.setTopLeftPosition(result1.getWidth() + 4, 2);
}

void FindComponent::setSelectAllVisible(bool visible)
{
    // Acts on a change of state alone, so a repeated call neither adds nor removes the button
    // twice.
    if (visible && !selectAllShown)
        addAndMakeVisible(selectAllButton);
    else if (!visible && selectAllShown)
        removeChildComponent(&selectAllButton);
    selectAllShown = visible;
}

void FindComponent::activateFind(bool show)
{
    setVisible(show);
    if (!show)
        return;
    field.selectAll();
    // JUCE expects a component to be on screen when it grabs the focus; a visible bar inside a
    // hidden parent is not.
    if (isShowing())
        field.grabKeyboardFocus();
}

void FindComponent::setFindText(const juce::String &t)
{
    // The false below asks the editor for no change message; quiet also makes
    // textEditorTextChanged drop one that arrives during the call. The setter restores the old
    // value on return.
    const juce::ScopedValueSetter<bool> q(quiet, true);
    field.setText(t, false);
}

void FindComponent::setFindResult1Text(const juce::String &t)
{
    result1.setText(t, juce::dontSendNotification);
    // The bar's size is unchanged, so JUCE would not lay it out again by itself. The call refits
    // this label and moves result2, which starts where result1 ends.
    resized();
}

void FindComponent::setFindResult2Text(const juce::String &t)
{
    result2.setText(t, juce::dontSendNotification);
    resized();
}

void FindComponent::setFindEnablement(bool on)
{
    // These three must change together, as getEnablement() reads nextButton and answers for all of
    // them.
    selectAllButton.setEnabled(on);
    prevButton.setEnabled(on);
    nextButton.setEnabled(on);
}

// Escape sends the same message as the done button, so the master handles both in one place.
void FindComponent::textEditorEscapeKeyPressed(juce::TextEditor &) { tellMaster("finddoneclicked"); }
void FindComponent::textEditorReturnKeyPressed(juce::TextEditor &) { tellMaster("findreturnkeypressed"); }

void FindComponent::textEditorTextChanged(juce::TextEditor &)
{
    if (!quiet)
        tellMaster("findtextchanged");
}

void FindComponent::buttonClicked(juce::Button *b)
{
    if (b == &selectAllButton)
        tellMaster("findselectallclicked");
    else if (b == &prevButton)
        tellMaster("findprevclicked");
    else if (b == &nextButton)
        tellMaster("findnextclicked");
    else if (b == &doneButton)
        tellMaster("finddoneclicked");
}
